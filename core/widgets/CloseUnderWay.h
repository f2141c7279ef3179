#pragma once
// A close that reaches a window while that window's own close is under way
// (its close handler asking a question, or running another window, in a
// loop of its own: the main window's offer to send the unsent ads and the
// upload window it opens) is taken by Qt as accepted without asking the
// handler again, and Qt destroys the native window while the handler's run
// goes on over it. The program's application hands every close through
// DeliverClose: such a close is refused there, before Qt's own handling,
// and the window of the run under way is brought forward; every other
// close is delivered as ever.

#include <functional>

class QEvent;
class QObject;

namespace kt {

// Delivers a close event (`deliver`: the application's own delivery) unless
// it comes to a window whose own close is under way; then it is ignored and
// refused (true: handled). Only closes on the application's thread count.
bool DeliverClose(QObject* receiver, QEvent* close, const std::function<bool()>& deliver);

} // namespace kt
