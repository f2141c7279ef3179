#pragma once
// How the program's dialogs (the main window's and the ad editors') are
// shown modally. Tests replace the runner so that no modal loop ever runs in
// a test; the real one runs the dialog's exec().
//
// A dialog runs once at a time. Its run lasts until its loop has returned,
// which comes a moment after the window has gone: a command that reaches
// the program in that moment (the user's second click, queued while the
// machine was busy) finds the dialog's run still under way. ShowModal then
// shows nothing and gives no answer (std::nullopt): nobody has answered,
// so a caller never reads that as the user's choice; the command does
// nothing at all. A caller that prepares the dialog (fills it, resets it,
// remembers what it is asked for) asks ModalRunUnderWay first and does
// nothing when it is, so that the run that is ending keeps what its user
// chose. (A second exec() of a dialog inside its own would be refused by Qt
// all the same, after the caller had prepared the dialog for it.)

#include <functional>
#include <optional>

class QDialog;

namespace kt {

using ModalRunner = std::function<int(QDialog&)>;

// Shows the dialog modally and returns its result; no result when the
// dialog's run is under way already (nothing shown, nothing answered).
std::optional<int> ShowModal(QDialog& dialog);
// Replaces the runner; returns the previous one. An empty runner restores exec().
ModalRunner SetModalRunner(ModalRunner runner);

// Whether ShowModal's run of the dialog is under way (also once the window
// has gone, until the run has returned).
bool ModalRunUnderWay(const QDialog& dialog);
// The same for a dialog made on first use: one not made yet has no run.
template <typename Dialog>
bool ModalRunUnderWay(const Dialog* dialog)
{
    return dialog && ModalRunUnderWay(static_cast<const QDialog&>(*dialog));
}
// How many modal runs of the program are under way, one inside another:
// ShowModal's and those counted by ModalRunScope. While one is under way,
// whatever reaches the main window (its close, a command) comes either
// from the program itself or was queued behind the end of a run whose
// window has gone (the user's answer and a click, in one batch on a busy
// machine): the main window acts on none of the user's.
int ModalRunsUnderWay();

// Counts a modal run that is no dialog's ShowModal for as long as it lives:
// a message box's, a plug-in's window's, the photo viewer's, the file
// dialog's, the main window's activation at the start (which asks its own
// questions while the window waits disabled). Only a run on the
// application's thread counts.
class ModalRunScope {
public:
    ModalRunScope();
    ~ModalRunScope();
    ModalRunScope(const ModalRunScope&) = delete;
    ModalRunScope& operator=(const ModalRunScope&) = delete;

private:
    bool m_counted;
};

} // namespace kt
