#pragma once
// The upload thread: walks the fourteen sections, selects the user's ads
// that are to be sent, composes and posts one request per ad, reads the
// reply and marks the row as sent, and reports every step to the window.
//
// The thread has its own database connection and reads every section's
// selection whole before sending. It touches no widget: each report is a
// call on the UploadUi object, run on that object's (the user-interface)
// thread; once a stop is asked, reports are dropped.
// The window pauses or stops the upload only through two atomic flags,
// which the worker reads between its steps (before each ad, each photo and
// each request, and after each report) and throughout a request: a stop
// while the request's body is being written gives the request up at once
// (that ad waits for the next upload); once the body has been written, the
// site holds the ad, so its reply is awaited kStopReplyWaitSeconds at most
// and recorded as any other, and then the upload ends.
//
// A report runs on the window's thread while the worker waits for it,
// until a stop: then a report not begun is dropped and one under way (a
// question, a message box) ends without the worker, so that the window's
// thread can wait for a stopped worker without serving any event. A
// question's answer reaches the worker only through its report's call
// (ReportCall.h), and only when it was given before any stop.
//
// Nothing is sent that cannot be recorded: the upload starts only when its
// database can commit its marks (not marked damaged, not read-only, no other
// program's lock that keeps a commit out past the busy wait: its write, or
// in rollback-journal mode its read too) and has taken the marks an earlier
// upload left unwritten (AcceptedAds.h), and the site's numbers can be
// kept beside it, and it holds the upload's lock, the file having one name
// (UploadLock.h); otherwise the window is told why
// (refused) and the site hears nothing, not even the links request.
//
// The settings file is read again before each ad and each request (the
// site's addresses, the proxy); one the door refuses (UploadJob.h) is never
// taken as empty settings: the upload does not start, or stops before it
// sends anything more, naming the file and why (kSettingsRefusedText).
//
// An ad counts as sent only when the site accepted it and its row update
// changed exactly one row; anything else is logged as not sent and the ad
// waits for the next upload. Each acceptance is kept beside the database
// as the first thing once its reply is read (no report, pause or question
// before it: from the moment an ad's body is whole, reports are handed to
// the window without waiting), then its row is marked, and nothing more is
// sent until the mark is written; a keep that fails stops the upload at
// once, naming the ad, its number and the file, after one try of the mark
// without waiting; when that fails too (a full disk), the program holds the
// number (HeldAcceptances) and the next upload writes it, kept or marked,
// before it sends anything, sending nothing while it cannot. While another
// program's lock keeps the mark out, the
// upload waits (the window told which file), however long, until a stop:
// its tries after the first wait for nothing inside SQLite, and it sleeps
// between them holding no lock, so that other programs read the file; a stop leaves
// the acceptance kept, to be written at the next start or upload. A row
// update that fails for another cause stops the upload at once, and the log
// and a message name the ad and the site's number for it. Each row update
// commits at once, so ending the program at any moment leaves every ad
// marked with the site's number, kept beside the database with it, or
// still waiting.

#include "exchange/upload/UploadJob.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>

namespace kt {

// The window's side of an upload. Every function runs on the thread of the
// object; the defaults do nothing.
class UploadUi : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Before the ads: fetches the site's links and messages; the count of new messages.
    virtual int takeMessages() { return 0; }
    virtual void lockControls(bool locked) { (void)locked; }
    virtual void showStatus(const QString& text) { (void)text; }
    virtual void appendLog(const QString& line) { (void)line; }
    // "sent  from  toSend"
    virtual void showCounts(int sent, int toSend) { (void)sent, (void)toSend; }
    // The overall bar (value never above max) and the percentage for the title.
    virtual void showProgress(qint64 value, qint64 max, int percent) { (void)value, (void)max, (void)percent; }
    // The photo bar: shown or hidden, its value and maximum.
    virtual void showPhotoProgress(bool visible, qint64 value, qint64 max) { (void)visible, (void)value, (void)max; }
    virtual void showProxyInfo(const QString& text) { (void)text; }
    virtual void showErrorText(const QString& text) { (void)text; }
    // A failure that stops the upload (an ad the site accepted that the
    // database could not mark as sent).
    virtual void showFailure(const QString& text) { (void)text; }
    // The main window to the front after a connection failure.
    virtual void showMainWindow() {}
    // "Can't connect to server\n\rCancel uploading?": true stops the upload.
    virtual bool askAbort(const QString& question) { (void)question; return false; }
    // These rows of the section were marked as sent: refresh them in the lists.
    virtual void rowsSent(int section, const QList<qint64>& ids) { (void)section, (void)ids; }
    // The end (not after a stop): the result text; the controls are
    // unlocked. The thread has nothing left to do but to end.
    virtual void finished(const QString& result) { (void)result; }
    // The upload did not start, for the reason given: nothing was sent.
    virtual void refused(const QString& why) { (void)why; }
};

inline constexpr const char* kUploadDoneText = "Sending of ads comleted";
inline constexpr const char* kWaitingText = "Waiting for response from server";
inline constexpr const char* kPhotoStatusText = "Preparing photos...";
// The result of an upload that stopped because an accepted ad could not be marked.
inline constexpr const char* kMarkFailedText = "Upload stopped: an ad the site accepted could not be marked as sent";
// The result of an upload that stopped because the site's number for an ad could not be kept.
inline constexpr const char* kKeepFailedText = "Upload stopped: the site's number for an ad could not be kept";
// The result of an upload that stopped because the settings file could not be read.
inline constexpr const char* kSettingsRefusedText = "Upload stopped: the settings file cannot be used";

// Counts of one upload, for the window and the tests.
struct UploadCounts {
    int toSend = 0;
    int posted = 0;
    int sent = 0;
    bool connectionOk = false;
};

// Opens the section's selection of the job: the user's unsent ads, or with
// full synchronisation all of them (within the job's date filter).
void OpenUploadSelection(Query& query, int section, const UploadJob& job);

class UploadWorker : public QThread {
    Q_OBJECT
public:
    UploadWorker(UploadJob job, UploadUi* ui, QObject* parent = nullptr);
    ~UploadWorker() override;

    void setPaused(bool paused) { m_paused.store(paused); }
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    bool paused() const { return m_paused.load(); }

    // Asks for a stop and waits for the thread. A stopped worker waits for
    // no report, so the calling (user-interface) thread serves no event
    // meanwhile; the wait lasts as long as the reply to a request whose body
    // was written may take (kStopReplyWaitSeconds at most).
    void stopAndWait();

    // Valid once the thread has finished.
    UploadCounts counts() const { return m_counts; }
    // The ads whose reply was given up after a stop (the site got their
    // body whole and may hold them; they stay waiting to be sent).
    struct GivenUpReply {
        int section = 0;
        QString id;
    };
    QList<GivenUpReply> givenUpReplies() const { return m_givenUp; }
    // The ads the site accepted whose mark a stop kept from being written
    // while another program held the database file: kept beside it, they
    // are marked at the next start or upload.
    struct UnmarkedAd {
        int section = 0;
        QString id;
        QString siteNumber;
    };
    QList<UnmarkedAd> unmarkedAds() const { return m_unmarked; }

    // What the thread waits for now, in words for the window ("the site's
    // reply to ad №12", "the database file /x/y.db"); empty between its steps.
    QString waitingFor() const;

    // The ads of this run whose end is not written in their rows, as they
    // stand now (any thread may ask, while the thread runs): an ad whose body
    // the site has whole and whose reply is not recorded (the site may hold
    // it; it stays waiting to be sent), and an ad the site accepted whose
    // number is kept beside the database, its mark not written (the next
    // start or upload writes it). An acceptance neither kept nor marked is
    // held by the program (HeldAcceptances), not listed here.
    struct OpenAd {
        int section = 0;
        QString id;
        bool accepted = false; // the site's reply accepted it (siteNumber)
        bool kept = false;     // its number kept beside the database
        QString siteNumber;    // with accepted ("" when the site gave none)
    };
    QList<OpenAd> openAds() const;

    // Whether the current (or last) ad's request has not failed to connect:
    // set when an ad's request begins, cleared by a connection failure. The
    // window reads it when the upload is stopped.
    bool connectionOk() const { return m_connectionOk.load(); }
    // Whether an ad's body has been written and its reply is awaited.
    bool awaitingReply() const { return m_awaitingReply.load(); }

protected:
    void run() override;

private:
    struct Run;
    UploadJob m_job;
    UploadUi* m_ui;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connectionOk{false};
    std::atomic<bool> m_awaitingReply{false};
    UploadCounts m_counts;
    QList<GivenUpReply> m_givenUp;
    QList<UnmarkedAd> m_unmarked;
    mutable std::mutex m_openMutex;
    QString m_waitingFor;
    QList<OpenAd> m_openAds;

    void setConnectionOk(bool ok)
    {
        m_connectionOk.store(ok);
        m_counts.connectionOk = ok;
    }
};

} // namespace kt
