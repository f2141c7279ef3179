#include "core/widgets/ModalRunner.h"

#include <QDialog>

namespace kt {
namespace {
ModalRunner g_runner;
} // namespace

int ShowModal(QDialog& dialog)
{
    if (g_runner)
        return g_runner(dialog);
    return dialog.exec();
}

ModalRunner SetModalRunner(ModalRunner runner)
{
    std::swap(g_runner, runner);
    return runner;
}

} // namespace kt
