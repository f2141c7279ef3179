#include "app/ProgramHooks.h"

#include "core/db/Database.h"
#include "core/plugins/PluginHost.h"
#include "core/widgets/WaitNotice.h"
#include "mainwin/dialogs/PhotoViewer.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListLink.h"
#include "platform/ServerPaintedWindow.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace kt {
namespace {

// A wait of the window thread told: its notice, and the windows the X
// server paints meanwhile.
struct ToldWait {
    std::unique_ptr<QLabel> notice;
    QList<QPointer<QWidget>> painted;
};

ToldWait& Told()
{
    static ToldWait told;
    return told;
}

// Once the thread handles events again the wait is over: the notice goes
// and the windows paint themselves again.
void EndTheToldWait()
{
    ToldWait& told = Told();
    for (const QPointer<QWidget>& window : std::as_const(told.painted))
        if (window)
            EndPaintedByTheServer(*window);
    told.painted.clear();
    told.notice.reset();
}

// Inside a wait of the window thread for another program's lock on the
// database: what it waits for, on the splash while the start shows it,
// else in a notice over the window in front. The thread paints nothing
// while it waits, so the X server paints what stands on the screen: the
// notice, and every window of the program as it is now, so that where a
// question just answered stood shows what was under it.
void TellTheWait(const QString& file)
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    const QString text = DatabaseInUseText(file) + QStringLiteral(": waiting for it");
    if (Splash && Splash->isVisible()) {
        Splash->ShowStatus(text);
        ShowPaintedByTheServer(*Splash);
        return;
    }
    ToldWait& told = Told();
    // One notice for the statements that wait before the thread handles events again.
    if (told.notice)
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || window->isMinimized() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        if (ShowPaintedByTheServer(*window))
            told.painted << window;
    }
    QWidget* over = QApplication::activeModalWidget();
    if (!over || !over->isVisible())
        over = FrmMain && FrmMain->isVisible() ? FrmMain : nullptr;
    const bool starting = !FrmMain || !FrmMain->StartupDone;
    const QString name = starting ? QStringLiteral("StartWaitNotice") : QStringLiteral("DatabaseWaitNotice");
    told.notice = ShowWaitNotice(text, name, over);
    QTimer::singleShot(0, qApp, &EndTheToldWait);
}

} // namespace

void InstallProgramHooks()
{
    // "View" in the editors' photo rows shows the photo in the viewer.
    InstallPhotoViewer();
    // A plug-in's message code 7: every list loaded anew.
    PlugHooks().reloadLists = [] {
        if (FrmMain && FrmMain->LoggedInFlag)
            lists::ReloadSections(*FrmMain, QStringLiteral(" "));
    };
    SetLockWaitNotice(&TellTheWait);
}

void RemoveProgramHooks()
{
    SetLockWaitNotice(nullptr);
    EndTheToldWait();
}

} // namespace kt
