// The time allowances of the directories tests follow the machine they are
// measured on.
#include "tests/support/TimeAllowance.h"

#include "tests/support/FreshMemory.h"
#include "tests/support/LikeWork.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kt::test;

// Where taking fresh memory is ten times as slow, the like work takes about
// ten times as long, and so does what the allowance adds to its fixed part:
// also where the allocator's own work is much of it (AddressSanitizer's,
// after other tests have filled what it holds back: before, 3.75-4.57 times
// in the sanitizer build after the directories tests). What it may not do is
// grow less than the machine slowed; more is the slower machine's own (on a
// loaded two-processor machine the slowed like work took 22 times as long:
// its page faults and the other tests' grew with its length), and only
// makes the allowance fit that machine.
TEST(TimeAllowance, FollowsItsMeasurementOfLikeWork)
{
    constexpr qint64 kFixedMs = 1000;
    const auto likeWork = [] { return FreshMemoryMs(128 * 1024 * 1024); };
    // Other work on the machine only adds to a measurement: the best of a
    // few is what fresh memory costs here (a single one, taken while the
    // other tests peaked, made the machine look half as slow as it was).
    // The slowed measurement is taken once: what it gains so only raises the
    // ratio.
    const auto bestLikeWork = [&likeWork] { return std::min({likeWork(), likeWork(), likeWork()}); };
    const TimeAllowance here(kFixedMs, 4, bestLikeWork);
    const TimeAllowance slower = [&] {
        const SlowFreshMemory slow(10);
        return TimeAllowance(kFixedMs, 4, likeWork);
    }();
    const double ratio = double(slower.ms() - kFixedMs) / double(here.ms() - kFixedMs);
    EXPECT_GT(ratio, 5) << here.describe() << "; ten times slower: " << slower.describe();
}

// A judgement over the allowance measures the like work again, so that a
// machine that grew slower since the first measurement is judged by what it
// is now.
TEST(TimeAllowance, WorkOverItIsJudgedAfterTheLikeWorkIsMeasuredAgain)
{
    int measured = 0;
    TimeAllowance allowance(100, 2, [&measured] { return ++measured == 1 ? 50 : 500; });
    EXPECT_EQ(allowance.ms(), 200);
    EXPECT_TRUE(allowance.admits(150));
    EXPECT_EQ(measured, 1);
    EXPECT_TRUE(allowance.admits(1000));
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(allowance.ms(), 1100);
    EXPECT_FALSE(allowance.admits(5000));
}
