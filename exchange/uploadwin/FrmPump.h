#pragma once
// The upload window "upload to Torvane": counts, when it opens, how many of
// the user's ads would be sent and how many bytes their requests take (the
// pre-count), then runs an upload on the upload thread and shows its
// status, counts, bars and log: one per count (after an upload, changing the
// full-synchronisation choice counts again and offers another). It also holds the
// full-synchronisation choice with its period, the count of new server
// messages with the link "View", "Minimize", and the stop of a running
// upload (closing during an upload asks "Cancel uploading?").
//
// The pre-count runs on this thread and keeps the window responsive; Close
// (or Escape) during it ends it at the next ad. A count that cannot read the
// ads (another program holding the file: the file named as in use) is told,
// and the window closes: nothing can be offered for upload until the next
// opening counts again. Closing during an upload
// asks first (Stop asks as its click; the window manager's close asks once
// its close has ended, and a close that comes while the question stands
// does nothing; an upload that ends on its own meanwhile closes the
// question, and the window shows that end); a stopped upload ends at its
// next step, or once the reply to
// a request already written has come (a few seconds at most): the window
// stays until then, its status saying that the upload is stopping and what
// it waits for, and tells the upload's true end only once its thread has
// ended; closed meanwhile, it closes when the upload has ended, after
// telling an ad whose reply did not come (the site may hold it). A thread
// that has not ended kStopEndWaitSeconds after the stop (a file that never
// answers, a disk that hangs) is left: once the window has been closed,
// OnUploadLeft gets the words naming what it waited for and the ads it
// leaves open (see UploadWorker::openAds), and the program ends. An upload
// whose database cannot take its marks sends nothing: the window says why.
//
// Each upload's log begins afresh with what the last count said of the
// ads it offers, so that an earlier attempt's words (a refusal) never stand
// at the top of an upload that went through.
//
// Only a new opening of the window (the program's show after its close)
// resets it and counts afresh; a restore after "Minimize" or any other show
// of the window system's leaves the upload and the window as they were.

#include "core/widgets/WindowOpening.h"
#include "exchange/upload/UploadPost.h"
#include "exchange/uploadwin/FullSyncOptions.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kt {

class Database;
class PumpUi;
class UploadWorker;

// How long after a stop the upload's thread may take to end before a
// close of the window leaves it: three times the longest wait a stopped
// upload makes on purpose (the site's reply to a request it has whole).
inline constexpr int kStopEndWaitSeconds = 3 * kStopReplyWaitSeconds;

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The program's database (the data module's connection when not set).
    std::function<Database&()> database;
    // Sent rows of a section, to be refreshed in the main window's lists.
    std::function<void(int section, const QList<qint64>& ids)> OnRowsSent;
    // The main window to the front (after a connection failure), and the
    // whole program minimised ("Minimize").
    std::function<void()> OnShowMainWindow;
    std::function<void()> OnMinimize;
    // The window closed while a stopped upload's thread has not ended
    // kStopEndWaitSeconds after the stop: the thread is left (never waited
    // for again, by the window nor at its end), and this gets what the user
    // is to be told: what the thread waits for, and each ad it leaves open
    // (the site may hold it: it goes again as new with the next upload; or
    // its number is kept beside the database, to be written at the next
    // start). The program ends. Without it the window closes.
    std::function<void(const QString& words)> OnUploadLeft;

    // The application's title as the opener found it; put back at the end.
    QString SavedTitle;

    // The pre-count with its status texts and the Upload button's state.
    void CalcUploadSize();
    // "Upload" (and Enter): starts the upload, unless one is under way or
    // one ran since the last count.
    void BPumpWorkClick();
    // Asks (with the abort dialog when msg is empty) whether to stop a
    // running upload and stops it; true when the window may close.
    bool StopUpload(const QString& msg);
    void RestoreTitle();
    // The full-synchronisation choice's label clicked: the options dialog.
    void label_stateClick();

    bool Counting() const { return m_counting; }
    // Counts run to their end (not cancelled) since the window was made.
    int CountsDone() const { return m_countsDone; }
    bool UploadRunning() const { return m_running; }
    // A stop is asked and the upload thread has not ended yet.
    bool Stopping() const { return m_stopping; }
    int AdsToSend() const { return m_adsToSend; }
    qint64 PreCountBytes() const { return m_preCountBytes; }
    UploadWorker* Worker() const { return m_worker.get(); }
    // The date filter of the full synchronisation (empty without it).
    const DateFilter& CurrentDateFilter() const { return m_filter; }

    QPushButton* BPumpWork = nullptr;      // Upload
    QPushButton* Button1 = nullptr;        // Close / Stop
    QPushButton* spSkinButton1 = nullptr;  // Minimize
    QLabel* SndProcLabel = nullptr;
    QLabel* WholeSizeLabel = nullptr;
    QLabel* FileCountLabel = nullptr;
    QLabel* CountMesLbl = nullptr;
    QLabel* MesLabel = nullptr;            // View
    QProgressBar* ProgressBar2 = nullptr;
    QProgressBar* PhotoProc = nullptr;
    QPlainTextEdit* ErrorLog = nullptr;
    QCheckBox* FullSyncCB = nullptr;
    QLabel* label_state = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class PumpUi;
    // The opening's reset: the last upload's thread ended and let go.
    void FormShow();
    void BuildDateFilter();
    void FullSyncCBClick();
    void LockControls(bool locked);
    void Finished(const QString& result);
    // The upload did not start (its database cannot take the marks).
    void Refused(const QString& why);
    void ShowCounts(int sent, int toSend);
    // The stop of a running upload once it is decided, and the status it leaves.
    void StopSteps();
    QString StoppedText() const;
    // The status of a stop whose thread has not ended: what it waits for.
    void ShowStopping();
    // A close taken while stopping: the thread left once its time is up.
    void LeaveUpload();
    QString LeftWords();
    // The upload thread has ended: after a stop, what it left is told and
    // the window closes when that was asked.
    void WorkerEnded();
    Database& db();

    std::unique_ptr<PumpUi> m_ui;
    std::unique_ptr<UploadWorker> m_worker;
    bool m_running = false;
    bool m_counting = false;
    bool m_cancelCount = false;
    int m_adsToSend = 0;
    int m_countsDone = 0;
    qint64 m_preCountBytes = 0;
    bool m_firstActivation = true;
    // A count has offered the ads since the last upload started.
    bool m_offered = false;
    // A stop is asked and the upload thread has not ended yet.
    bool m_stopping = false;
    bool m_closeWhenStopped = false;
    // The stop's question asked by a close, once that close has ended.
    bool m_stopAsked = false;
    // The stop's question stands.
    bool m_asking = false;
    // The upload ended on its own while the stop's question stood, which
    // it closed: the question's run gives no answer.
    bool m_questionEnded = false;
    // What the last count said in the log of the ads it offers (records
    // written, photos named): each upload's log begins with it.
    QStringList m_countLines;
    QElapsedTimer m_sinceStop;
    QTimer* m_stoppingTimer = nullptr;   // the stopping status kept up to date
    QTimer* m_leaveTimer = nullptr;      // a close's wait for a stopped thread
    WindowOpening m_opening;
    DateFilter m_filter;
};

// The program's upload window (made at start-up).
extern TForm1* Form1;

} // namespace kt
