#pragma once
// How the program's dialogs (the main window's and the ad editors') are
// shown modally. Tests replace the runner so that no modal loop ever runs in
// a test; the real one runs the dialog's exec().

#include <functional>

class QDialog;

namespace kt {

using ModalRunner = std::function<int(QDialog&)>;

// Shows the dialog modally and returns its result.
int ShowModal(QDialog& dialog);
// Replaces the runner; returns the previous one. An empty runner restores exec().
ModalRunner SetModalRunner(ModalRunner runner);

} // namespace kt
