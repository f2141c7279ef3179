#pragma once
// A window of fixed size, as a dialog with a fixed border is: it tells the
// window manager so (its smallest and largest size alike), and a window
// manager then offers neither a maximise nor a resize of it. Its size is
// its design size, or larger where its contents need more, also when they
// grow while it is open (a longer text in it); it never shrinks again.

class QSize;
class QWidget;

namespace kt {

void KeepFixedSize(QWidget& window, const QSize& design);

} // namespace kt
