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
            if (!HasRight(dm, QLatin1String(right::AdvView), true)) {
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
    if (!state.StartupDone) {
        try {
            PrepareWork(dm, state, window);
        } catch (const std::exception&) {
            SkinMessageDlg(Tr("There was an internal error in the program \"\" "
                                                                    "Ra Duduvez \"\". The program can work incorrectly."),
                           MsgDlgType::Warning, mbOK);
            window.SetWindowEnabled(true);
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
        // A refused login or right ends the program; nothing else runs.
        window.CloseMainWindow();
        return;
    }
    if (!state.DictWarned) {
        if (window.CheckDictionaries()) {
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
