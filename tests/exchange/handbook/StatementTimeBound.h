#pragma once
// Sets the bounds of a directory's statements for a test's scope: a case
// about one bound meets it at once, and the others it does not meet stand
// out of its way (also on a slow machine: a sanitizer build, two loaded
// cores).

#include "exchange/handbook/HandbookUpdate.h"

namespace kt::test {

class BoundsInForce {
public:
    explicit BoundsInForce(const HandbookBounds& bounds) : m_before(SetHandbookBounds(bounds)) {}
    ~BoundsInForce() { SetHandbookBounds(m_before); }
    BoundsInForce(const BoundsInForce&) = delete;
    BoundsInForce& operator=(const BoundsInForce&) = delete;

private:
    HandbookBounds m_before;
};

class StatementTimeBound {
public:
    explicit StatementTimeBound(int ms) : m_before(SetHandbookStatementMillis(ms)) {}
    ~StatementTimeBound() { SetHandbookStatementMillis(m_before); }
    StatementTimeBound(const StatementTimeBound&) = delete;
    StatementTimeBound& operator=(const StatementTimeBound&) = delete;

    // Long enough for any statement that ends by another bound.
    static constexpr int kUnbounded = 10 * 60 * 1000;
    // What a case about the time bound sets: a second, met at once by a
    // statement that runs for seconds, where the program's own bound would
    // keep the test waiting.
    static constexpr int kForTime = 1000;

private:
    int m_before;
};

// The bound a case of a table expects to meet: a second when the case is
// about time, otherwise one it never meets.
inline int TimeBoundFor(const char* why)
{
    return QLatin1String(why).contains(QLatin1String("second")) ? StatementTimeBound::kForTime
                                                                : StatementTimeBound::kUnbounded;
}

// The bounds a case about what a statement holds runs with: what it may hold
// as small as a test meets in a fraction of a second, the time out of reach.
inline HandbookBounds HeldBoundOf(qint64 bytes)
{
    HandbookBounds bounds = HandbookBoundsInForce();
    bounds.statementHeldBytes = bytes;
    bounds.statementMillis = StatementTimeBound::kUnbounded;
    return bounds;
}

} // namespace kt::test
