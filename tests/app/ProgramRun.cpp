/*
 * Runs the whole program in this process and hands control to the test once the main window has
 * started. Around that run it saves and restores the runtime folder variable, the main window's
 * hooks and the modal runner. The other helpers act on FrmMain, so they only work inside a running
 * program's onReady.
 */
#include "tests/app/ProgramRun.h"

#include "app/ProgramMain.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/commands/SendPrompts.h"

#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt::test {

ProgramRunResult RunProgram(const ProgramRun& run)
{
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const MainWindowHooks savedHooks = MainHooks();
    const ModalRunner previousModal = SetModalRunner(run.modal);

    ProgramRunResult result;
    QTimer poll;
    if (run.onReady) {
        // The timer keeps firing every 50 ms, so result.ready is what keeps onReady to a single
        // call.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (result.ready || !FrmMain || !FrmMain->StartupDone || (run.enabled && !FrmMain->isEnabled())
                || (run.readyToo && !run.readyToo()))
                return;
            // Set before waiting or calling onReady, so any timeout that fires while those process
            // events returns early.
            result.ready = true;
            if (run.waitForLists)
                FrmMain->Lists->WaitForLists();
            run.onReady();
        });
        poll.start(50);
    }
    QTimer safety;
    safety.setSingleShot(true);
    // Ending the event loop makes RunProgramBlock return, so the restoring steps below still run.
    QObject::connect(&safety, &QTimer::timeout, qApp, [] { QApplication::exit(kSafetyExitCode); });
    safety.start(run.safetyExitMs);
    result.exitCode = RunProgramBlock();

    SetModalRunner(previousModal);
    MainHooks() = savedHooks;
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qApp->setStyleSheet(QString());
    return result;
}

int ShowEditorsOnly(QDialog& d)
{
    if (!qobject_cast<TAdEditor*>(&d))
        return int(mrNo);
    d.show();
    return 0;
}

TAdEditor* OpenNewEditor(int section)
{
    MainHooks().openAdEditor(*FrmMain, section, false);
    return FindEditor(section, false);
}

void ShowSection(int group, int section)
{
    FrmMain->GroupButtons()[static_cast<size_t>(group)]->click();
    // Tries each entry of the box in turn until CurrentSection matches; if none matches, the last
    // entry tried stays shown.
    for (int i = 0; i < FrmMain->MainBox->count() && CurrentSection != section; ++i)
        emit FrmMain->MainBox->activated(i);
}

QStringList WindowsOfAStartAndClose()
{
    QStringList windows;
    ProgramRun run;
    run.modal = [&windows](QDialog& d) {
        windows << d.objectName();
        return d.objectName() == QLatin1String("frmUpdate") ? int(TfrmUpdate::Cancel) : int(mrCancel);
    };
    run.enabled = false;
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = 120000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);
    return windows;
}

} // namespace kt::test
