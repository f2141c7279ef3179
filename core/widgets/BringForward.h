#pragma once
// Brings a window of the program forward without hiding the program's
// modal windows behind it. A window manager keeps a modal window above the
// window it belongs to whatever the program raises; without one (or after
// one has died) the server stacks windows exactly as they are raised, and a
// main window raised over its own question would hide the question while
// its clicks do nothing: the program would look frozen. So the window is
// raised first, then every modal window of the program on screen after the
// window it blocks, the top one last; the focus, when asked for, goes to the
// top modal window, which is the one that answers.

class QWidget;

namespace kt {

void BringForward(QWidget& window, bool activate);

} // namespace kt
