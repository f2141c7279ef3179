#pragma once
// How the program's dialogs (the main window's and the ad editors') are
// shown modally. Tests replace the runner so that no modal loop ever runs in
// a test; the real one runs the dialog's exec().
//
// A dialog runs once at a time. Its run lasts until its loop has returned,
// which comes a moment after the window has gone: a command that reaches
// the program in that moment (the user's second click, queued while the
// machine was busy) finds the dialog's run still under way, and showing the
// dialog then does nothing and answers QDialog::Rejected (a second exec()
// of a dialog inside its own would be refused by Qt all the same, after the
// caller had prepared the dialog for it).

#include <functional>

class QDialog;

namespace kt {

using ModalRunner = std::function<int(QDialog&)>;

// Shows the dialog modally and returns its result.
int ShowModal(QDialog& dialog);
// Replaces the runner; returns the previous one. An empty runner restores exec().
ModalRunner SetModalRunner(ModalRunner runner);

// Whether ShowModal's run of the dialog is under way (also once the window
// has gone, until the run has returned).
bool ModalRunUnderWay(const QDialog& dialog);
// How many of ShowModal's runs are under way, one inside another.
int ModalRunsUnderWay();

} // namespace kt
