#include "core/activation/FirstActivation.h"

#include "core/db/DataModule.h"
#include "core/login/Rights.h"
#include "core/net/ProxyParam.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>

namespace kt {

RestoreRuleLines RestoreRulesLines()
{
    RestoreRuleLines r;
    r.Skipped = {QStringLiteral("par_id"), QStringLiteral("id"), QStringLiteral("pr"), QStringLiteral("dateres")};
    r.Forced = {QStringLiteral("id_user|") + GetProgramId(), QStringLiteral("local_value|0"),
                QStringLiteral("local_param|update_p")};
    return r;
}

RestoreRuleLines CopyRulesLines()
{
    RestoreRuleLines r;
    r.Renames = {QStringLiteral("id|par_id")};
    r.Forced = {QStringLiteral("id_user|") + LoggedUserId, QStringLiteral("hash|")};
    return r;
}

namespace {

// Whether another program's lock made a step fail. Some steps pass a failed
// helper call on with its words and without its code; the data module still
// holds that.
bool MetALock(const TDtModMain& dm, const std::exception& e)
{
    const auto* error = dynamic_cast<const DbError*>(&e);
    if (!error)
        return false;
    if (IsLockCode(error->code()))
        return true;
    return error->code() == 0 && error->message() == dm.lastError() && IsLockCode(dm.lastErrorCode());
}

// A read refused for another program's lock: at the start the file is held
// whole and the start ends, as at the open; later the user learns that the
// file is in use.
void TellLockMet(TDtModMain& dm, ActivationState& state, bool starting)
{
    if (starting) {
        TellDatabaseInUse(dm.DB1.path(), DatabaseHold::Whole);
        state.WorkOk = false;
        state.StartRefused = true;
    } else {
        SkinMessageDlg(DatabaseInUseText(dm.DB1.path()) + QLatin1Char('.'), MsgDlgType::Warning, mbOK);
    }
}

void TellInternalError()
{
    SkinMessageDlg(Tr("There was an internal error in the program \"\" "
                                                            "Ra Duduvez \"\". The program can work incorrectly."),
                   MsgDlgType::Warning, mbOK);
}

} // namespace

void PrepareWork(TDtModMain& dm, ActivationState& state, ActivationWindow& window)
{
    window.SyncScrollBars();
    {
        TProxyParam proxy;
        const QString password = proxy.GetPassword();
        const QString user = proxy.GetUsername();
        bool ok = false;
        int port = proxy.GetPort().toInt(&ok);
        if (!ok)
            port = 0;
        window.ApplyProxy(proxy.GetServer(), port, user, password);
    }
    state.WorkOk = true;

    if (dm.TableExists(QStringLiteral("def"))) {
        EnsureDiskId(dm);
        bool cancelled = false;
        const bool loggedIn = Login(dm, [&window, &cancelled](const QStringList& logins) {
            std::optional<LoginChoice> choice = window.ChooseLogin(logins);
            cancelled = !choice;
            return choice;
        });
        if (!loggedIn) {
            state.WorkOk = false;
            state.StartRefused = !cancelled;
        } else {
            state.LoggedIn = true;
            state.HandbookPrompted = LoadSectionModel(dm, window);
            window.RepaintMainPanel();
            // Rights kept from being read by another program's lock are a
            // lock met by the start: told as the start tells one.
            if (!HasRight(dm, QLatin1String(right::AdvView), true, LockOnRights::Thrown)) {
                state.WorkOk = false;
                state.StartRefused = true;
            } else {
                window.LoadLists();
            }
        }
    }

    if (state.WorkOk)
        window.ShowLists();
    state.StartupDone = true;
}

void FormActivate(TDtModMain& dm, ActivationState& state, ActivationWindow& window)
{
    window.ProcessMessages();
    window.SetWindowEnabled(false);
    const bool starting = !state.StartupDone;
    if (starting) {
        // A lock the open met and that still stands has been told there.
        const bool lockTold = dm.DB1.lockWaitGivenUp();
        const int locksBefore = dm.locksMet();
        try {
            PrepareWork(dm, state, window);
            // A write of the work that another program's lock refused: the
            // file is held for writing, and the program runs on, reading it.
            if (state.WorkOk && !lockTold && dm.locksMet() > locksBefore)
                TellDatabaseInUse(dm.DB1.path(), DatabaseHold::Writing);
        } catch (const std::exception& e) {
            if (MetALock(dm, e)) {
                TellLockMet(dm, state, true);
            } else {
                TellInternalError();
                window.SetWindowEnabled(true);
            }
        }
    }
    window.ProcessMessages();
    window.ReapplyCaptionSkin();

    if (window.DatabaseConnected() && state.WorkOk) {
        window.SetWindowEnabled(true);
        window.ArrangeShownPage();
        window.ReplaceRestoreRules(RestoreRulesLines(), CopyRulesLines());
    }

    if (!state.WorkOk) {
        // A refused login or right, or a file held whole, ends the program;
        // nothing else runs.
        window.CloseMainWindow();
        return;
    }
    if (!state.DictWarned) {
        bool complete = false;
        try {
            complete = window.CheckDictionaries();
        } catch (const std::exception& e) {
            // Nothing is known of the dictionaries: neither the upload nor
            // the update is offered, and the next activation checks again.
            if (MetALock(dm, e))
                TellLockMet(dm, state, starting);
            else
                TellInternalError();
            if (!state.WorkOk)
                window.CloseMainWindow();
            return;
        }
        if (complete) {
            window.OfferUnsentUpload();
        } else {
            state.DictWarned = true;
            if (!state.HandbookPrompted)
                SkinMessageDlg(Tr("In structure of the data of your program changes have been made. It is "
                                  "recommended to update directories, for correct work of the program."),
                               MsgDlgType::Information, mbOK);
            // The update runs statements sent by the site: only for a user
            // who holds the right to update the directories.
            if (HasRight(dm, QLatin1String(right::HandbookUpdate), false))
                window.ShowDirectoriesUpdate();
        }
    }
    window.ProcessMessages();
}

} // namespace kt
