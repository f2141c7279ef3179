#pragma once
// Sets how long a statement of a directory may run for a test's scope: a
// case about another bound (the steps, the growth) must meet that bound
// first, also on a slow machine (a sanitizer build, two loaded cores).

#include "exchange/handbook/HandbookUpdate.h"

namespace kt::test {

class StatementTimeBound {
public:
    explicit StatementTimeBound(int ms) : m_before(SetHandbookStatementMillis(ms)) {}
    ~StatementTimeBound() { SetHandbookStatementMillis(m_before); }
    StatementTimeBound(const StatementTimeBound&) = delete;
    StatementTimeBound& operator=(const StatementTimeBound&) = delete;

    // Long enough for any statement that ends by another bound.
    static constexpr int kUnbounded = 10 * 60 * 1000;

private:
    int m_before;
};

// The bound a case of a table expects to meet: the time bound as the program
// has it when the case is about time, otherwise one it never meets.
inline int TimeBoundFor(const char* why)
{
    return QLatin1String(why).contains(QLatin1String("second")) ? kHandbookStatementMillis
                                                                : StatementTimeBound::kUnbounded;
}

} // namespace kt::test
