#pragma once
// How the editors are shown modally. The program runs the dialog's own
// modal loop; tests install a runner that only shows the form, drive it and
// close it themselves, so that no test ever waits on a modal loop.

#include <functional>

class QDialog;

namespace kt {

using EditorModalRunner = std::function<int(QDialog&)>;

// Shows the editor modally and returns its result.
int ShowEditorModal(QDialog& dialog);
// Replaces the runner; returns the previous one. An empty runner restores exec().
EditorModalRunner SetEditorModalRunner(EditorModalRunner runner);

} // namespace kt
