#pragma once
// The window of the program's innermost modal run brought forward, as
// desktop programs bring theirs when the user clicks, or closes, a window
// that the run keeps waiting: restored when it, or a window it belongs to,
// is minimised, raised over the windows it blocks, and focused. Without it
// a click refused for a run under way does nothing, with nothing on the
// screen to say why (the run's window minimised, or behind another).

class QApplication;
class QObject;

namespace kt {

// At once; nothing when no modal window is on screen.
void BringModalRunForward();
// Once the event under way has been handled (the click or close that was
// refused): the window system then has that click's time, which a window
// manager asks of a window that takes the focus.
void BringModalRunForwardLater();

// Installs on the application: a click on a window that a modal window
// blocks, or the window manager's close of one (both of which Qt drops
// without a word), or one that the user brings back from minimised or
// activates (from the task bar), brings the run forward. The object
// returned belongs to the application; deleting it ends the rule.
QObject* InstallModalRunForwarding(QApplication& app);

} // namespace kt
