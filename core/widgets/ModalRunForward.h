#pragma once
// The window of the program's innermost modal run brought forward, as
// desktop programs bring theirs when the user clicks, or closes, a window
// that the run keeps waiting: restored when it, or a window it belongs to,
// is minimised, raised over the windows it blocks, and focused. Without it
// a click refused for a run under way does nothing, with nothing on the
// screen to say why (the run's window minimised, or behind another).

class QApplication;
class QObject;
class QWidget;

namespace kt {

// At once; nothing when no modal window is on screen.
void BringModalRunForward();
// Once the event under way has been handled (the click or close that was
// refused): the window system then has that click's time, which a window
// manager asks of a window that takes the focus.
void BringModalRunForwardLater();

// The window manager's close of this window (its title bar's close button)
// reaches the window's close handler also while a modal run blocks it (Qt
// refuses such a close without a word), after the run is brought forward:
// the window decides what such a close does. Lasts as long as the window.
void CloseReachesWhileBlocked(QWidget& window);

// Installs on the application: a click on a window that a modal window
// blocks, or the window manager's close of one (both of which Qt drops
// without a word), or one that the user brings back from minimised or
// activates (from the task bar), brings the run forward. The object
// returned belongs to the application; deleting it ends the rule.
QObject* InstallModalRunForwarding(QApplication& app);

} // namespace kt
