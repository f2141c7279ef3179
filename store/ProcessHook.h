#pragma once
// A function the program or a test sets once for the whole process (the
// store's clock, what a move runs first): empty until set. Tag tells apart
// two hooks of one function type.

#include <utility>

namespace kt {

template <typename Tag, typename Fn>
class ProcessHook {
public:
    static const Fn& Get() { return Slot(); }
    // Returns the one set before, for a test to put back.
    static Fn Set(Fn fn) { return std::exchange(Slot(), std::move(fn)); }

private:
    static Fn& Slot()
    {
        static Fn fn;
        return fn;
    }
};

} // namespace kt
