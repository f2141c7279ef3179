// A report of the upload thread between the thread that waits for it and
// the window's thread that runs it: its answer passes only under the call's
// lock and only while the waiting thread still waits; a stop releases the
// waiting thread; a report that throws has ended all the same.
#include "exchange/upload/ReportCall.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace kt {
namespace {

TEST(ReportCall, TheAnswerOfAReportThatEndedBeforeAnyStopIsHandedOver)
{
    for (const bool answer : {false, true}) {
        ReportCall call;
        std::thread window([&] { call.Run([&] { return answer; }); });
        EXPECT_EQ(call.await([] { return false; }), ReportCall::Outcome::Done);
        EXPECT_EQ(call.answer(), answer);
        window.join();
    }
}

// As the upload window answers Yes to the abort question: it stops the
// upload, and only then is its answer written. The stopped thread leaves
// without reading it; what the window writes later never reaches it.
TEST(ReportCall, AStopReleasesTheWaitingThreadWhichNeverReadsTheAnswer)
{
    ReportCall call;
    std::atomic<bool> stop{false};
    std::atomic<bool> released{false};
    std::thread window([&] {
        call.Run([&] {
            stop = true;   // the window's stop
            while (!released)
                std::this_thread::yield();
            return true;   // written after the waiting thread left
        });
    });
    EXPECT_EQ(call.await([&] { return stop.load(); }), ReportCall::Outcome::UnderWay);
    released = true;
    window.join();
    EXPECT_FALSE(call.answer());
}

TEST(ReportCall, AReportNotBegunBeforeTheStopNeverRuns)
{
    ReportCall call;
    EXPECT_EQ(call.await([] { return true; }), ReportCall::Outcome::GivenUp);
    bool ran = false;
    call.Run([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(ReportCall, AReportThatThrowsHasEnded)
{
    ReportCall call;
    std::thread window([&] {
        try {
            call.Run([]() -> bool { throw std::runtime_error("report failed"); });
        } catch (const std::runtime_error&) {
        }
    });
    // A report whose end was never marked would keep the waiting thread
    // for ever: the stop after the test's patience turns that into a failure.
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(call.await([&] { return waited.elapsed() > test::kPatienceMs; }), ReportCall::Outcome::Done)
        << "the waiting thread was still held when the patience ran out: the report's end was not marked";
    EXPECT_FALSE(call.answer());
    window.join();
}

} // namespace
} // namespace kt
