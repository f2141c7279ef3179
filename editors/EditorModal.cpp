#include "editors/EditorModal.h"

#include <QDialog>

namespace kt {

namespace {
EditorModalRunner g_runner;
}

int ShowEditorModal(QDialog& dialog)
{
    if (g_runner)
        return g_runner(dialog);
    return dialog.exec();
}

EditorModalRunner SetEditorModalRunner(EditorModalRunner runner)
{
    EditorModalRunner previous = std::move(g_runner);
    g_runner = std::move(runner);
    return previous;
}

} // namespace kt
