#include "app/ProgramMain.h"

#include "app/ProgramApplication.h"
#include "app/ProgramHooks.h"
#include "app/StartupWindows.h"
#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "core/db/SqliteMemoryGate.h"
#include "core/plugins/PlugHost.h"
#include "core/plugins/PluginHost.h"
#include "core/settings/Settings.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadLock.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListCellDelegate.h"
#include "platform/ProgramPaths.h"
#include "platform/ServerPaintedWindow.h"
#include "platform/Skin.h"
#include "platform/SingleInstance.h"
#include "platform/UserMessage.h"
#include "store/FilterRow.h"
#include "treegrid/HistoryGrid.h"

#include "plugin_api/kt_plugin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace kt {
namespace {

// How long a second copy waits for the first to answer.
constexpr int kShowAnswerTimeoutMs = 20000;

// The exit codes. A run the user ends (also a cancel at the login, or the
// Exit of the directories update) ends with 0; a start that ends because
// something is wrong with a code of its own.
constexpr int kExitStartFailed = 1;   // the settings, the database, the login or the right to view ads
constexpr int kExitSkinMissing = 2;   // the skin file is missing or cannot be read

// Under the test suite (KT_TEST=1) nobody is there to answer a message box:
// the messages go to the error output and take their first answer.
void AnswerMessagesUnattended()
{
    SetMessageHandler([](const MessageRecord& m) {
        std::fprintf(stderr, "KtOffline message: %s\n", m.text.toUtf8().constData());
        std::fflush(stderr);
        if (m.buttons & mbOK) return int(mrOk);
        if (m.buttons & mbYes) return int(mrYes);
        return int(mrCancel);
    });
}

// The sort marks of the history grids: the lists' own, descending first.
const QList<QPixmap>& HistorySortMarks()
{
    static const QList<QPixmap> marks{ListImages::image(ListImages::SortDescending),
                                      ListImages::image(ListImages::SortAscending)};
    return marks;
}

} // namespace

void ConnectPlugHost()
{
    SetPlugHostFactory(MakeKtPlugHost);
    PlugHostHooks& hooks = PlugHooks();
    hooks.repaintSectionButtons = [] {
        if (FrmMain)
            FrmMain->RepaintSectionButtons();
    };
    hooks.currentGroup = [] { return CurrentGroup; };
    // The id (second cell) of the current row of the current list; -1 before
    // the login, on an empty list and on a cell that holds no number.
    hooks.currentRowId = []() -> std::int32_t {
        if (!FrmMain || !FrmMain->LoggedInFlag)
            return -1;
        const auto& rows = FrmMain->States[CurrentSection].rows;
        const QTableView* grid = FrmMain->SectionGrid(CurrentSection);
        const int r = grid ? grid->currentIndex().row() : -1;
        if (r < 0 || r >= rows.count())
            return -1;
        bool ok = false;
        const int id = rows.cell(r, 1).toInt(&ok);
        return ok ? id : -1;
    };
    // The history grid configuration of the current section; it stays
    // while the program runs, as the plug-in may hold it.
    hooks.historyGrid = []() -> const void* {
        return HandOverHistoryGrid(CurrentSection, TDtModMain::Instance().DB1, &HistorySortMarks());
    };
}

namespace {

// Frees what the start-up made, in the reverse order.
void FreeWindows()
{
    RemoveProgramHooks();
    delete Splash;
    Splash = nullptr;
    DestroyStartupWindows();
    delete FrmMain;
    FrmMain = nullptr;
}

// The first copy: splash, windows, database, structure upgrade, message loop.
int RunFirstCopy(SingleInstance* instance)
{
    Splash = new TSplash;
    Splash->show();
    Splash->repaint();
    Splash->FadeIn();
    Splash->DrawVersion();

    // The main window first: it is the application's main window.
    FrmMain = new TFrmMain;
    // From now on a later copy finds this window and asks it to show itself.
    if (instance)
        instance->listen([] { SendUserMessage(FrmMain, 0, KT_CODE_SHOW_MAIN); });
    CreateStartupWindows(FirstGroupWindows());
    if (FrmMain->terminationRequested()) {
        FreeWindows();
        return kExitSkinMissing;
    }
    if (!OpenDatabase(Settings::Program(), TDtModMain::Instance())) {
        FreeWindows();
        return kExitStartFailed;
    }
    // The lists' searches and the grids' sorts (the History plug-in's too,
    // on this connection) compare texts as shown: kt_lower and kt_shown.
    RegisterTextFunctions(TDtModMain::Instance().DB1);
    // The structure upgrade runs to its end; its progress shows on the splash.
    // Every wait of the start for another program's lock on the file says on
    // the splash what it waits for (ProgramHooks), over the main window once
    // the splash is gone.
    if (FrmMain->Plugs)
        FrmMain->Plugs->RunByName(QStringLiteral("DbWatcher"), PlugKind::Exec);
    // A database file of more than one name (hard links) is told: SQLite
    // keeps a journal per name, and no upload sends anything from it (the
    // program runs on).
    const QString names = DatabaseNamesWarning(TDtModMain::Instance().DB1.path());
    if (!names.isEmpty())
        SkinMessageDlg(names, MsgDlgType::Warning, mbOK);
    // The site's numbers of ads it accepted that an upload could not write
    // (stopped while another program held the file, or ended first) go into
    // their rows before the lists are read. What cannot be written now
    // stays beside the database: the next upload writes it before it sends
    // anything, and says why when it cannot. A damaged file, numbers whose
    // rows now hold other ads (moved aside), a number kept for one of two
    // copies of the database in its folder (its ad not sent from either) and
    // one left for a database no longer in the folder are told now.
    {
        Database& db = TDtModMain::Instance().DB1;
        AcceptedAdsFile kept(db.path());
        // A wait for another copy's hold on the records says on the splash
        // what it waits for while it lasts (one for the file: below).
        const auto showWait = [](const QString& text) {
            if (Splash && Splash->isVisible()) {
                Splash->ShowStatus(text);
                ShowPaintedByTheServer(*Splash);
            }
        };
        kept.setLockWait(nullptr, [&] {
            showWait(QStringLiteral("Waiting for the file %1, which another copy of the program is changing")
                         .arg(QDir::toNativeSeparators(kept.lockPath())));
        });
        // Records files a run left unfinished first: a whole one's records
        // join the file's, a cut one is removed and told.
        QString leftTold, leftFailed;
        const bool leftTaken = kept.takeLeftovers(&leftTold, &leftFailed);
        if (!leftTold.isEmpty())
            SkinMessageDlg(leftTold, MsgDlgType::Warning, mbOK);
        QList<AcceptedAd> records;
        QString damaged;
        if (!kept.read(&records, &damaged)) {
            SkinMessageDlg(damaged, MsgDlgType::Warning, mbOK);
        } else {
            // Those kept beside the other names in the folder are looked at
            // too, whether or not this name keeps any.
            QString notWritten;
            AcceptedAdsFile::Applied applied;
            kept.apply(db, &notWritten, &applied);
            for (const QString& text : {applied.asideText, applied.otherFilesText})
                if (!text.isEmpty())
                    SkinMessageDlg(text, MsgDlgType::Warning, mbOK);
        }
        // A damaged records file is told above; another copy's hold on the
        // records' lock past its wait, or a folder that takes no file, here.
        if (!leftTaken && damaged.isEmpty())
            SkinMessageDlg(leftFailed, MsgDlgType::Warning, mbOK);
    }
    CreateStartupWindows(SecondGroupWindows());
    // Destroyed, not closed: the splash does not fade out.
    delete Splash;
    Splash = nullptr;

    FrmMain->show();
    int rc = QApplication::exec();
    if (rc == 0 && FrmMain->StartRefused)
        rc = kExitStartFailed;
    FreeWindows();
    return rc;
}

} // namespace

int RunProgramBlock()
{
    // A missing settings file, one that is no regular file or cannot be
    // read, or a damaged one that names no database, ends the start before
    // anything else is read from it or any window writes into it, with the
    // file named.
    const Settings settings = Settings::Program();
    if (!CheckSettingsFile(settings))
        return kExitStartFailed;
    // The two keys the start-up needs, read plain from the settings file.
    const QString alone = settings.ReadPlain(sk::AloneInTheDark);
    const QString skin = settings.ReadPlain(sk::Skin);
    // Without its skin file the program cannot show its windows: it says so
    // (a plain box, which needs no skin, and the error output) and ends with
    // a failure code. The file is looked at through the door: a named pipe,
    // a device or a file larger than any skin is said as what it is.
    const QString skinPath = ProgramFilePath(skin);
    bool skinMissing = false;
    const QString skinRefusal = SkinData::FileRefusal(skinPath, &skinMissing);
    const bool skinFound = !skinMissing && skinRefusal.isEmpty();

    // Only exactly "1" keeps other copies out.
    const bool single = alone == QLatin1String("1");
    SingleInstance instance{QLatin1String(kInstanceName)};
    const bool firstInstance = single ? instance.acquire() : true;

    int rc = 0;
    if (!skinFound) {
        const QString text =
            skinMissing ? QStringLiteral("The skin file %1 is not found. The program will be closed")
                              .arg(QDir::toNativeSeparators(skinPath))
                        : QStringLiteral("The skin file %1 cannot be used: %2. The program will be closed")
                              .arg(QDir::toNativeSeparators(skinPath), skinRefusal);
        std::fprintf(stderr, "KtOffline: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
        PlainMessage(text, MsgDlgType::Error);
        rc = kExitSkinMissing;
    } else {
        if (!firstInstance) {
            if (!SingleInstance::AskToShow(QLatin1String(kInstanceName), kShowAnswerTimeoutMs))
                PlainMessage(QStringLiteral("Программа Ra Duduvez уже запущена."));
        } else {
            // The skin's images that cannot be used (no regular file, or
            // larger than any image) are left out of its style sheet, and told.
            SkinData look;
            if (look.loadFromFile(skinPath) == SkinData::LoadError::None) {
                const QStringList refused = look.refusedImages();
                if (!refused.isEmpty())
                    SkinMessageDlg(refused.join(QLatin1Char('\n')), MsgDlgType::Warning, mbOK);
            }
            rc = RunFirstCopy(single ? &instance : nullptr);
        }
    }
    instance.release();
    return rc;
}

int RunProgramBlockThen(const std::function<void()>& ready)
{
    bool called = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (called || !FrmMain || !FrmMain->StartupDone || !FrmMain->isEnabled())
            return;
        called = true;
        poll.stop();
        ready();
    });
    poll.start(100);
    return RunProgramBlock();
}

int ProgramMain(int argc, char** argv)
{
    // Before SQLite is first used: the directories update bounds its statements there.
    SqliteMemoryGate::Install();
    ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KtOffline"));
    ConnectPlugHost();
    if (qEnvironmentVariable("KT_TEST") == QLatin1String("1"))
        AnswerMessagesUnattended();
    return RunProgramBlock();
}

} // namespace kt
