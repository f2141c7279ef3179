/*
 * Keeps the dialogs whose ShowModal run is under way, innermost last, and a count of
 * ModalRunScope's runs; ModalRunsUnderWay adds the two. A runner set with SetModalRunner runs the
 * dialog in place of exec().
 */
#include "core/widgets/ModalRunner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <vector>

namespace kt {
namespace {
ModalRunner g_runner;
std::vector<const QDialog*> g_running;   // innermost last
int g_otherRuns = 0;                     // ModalRunScope's

bool OnApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

std::optional<int> ShowModal(QDialog& dialog)
{
    if (ModalRunUnderWay(dialog))
        return std::nullopt;
    g_running.push_back(&dialog);
    // The guard removes the dialog when the run returns, also on an exception; a nested run of
    // another dialog removes only its own entry.
    const auto ended = qScopeGuard([&dialog] { g_running.erase(std::find(g_running.begin(), g_running.end(), &dialog)); });
    if (g_runner)
        return g_runner(dialog);
    return dialog.exec();
}

ModalRunner SetModalRunner(ModalRunner runner)
{
    std::swap(g_runner, runner);
    return runner;
}

bool ModalRunUnderWay(const QDialog& dialog)
{
    return std::find(g_running.begin(), g_running.end(), &dialog) != g_running.end();
}

int ModalRunsUnderWay()
{
    return int(g_running.size()) + g_otherRuns;
}

// With no application, or off its thread, the scope counts nothing, and its destructor then takes
// nothing off.
ModalRunScope::ModalRunScope()
    : m_counted(OnApplicationThread())
{
    if (m_counted)
        ++g_otherRuns;
}

ModalRunScope::~ModalRunScope()
{
    if (m_counted)
        --g_otherRuns;
}

} // namespace kt
