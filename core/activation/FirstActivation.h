#pragma once
// The main window's activation: at the first one the user logs in, the
// section model is built, the right to view ads is checked and the lists
// are loaded; at every one the window is enabled, its group button and
// focus are put in order, the version-restore rules are renewed, and then
// either the unsent ads are offered for upload or, once per run when the
// dictionaries are missing or empty, the directories update is offered.
//
// What belongs to the window itself is reached through ActivationWindow;
// the sequence, its order and its decisions are here.

#include "core/activation/SectionModel.h"
#include "core/login/Login.h"

#include <QStringList>

#include <optional>

namespace kt {

class TDtModMain;

// The state the activation keeps for the life of the main window.
struct ActivationState {
    bool StartupDone = false;        // the first-activation work has ended without an exception
    bool WorkOk = false;             // false after a refused login or a refused right "adv_view"
    bool LoggedIn = false;
    bool DictWarned = false;         // the dictionary check failed once: not checked again
    bool HandbookPrompted = false;   // the one-time directories hint was shown at this start
    // The login or the right "adv_view" was refused (a wrong password, a
    // damaged users table, no right to view ads), or another program holds
    // the whole database file: the program ends as a start that failed. A
    // cancel at the login is the user's choice, not this.
    bool StartRefused = false;
};

// The lines of a version-restore rule object: renamed columns ("from|to"),
// forced values ("column|value") and skipped columns.
struct RestoreRuleLines {
    QStringList Renames;
    QStringList Forced;
    QStringList Skipped;
};
// Restoring an old version onto the ad: history columns skipped, the owner
// and the upload state forced.
RestoreRuleLines RestoreRulesLines();
// Copying an ad into its history: id kept as par_id, the user and an empty hash forced.
RestoreRuleLines CopyRulesLines();

// What the activation needs of the main window.
class ActivationWindow : public SectionModelView {
public:
    // Every activation.
    virtual void SetWindowEnabled(bool enabled) = 0;
    virtual bool DatabaseConnected() = 0;
    // Re-applies the skin to the section caption.
    virtual void ReapplyCaptionSkin() {}
    // Presses the group button of the page shown, focuses its list grid when
    // it can take the focus, and fits the extended-search window.
    virtual void ArrangeShownPage() {}
    // Replaces the two rule objects of the version restore.
    virtual void ReplaceRestoreRules(const RestoreRuleLines& restore, const RestoreRuleLines& copy) = 0;
    // Closes the main window, which ends the program: the start gave no
    // work, and nothing is offered on the way out.
    virtual void CloseMainWindow() = 0;
    // Whether every dictionary table can be read and has a row; a table
    // that another program's lock keeps from being read throws that DbError.
    virtual bool CheckDictionaries() = 0;
    // Offers to send the ads not sent yet.
    virtual void OfferUnsentUpload() = 0;
    // Shows the directories update window.
    virtual void ShowDirectoriesUpdate() = 0;

    // The first activation.
    virtual void SyncScrollBars() {}
    // Gives the data module's HTTP client the proxy (port 0 when not a number).
    virtual void ApplyProxy(const QString& server, int port, const QString& user, const QString& password)
    {
        Q_UNUSED(server) Q_UNUSED(port) Q_UNUSED(user) Q_UNUSED(password)
    }
    // The login dialog: shows the logins, returns the choice or nothing on cancel.
    virtual std::optional<LoginChoice> ChooseLogin(const QStringList& logins) = 0;
    virtual void RepaintMainPanel() {}
    // Fills the editors' lists from the dictionaries and loads every list.
    virtual void LoadLists() = 0;
    // Repaints the pages, lays out the section caption, repaints the current list.
    virtual void ShowLists() {}
};

// The first-activation work: proxy, disk identity, login, section model,
// right "adv_view", lists. A refused login or right clears WorkOk; an
// exception (a table that cannot be read, ...) leaves the work unfinished
// and reaches the caller.
void PrepareWork(TDtModMain& dm, ActivationState& state, ActivationWindow& window);

// One activation of the main window. Another program's lock met by the
// first activation is told as the open tells it: a read it refused (the file
// held whole) ends the start; a write it refused (the file held for writing)
// is told once the work is done, and the program runs on. A lock met by the
// dictionary check of a later activation is told, and the check waits for
// the next one.
void FormActivate(TDtModMain& dm, ActivationState& state, ActivationWindow& window);

} // namespace kt
