#pragma once
// The directories update window "Updating directories": "Update
// directories" refreshes the 36 dictionary tables from the site, one GET
// and one transaction per table (see HandbookUpdate.h), with a status line
// and a gauge. Everything of a table (its markers in the settings file, its
// columns read, the site links and the request, its reply read and its
// statements run) is done on threads of their own, on connections of their
// own to the database file, so that the window is served at every moment of
// a table (a wait for another program's lock, for the site or for the disk
// included) and nothing else uses their connections meanwhile; this thread
// only shows where the table is, and tells what came of it. The close
// button ("Close") stops a run within about a second: the table under way
// (its request, its reply or its statements) is left as it was, the tables
// done stay, and the window closes once the run has ended; after a complete
// run it reads "Exit" and ends the program (the program must restart to
// use the new directories). A table whose reply holds no data (an error
// page, garbage) is skipped; the run then ends with a message naming every
// such table and why, and is not complete. A refused table (see
// HandbookUpdate.h) is reported at once and stops the run. The end message
// of a run stopped by a refusal or by Close also names the table under way
// and every table after it as not asked for.

#include "core/widgets/WindowOpening.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kt {

class TFrmHandBook : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHandBook(QWidget* parent = nullptr);

    // "Update directories" and the close button.
    void bsSkinButton1Click();
    void bsSkinButton2Click();
    void UpdateAll();
    void UpdateTable(const QString& table);

    // What "Exit" does after a complete run (set by the program: end it
    // without the upload offer).
    std::function<void()> OnProgramEnd;
    // Told of each table whose changes a run committed, a run that stopped
    // after it included (set by the program: the lists of it are read again).
    std::function<void(const QString& table)> OnTableChanged;

    bool UpdateStopped() const;
    bool UpdateFinished() const;
    bool Running() const { return m_running; }

    QLabel* bsSkinStdLabel1 = nullptr;
    QLabel* spSkinStdLabel1 = nullptr;
    QLabel* UpdProc = nullptr;
    QProgressBar* bsSkinGauge1 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;   // Update directories
    QPushButton* bsSkinButton2 = nullptr;   // Close / Exit

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void setStatus(const QString& text);
    // While a worker's connection waits for another program's lock on the
    // database file (file), the status says so, naming it; once the wait is
    // over (file ""), the status it took the place of (otherwise) comes back.
    void showWait(const QString& file, const QString& otherwise);
    QString m_waitShown;   // the wait's words the status shows, else ""
    bool m_running = false;
    bool m_closeWhenDone = false;
    // Close (or Escape) during the run: read by the thread that runs the
    // statements.
    std::atomic<bool> m_closeAsked{false};
    // The table that Close left as it was ("" when Close came between tables).
    QString m_stoppedAt;
    // The tables of the last run whose reply held no data, with why.
    QStringList m_notUpdated;
    // The refused table that stopped the last run ("" when none did).
    QString m_refusedAt;

    WindowOpening m_opening;
};

// The program's directories update window (made by the start-up).
extern TFrmHandBook* FrmHandBook;

} // namespace kt
