#include "app/ExchangeWiring.h"

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/settings/Settings.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/BringForward.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "core/widgets/WaitNotice.h"
#include "editors/frame/DictionaryModels.h"
#include "exchange/handbook/FrmHandBook.h"
#include "exchange/messages/FrmNews.h"
#include "exchange/messages/Messeger.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/KeptBeforeReading.h"
#include "exchange/upload/UploadRefusalLook.h"
#include "exchange/uploadwin/FrmPump.h"
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "store/AdStore.h"
#include "store/DataMaintenance.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace kt {

namespace {

// The lists show the rows the kept numbers' writes marked as sent.
void RefreshMarked(const QList<AcceptedAd>& marked)
{
    std::map<int, QList<qint64>> bySection;
    for (const AcceptedAd& ad : marked)
        bySection[ad.section].push_back(ad.id);
    for (const auto& [section, ids] : bySection)
        AdStore::Program().RefreshAds(section, ids);
}

// The program's end when the upload window was closed and its stopped
// upload's thread did not end in its time: the site's numbers this run
// holds written first (beside the database, or into their ads), then the
// user told what the thread waits for and which ads may go again, and the
// process ends without taking anything down under the thread (no window,
// connection or file of the program is closed while it may use it).
[[noreturn]] void EndLeavingUpload(const QString& words)
{
    QString told = words;
    const QString lost = WriteHeldAcceptancesAtEnd(TDtModMain::Instance().DB1);
    if (!lost.isEmpty())
        told += QStringLiteral("\n\n") + lost;
    SkinMessageDlg(told, MsgDlgType::Warning, mbOK);
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

void AttachExchange()
{
    MainWindowHooks& hooks = MainHooks();
    if (!hooks.showMessages)
        hooks.showMessages = [](TFrmMain& w) { ShowNews(false, &w); };
    if (!hooks.showDirectoriesUpdate)
        hooks.showDirectoriesUpdate = [](TFrmMain& w) {
            // A command queued behind the window's end does nothing.
            if (ModalRunUnderWay(FrmHandBook))
                return;
            if (!FrmHandBook)
                FrmHandBook = new TFrmHandBook(&w);
            // "Exit" after a complete update ends the program without the
            // upload offer: the new directories need a fresh start.
            FrmHandBook->OnProgramEnd = [&w] {
                w.SkipSendPrompt = true;
                QMetaObject::invokeMethod(&w, [&w] { w.close(); }, Qt::QueuedConnection);
            };
            // The editors and filters read a changed table's lists again, an
            // update that stopped part-way included.
            FrmHandBook->OnTableChanged = [](const QString& table) { DictionaryModels::Program().TableChanged(table); };
            ShowModal(*FrmHandBook);
        };
    if (!hooks.showUpload)
        hooks.showUpload = [](TFrmMain& w) {
            // A command queued behind the window's end does nothing (the
            // title kept for that run stays).
            if (ModalRunUnderWay(Form1))
                return;
            if (!Form1)
                Form1 = new TForm1(&w);
            Form1->SavedTitle = ApplicationTitle();
            // Only the rows the upload marked are read again.
            Form1->OnRowsSent = [](int section, const QList<qint64>& ids) { AdStore::Program().RefreshAds(section, ids); };
            Form1->OnShowMainWindow = [&w] {
                // Brought back in the state it had (a maximised window stays
                // maximised), without taking the focus from the upload window.
                if (w.isMinimized())
                    w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
                if (!w.isVisible())
                    w.show();
                // The upload window, and any question over it, stay in front.
                BringForward(w, false);
            };
            Form1->OnMinimize = [&w] { w.showMinimized(); };
            Form1->OnUploadLeft = [](const QString& words) { EndLeavingUpload(words); };
            // The main window's close while the upload window waits for a
            // stopped upload closes that window: the program ends once the
            // upload has ended (the main window's close carried out then,
            // without the offer to send, which that upload answered), or
            // after the upload window's wait.
            const auto closeAfter = std::make_shared<bool>(false);
            w.CloseUnderModalRun = [closeAfter] {
                if (!Form1 || !Form1->Stopping())
                    return false;
                *closeAfter = true;
                Form1->close();
                return true;
            };
            ShowModal(*Form1);
            w.CloseUnderModalRun = nullptr;
            if (*closeAfter)
                QMetaObject::invokeMethod(&w, [&w] {
                    const bool skipped = w.SkipSendPrompt;
                    w.SkipSendPrompt = true;
                    w.close();
                    if (w.isVisible())
                        w.SkipSendPrompt = skipped;   // refused: a later close asks as ever
                }, Qt::QueuedConnection);
        };
    // The offer to send counts the ads waiting as the kept numbers leave them.
    if (!hooks.writeKeptFirst)
        hooks.writeKeptFirst = [](TFrmMain&) {
            const KeptWritten kept = WriteKeptBeforeReading(TDtModMain::Instance().DB1);
            RefreshMarked(kept.marked);
            const QString user = GetProgramId();
            return std::any_of(kept.left.begin(), kept.left.end(),
                               [&user](const AcceptedAd& ad) { return ad.user == user; });
        };
    // Nothing is offered while an upload would send nothing, as far as a
    // look tells at once (UploadRefusalLook.h): the start or the upload
    // tells why.
    if (!hooks.uploadRefused)
        hooks.uploadRefused = [](TFrmMain&) {
            return !UploadRefusalNow(TDtModMain::Instance().DB1.path(), Settings::Program().filePath()).isEmpty();
        };
    // A list's load and the store's writes of an ad read its row as the kept
    // numbers leave it. Without a records file beside the database and with
    // nothing held (the usual case) that costs one look for the file; what
    // cannot be written now (another program's lock) is left for the next
    // reader, unsaid; records set aside, or a file cut short, are told.
    SetWriteKeptFirst([](Database& db) {
        static QString databasePath;
        static QString recordsPath;
        if (db.path() != databasePath || recordsPath.isEmpty()) {
            databasePath = db.path();
            recordsPath = AcceptedAdsFile(databasePath).path();
        }
        if (!QFileInfo::exists(recordsPath) && HeldAcceptances::of(databasePath).isEmpty())
            return;
        try {
            const KeptWritten kept = WriteKeptBeforeReading(db);
            RefreshMarked(kept.marked);
            if (!kept.once.isEmpty())
                SkinMessageDlg(kept.once, MsgDlgType::Warning, mbOK);
        } catch (const std::exception&) {
            // The rows read as they stand; the next reader writes the records.
        }
    });
    // The site's numbers this run holds are written at the close, or the
    // user is told which ads go again, before the program ends.
    if (!hooks.writeHeldNumbers)
        hooks.writeHeldNumbers = [](TFrmMain&) {
            const QString lost = WriteHeldAcceptancesAtEnd(TDtModMain::Instance().DB1);
            if (!lost.isEmpty())
                SkinMessageDlg(lost, MsgDlgType::Warning, mbOK);
        };
    // "Move data" finds the ads an upload could not mark yet marked as sent.
    // While another copy holds the records' lock, a notice over the main
    // window says what the move waits for.
    SetBeforeMove([](Database& db, QString* tell) {
        std::unique_ptr<QLabel> notice;
        const auto waiting = [&notice](const QString& text) {
            notice = ShowWaitNotice(text, QStringLiteral("MoveWaitNotice"), FrmMain);
        };
        return WriteAcceptancesFirstTelling(db, tell, waiting);
    });
    if (!GetMessageLinkOpener())
        SetMessageLinkOpener([](const QUrl& url) { return OpenWebAddressOrTell(url); });
}

} // namespace kt
