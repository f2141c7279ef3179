#include "exchange/upload/UploadWorker.h"

#include "core/db/Database.h"
#include "core/db/DatabaseWritable.h"
#include "core/settings/DiagnosticsLog.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/ReplyKeep.h"
#include "exchange/upload/ReportCall.h"
#include "exchange/upload/ServerReply.h"
#include "exchange/upload/UploadAdSender.h"
#include "exchange/upload/UploadLock.h"
#include "exchange/upload/UploadLogLines.h"
#include "platform/TextCodec.h"
#include "platform/WholeFileWriter.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "store/RowState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace kt {

namespace {

constexpr qint64 kAdUnits = 1000;          // the overall bar's units per ad when no byte total is known
constexpr int kProgressIntervalMs = 50;    // at most this often a bar moves
constexpr int kRowsIntervalMs = 500;       // at most this often the lists are told of sent rows
constexpr int kMarkRetryMs = 100;          // between two tries of a mark that another program's lock kept out

QString AdLine(qint32 id, const char* what) { return AdLogLine(QString::number(id), QLatin1String(what)); }

// A reply as the log quotes it: its lines, trimmed, one after another,
// control characters as blanks, at most kReplyQuoteChars of it.
constexpr qsizetype kReplyQuoteChars = 300;
QString ReplyQuote(const QByteArray& reply)
{
    QStringList lines;
    for (const QString& line : DecodeStoredText(reply).split(QRegularExpression(QStringLiteral("[\r\n]+"))))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    QString text = lines.join(QStringLiteral(" / "));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    if (text.size() > kReplyQuoteChars)
        text = text.left(kReplyQuoteChars) + QStringLiteral("...");
    return text;
}

QString SiteNumberText(const QString& number)
{
    return number.isEmpty() ? QStringLiteral("without a site number") : QStringLiteral("as number %1").arg(number);
}

// What the section's selection reads after its columns: its condition and
// order (its values in params).
QString UploadSelectionTail(int section, const UploadJob& job, SqlParams* params)
{
    QString sql = QStringLiteral(" WHERE ") + WhereFragment(section, kWhereHead);
    if (job.fullSync) {
        sql += QStringLiteral(" ") + job.dateFilter + QStringLiteral(" ID_USER=?");
        *params = job.dateParams;
    } else {
        sql += QStringLiteral(" (LOCAL_VALUE=0 ) and ID_USER=?");
    }
    params->push_back(job.who.programId);
    return sql + QStringLiteral(" ORDER BY bs.ID");
}

// The ads of the section's selection as they go, by id: their hash and
// row state read from their rows, whatever the selection's columns name.
std::map<qint64, AcceptedAd> ReadAdsAsSent(Database& db, int section, const UploadJob& job)
{
    SqlParams params;
    const QString tail = UploadSelectionTail(section, job, &params);
    Query rows(db);
    rows.open(QStringLiteral("SELECT bs.ID, bs.HASH, bs.LOCAL_PARAM, bs.LOCAL_VALUE, bs.SALED, bs.DATEIN, bs.ID_TRV FROM %1 bs")
                      .arg(ToQString(BaseTables[section]))
                  + tail,
              params);
    std::map<qint64, AcceptedAd> ads;
    for (int r = 0; r < rows.recordCount(); ++r) {
        AcceptedAd ad;
        ad.section = section;
        ad.id = rows.value(r, 0).toLongLong();
        ad.user = job.who.programId;
        ad.hash = rows.value(r, 1);
        ad.sent = {rows.value(r, 2), rows.value(r, 3), rows.value(r, 4), rows.value(r, 5)};
        ad.numberSent = rows.value(r, 6);
        ads.emplace(ad.id, ad);
    }
    return ads;
}

} // namespace

void OpenUploadSelection(Query& query, int section, const UploadJob& job)
{
    SqlParams params;
    const QString tail = UploadSelectionTail(section, job, &params);
    query.open(SqlText(section, kEditQuery) + tail, params);
}

// One run of the upload on the worker thread.
struct UploadWorker::Run {
    UploadWorker& w;
    const UploadJob& job;
    // One upload of the database at a time: held from the start check to
    // the run's end, after its last mark (let go after everything else).
    std::unique_ptr<UploadLock> uploadLock;
    Database db;
    // Every wait of the connection for another program's lock ends at a stop.
    const std::function<bool()> stopAsked;
    AcceptedAdsFile accepted;
    UploadAdSender sender;
    bool writeLog = false;     // [TRACE] WRITE_LOG, read at the start and at each ad
    QSet<QString> logRefusals; // why log.txt took no entry, each told once in the log
    // Set when an ad the site accepted could not be marked: the upload ends
    // there, with this result.
    QString halted;
    UploadCounts& counts;
    QString trace;
    QByteArray replyLog;
    SectionHeadings sectionHeadings;
    qint64 bytesBefore = 0;
    qint64 workCount = 0;
    qint64 bodySize = 0;
    qint64 overallMax = 0;
    QElapsedTimer progressClock;
    QElapsedTimer rowsClock;
    std::map<int, QList<qint64>> pendingRows;
    // The ads whose site number is kept for another copy of the database
    // in its folder, by section and id: not sent.
    std::set<std::pair<int, qint64>> heldForCopies;
    // Each section's ads as the selection read them, by id.
    std::array<std::map<qint64, AcceptedAd>, kSectionCount> adsAsSent;
    qint64 photoValue = 0;
    qint64 photoMax = 0;

    Run(UploadWorker& worker)
        : w(worker), job(worker.m_job), stopAsked([this] { return stopped(); }), accepted(worker.m_job.dbPath),
          sender(worker.m_job), counts(worker.m_counts)
    {
        // Another copy's hold on the records' lock is waited for until a
        // stop (but for a keep), the window told without being waited for.
        accepted.setLockWait(stopAsked, [this] {
            hand([text = QStringLiteral("Waiting for the file %1, which another copy of the program is changing")
                             .arg(QDir::toNativeSeparators(accepted.path() + QStringLiteral(".lock")))](
                     UploadUi& u) { u.showStatus(text); });
        });
    }
    ~Run() { db.setLockWaitStop(nullptr); }

    bool stopped() const { return w.m_stop.load(); }

    // What the thread waits for until the guard returned goes (then what it
    // waited for before), for the window of a stopped upload to tell.
    QString setWaiting(const QString& what)
    {
        const std::lock_guard lock(w.m_openMutex);
        return std::exchange(w.m_waitingFor, what);
    }
    [[nodiscard]] auto waiting(const QString& what)
    {
        return qScopeGuard([this, before = setWaiting(what)] { setWaiting(before); });
    }
    QString databaseFile() const
    {
        return QStringLiteral("the database file %1").arg(QDir::toNativeSeparators(job.dbPath));
    }
    QString recordsFile() const
    {
        return QStringLiteral("the file %1").arg(QDir::toNativeSeparators(accepted.path()));
    }

    // The ads whose end is not yet written in their rows (UploadWorker::openAds).
    void setOpen(const OpenAd& ad)
    {
        const std::lock_guard lock(w.m_openMutex);
        for (OpenAd& open : w.m_openAds)
            if (open.section == ad.section && open.id == ad.id) {
                open = ad;
                return;
            }
        w.m_openAds.append(ad);
    }
    void settled(int section, const QString& id)
    {
        const std::lock_guard lock(w.m_openMutex);
        w.m_openAds.removeIf([&](const OpenAd& open) { return open.section == section && open.id == id; });
    }

    // Waits while paused; false once a stop is asked.
    bool boundary()
    {
        while (w.m_paused.load() && !stopped())
            QThread::msleep(20);
        return !stopped();
    }

    // Runs fn(ui) on the window's thread and waits until it has run, or
    // until a stop is asked: a report not begun by then never runs, and one
    // under way (a question, a message box) runs to its end without the
    // worker, so that the window's thread never waits for a worker that
    // waits for it. fn therefore holds copies, never references into this
    // run, and its answer (when it gives one) reaches the worker only
    // through the call. Nothing once a stop is asked.
    template <typename Fn>
    ReportCall::Outcome post(Fn&& fn, std::shared_ptr<ReportCall> call)
    {
        if (stopped() || !w.m_ui)
            return ReportCall::Outcome::GivenUp;
        UploadUi* target = w.m_ui;
        QMetaObject::invokeMethod(
            target, [call, target, fn = std::forward<Fn>(fn)]() mutable { call->Run([&] { return fn(*target); }); },
            Qt::QueuedConnection);
        return call->await([this] { return stopped(); });
    }
    // A report; true when it began.
    template <typename Fn>
    bool report(Fn&& fn)
    {
        return post(std::forward<Fn>(fn), std::make_shared<ReportCall>()) != ReportCall::Outcome::GivenUp;
    }
    // A question; its answer when it was given before any stop.
    template <typename Fn>
    std::optional<bool> ask(Fn&& fn)
    {
        auto call = std::make_shared<ReportCall>();
        if (post(std::forward<Fn>(fn), call) != ReportCall::Outcome::Done)
            return std::nullopt;
        return call->answer();
    }
    // A report, then the pause and the stop heeded; false once stopped.
    template <typename Fn>
    bool ui(Fn&& fn)
    {
        if (!report(std::forward<Fn>(fn)))
            return false;
        return boundary();
    }

    // A report handed to the window without waiting for it: from the moment
    // an ad's body is whole at the site until its reply is kept, the worker
    // waits for nothing but the site (no window, no pause, no question).
    template <typename Fn>
    void hand(Fn&& fn)
    {
        if (stopped() || !w.m_ui)
            return;
        UploadUi* target = w.m_ui;
        QMetaObject::invokeMethod(
            target, [target, fn = std::forward<Fn>(fn)]() mutable { fn(*target); }, Qt::QueuedConnection);
    }

    void status(const QString& text)
    {
        ui([text](UploadUi& u) { u.showStatus(text); });
    }
    void log(const QString& line)
    {
        ui([line](UploadUi& u) { u.appendLog(line); });
    }

    // The section's heading in the log, before the first line of one of its
    // ads (a blank line between sections); evenAfterStop as logEvenAfterStop.
    void logSectionHeading(int s, bool evenAfterStop)
    {
        for (const QString& line : sectionHeadings.before(s, job.sectionTitles[s])) {
            if (evenAfterStop)
                logEvenAfterStop(line);
            else
                log(line);
        }
    }

    // The step trace only serves log.txt: nothing is kept when it is off.
    void addTrace(const QString& step)
    {
        if (!writeLog)
            return;
        if (!trace.isEmpty())
            trace += QStringLiteral("\r\n");
        trace += QStringLiteral("\t\t- ") + step;
    }

    // One entry of log.txt in the program folder, when the settings ask for
    // it. A log.txt that cannot take it is told in the upload's log, once
    // for each cause in an upload, handed over without waiting (an entry
    // may come where the worker waits for nothing but the site).
    void logException(const QString& kind, const QString& message)
    {
        if (!writeLog)
            return;
        const auto log = waiting(QStringLiteral("the file %1")
                                     .arg(QDir::toNativeSeparators(job.programFolder + QStringLiteral("log.txt"))));
        const QString refused = AppendDiagnosticsEntry(job.programFolder, kind, message, trace);
        if (refused.isEmpty() || logRefusals.contains(refused))
            return;
        logRefusals.insert(refused);
        if (!w.m_ui)
            return;
        UploadUi* target = w.m_ui;
        QMetaObject::invokeMethod(target, [target, refused] { target->appendLog(refused); }, Qt::QueuedConnection);
    }

    // The overall bar; wait false hands it over without waiting (see hand).
    void showProgress(bool force, bool wait = true)
    {
        if (!force && progressClock.isValid() && progressClock.elapsed() < kProgressIntervalMs)
            return;
        progressClock.restart();
        qint64 value;
        if (job.preCountBytes > 0)
            value = bytesBefore + workCount;
        else
            value = qint64(counts.posted > 0 ? counts.posted - 1 : 0) * kAdUnits +
                    (bodySize > 0 ? workCount * kAdUnits / bodySize : 0);
        value = qBound<qint64>(0, value, overallMax);
        const int percent = overallMax <= 0 ? 100 : int(std::lround(double(value) * 100.0 / double(overallMax)));
        const auto show = [value, max = overallMax, percent](UploadUi& u) { u.showProgress(value, max, percent); };
        if (wait)
            ui(show);
        else
            hand(show);
    }

    void showPhotoBar(bool visible, bool force)
    {
        if (!force && progressClock.isValid() && progressClock.elapsed() < kProgressIntervalMs)
            return;
        progressClock.restart();
        const qint64 value = qMin(photoValue, photoMax);
        ui([visible, value, max = photoMax](UploadUi& u) { u.showPhotoProgress(visible, value, max); });
    }

    void flushRows(bool force)
    {
        if (pendingRows.empty() || (!force && rowsClock.isValid() && rowsClock.elapsed() < kRowsIntervalMs))
            return;
        rowsClock.restart();
        while (!pendingRows.empty()) {
            // Taken off the list only once handed over: after a stop the
            // rest wait for postRowsAfterStop.
            const auto first = pendingRows.begin();
            const int s = first->first;
            const QList<qint64> list = first->second;
            if (!report([s, list](UploadUi& u) { u.rowsSent(s, list); }))
                break;
            pendingRows.erase(first);
        }
        boundary();
    }

    // After a stop no report is waited for, but the lists still learn of
    // the rows marked since the last report: handed over without waiting.
    void postRowsAfterStop()
    {
        if (!w.m_ui)
            return;
        UploadUi* target = w.m_ui;
        for (auto& [section, ids] : pendingRows) {
            const int s = section;
            const QList<qint64> list = ids;
            QMetaObject::invokeMethod(target, [target, s, list] { target->rowsSent(s, list); }, Qt::QueuedConnection);
        }
        pendingRows.clear();
    }

    // A log line that must reach the window even after a stop: handed over
    // without waiting once a stop is asked.
    void logEvenAfterStop(const QString& line)
    {
        if (!stopped()) {
            log(line);
            return;
        }
        if (!w.m_ui)
            return;
        UploadUi* target = w.m_ui;
        QMetaObject::invokeMethod(target, [target, line] { target->appendLog(line); }, Qt::QueuedConnection);
    }

    // A failure that stops the upload, which must reach the window even
    // after a stop: handed over without waiting once a stop is asked.
    void tell(const QString& logLine, const QString& message)
    {
        if (!stopped()) {
            log(logLine);
            ui([message](UploadUi& u) { u.showFailure(message); });
            return;
        }
        if (!w.m_ui)
            return;
        UploadUi* target = w.m_ui;
        QMetaObject::invokeMethod(target, [target, logLine, message] {
            target->appendLog(logLine);
            target->showFailure(message);
        }, Qt::QueuedConnection);
    }

    // Whether the database can take the upload's marks now, the site's
    // numbers can be kept beside it, and it has taken those of the ads an
    // earlier upload left unmarked; otherwise the window is told why, and
    // nothing is sent. The lists learn of the rows marked here either way.
    bool databaseWritable()
    {
        auto inDatabase = waiting(databaseFile());
        WriteProbe probe;
        {
            // The check's wait for another program's lock on the file is told
            // in the window's status, without waiting for the window.
            const LockWaitNoticeHere told([this](const QString& file) {
                hand([text = LockWaitText(file)](UploadUi& u) { u.showStatus(text); });
            });
            probe = OpenAndProbeDatabaseWrites(db, job.dbPath, job.busyWaitMs, stopAsked);
        }
        db.setLockWaitStop(&stopAsked);
        if (stopped())
            return false;
        // From here to the run's end no other upload of the file runs, nor
        // writes what the earlier ones left (a file that cannot take the
        // marks is refused as such below).
        if (probe.refusal == WriteRefusal::None && !takeUploadLock())
            return false;
        // The site's numbers that this run holds (neither kept nor marked
        // when the site gave them) are written first: kept, or marked.
        const bool writable = probe.refusal == WriteRefusal::None;
        HeldAcceptances::Mark mark;
        if (writable)
            mark = [this](const AcceptedAd& ad) {
                const MarkResult result = MarkAcceptedAd(db, ad);
                if (result.outcome == MarkOutcome::Marked)
                    pendingRows[ad.section].push_back(ad.id);
                return result;
            };
        QString held;
        setWaiting(recordsFile() + QStringLiteral(" or ") + databaseFile());
        const bool heldWritten = HeldAcceptances::write(job.dbPath, mark, &held);
        QString why;
        bool ready = false;
        if (!writable) {
            why = DatabaseWriteRefusalText(job.dbPath, probe);
            if (!heldWritten)
                why += QLatin1Char('\n') + held;
        } else if (!heldWritten) {
            why = held;
        } else if (takeLeftovers(&why) && accepted.canKeep(&why)) {
            AcceptedAdsFile::Applied applied;
            ready = accepted.apply(db, &why, &applied);
            for (const AcceptedAd& ad : applied.marked)
                pendingRows[ad.section].push_back(ad.id);
            if (!applied.asideText.isEmpty()) {
                logException(QStringLiteral("DbError"), applied.asideText);
                log(applied.asideText);
            }
            // An ad of a number kept for another copy of the database is
            // not sent from this one until that is settled (the log says how).
            for (const AcceptedAd& ad : applied.copies)
                heldForCopies.insert({ad.section, ad.id});
            for (const QString& line : applied.otherFilesText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                logException(QStringLiteral("FileError"), line);
                log(line);
            }
        }
        flushRows(true);
        if (ready)
            return true;
        if (stopped())
            return false;
        why += QStringLiteral("\nNothing is sent: the upload could not record which ads the site accepted.");
        logException(QStringLiteral("DbError"), why);
        ui([why](UploadUi& u) { u.refused(why); });
        return false;
    }

    // The files of records a run left unfinished beside the database: a
    // whole one's records taken (before the kept records are written), a
    // cut one removed and told in the log.
    bool takeLeftovers(QString* why)
    {
        QString told;
        const bool ok = accepted.takeLeftovers(&told, why);
        if (!told.isEmpty()) {
            logException(QStringLiteral("FileError"), told);
            log(told);
        }
        return ok;
    }

    // Writes the mark of an ad the site accepted, waiting as long as another
    // program's lock keeps it out (the window told which file it waits for)
    // or until a stop; stoppedWaiting says whether a stop ended the wait.
    // The first try waits the connection's wait for the lock; the tries
    // after it wait for nothing inside SQLite, and between them the worker
    // sleeps holding no lock, so that other programs read the file meanwhile.
    MarkResult markWaiting(const AcceptedAd& ad, bool* stoppedWaiting)
    {
        *stoppedWaiting = false;
        const auto marking = waiting(databaseFile());
        bool told = false;
        for (MarkResult result = MarkAcceptedAd(db, ad);; result = markAtOnce(ad)) {
            if (result.outcome != MarkOutcome::Failed || !result.lockFailure)
                return result;
            if (stopped()) {
                *stoppedWaiting = true;
                return result;
            }
            if (!told) {
                told = true;
                status(QStringLiteral("Waiting for the database file %1, in use by another program, to mark ad №%2 "
                                      "as sent")
                           .arg(QDir::toNativeSeparators(job.dbPath))
                           .arg(ad.id));
            }
            for (int slept = 0; slept < kMarkRetryMs && !stopped(); slept += 20)
                QThread::msleep(20);
        }
    }

    // The mark tried once, waiting for no other program's lock.
    MarkResult markAtOnce(const AcceptedAd& ad)
    {
        const auto marking = waiting(databaseFile());
        const LockWaitFor noWait(db, 0);
        return MarkAcceptedAd(db, ad);
    }

    // Takes the upload's lock of the database (UploadLock.h) for the rest of
    // the run; when another copy of the program uploads from the file, or
    // the lock cannot be taken, the window is told why (refused) and
    // nothing is sent.
    bool takeUploadLock()
    {
        uploadLock = std::make_unique<UploadLock>(job.dbPath);
        if (uploadLock->held())
            return true;
        const QString why = uploadLock->refusal();
        logException(QStringLiteral("FileError"), why);
        ui([why](UploadUi& u) { u.refused(why); });
        return false;
    }

    // [TRACE] WRITE_LOG as the settings file holds it now (as it was read
    // last, while the file is refused: see stopForSettings).
    bool errorLogOn()
    {
        const auto reading = waiting(QStringLiteral("the settings file %1").arg(QDir::toNativeSeparators(job.settingsFile)));
        return sender.errorLogOn();
    }

    // The settings file, read before each ad and each request, refused by
    // the door (no regular file, far too large): the upload stops before it
    // sends anything more, rather than going on without the settings it
    // holds (the site's addresses, the proxy). The log and a message name
    // the file and why; the upload ends with kSettingsRefusedText.
    void stopForSettings(int s, const QString& id, const QString& refusal)
    {
        const QString message = refusal
                                + QStringLiteral(" The upload is stopped before ad №%1 (%2): nothing more is sent "
                                                 "until that file can be read.")
                                      .arg(id, job.sectionTitles[s]);
        logException(QStringLiteral("FileError"), message);
        tell(message, message);
        halted = QString::fromLatin1(kSettingsRefusedText);
    }

    void execute()
    {
        writeLog = errorLogOn();
        if (const QString refusal = sender.settingsRefusal(); !refusal.isEmpty()) {
            const QString why = refusal + QStringLiteral("\nNothing is sent: the upload reads the site's addresses "
                                                         "from that file before each ad.");
            logException(QStringLiteral("FileError"), why);
            ui([why](UploadUi& u) { u.refused(why); });
            return;
        }
        if (!databaseWritable())
            return;
        // The site's links and messages first: the upload's addresses may change.
        status(QStringLiteral("Taking messages from a server..."));
        ui([](UploadUi& u) { u.takeMessages(); });
        if (!ui([](UploadUi& u) { u.lockControls(true); }) && stopped())
            return;
        status(job.connectingText);

        // Every section's selection, read whole before the first request,
        // and each of its ads as it goes (its hash and row state, whatever
        // the selection names): the two of a section in one short read of
        // the file, so that another program's save waits for one section's
        // read at most, never for the whole start.
        std::array<std::unique_ptr<Query>, kSectionCount> selections;
        auto reading = waiting(databaseFile());
        for (int s = 0; s < kSectionCount && db.isOpen(); ++s) {
            auto q = std::make_unique<Query>(db);
            try {
                const Transaction oneRead(db);   // a read: nothing to commit
                adsAsSent[s] = ReadAdsAsSent(db, s, job);
                OpenUploadSelection(*q, s, job);
                counts.toSend += q->recordCount();
                selections[s] = std::move(q);
            } catch (const DbError& e) {
                logException(QStringLiteral("DbError"), e.message());   // an unreadable selection sends nothing
            }
        }
        reading.dismiss();
        setWaiting(QString());
        overallMax = job.preCountBytes > 0 ? job.preCountBytes : qint64(counts.toSend) * kAdUnits;
        ui([sent = counts.sent, toSend = counts.toSend](UploadUi& u) { u.showCounts(sent, toSend); });

        try {
            for (int s = 0; s < kSectionCount; ++s) {
                Query* q = selections[s].get();
                if (!q)
                    continue;
                const int rows = q->recordCount();
                const UploadRowReader reader = IndexedRowOf(*q);
                for (int r = 0; r < rows && halted.isEmpty(); ++r) {
                    if (!boundary())
                        return;
                    q->setRow(r);
                    oneAd(s, *q, reader);
                    if (stopped())
                        return;
                }
            }
        } catch (const std::exception& e) {
            // An error outside an ad's own handling ends the loop; the end still runs.
            logException(QStringLiteral("std::exception"), QString::fromUtf8(e.what()));
        }
        if (stopped())
            return;
        flushRows(true);
        // Nothing to send is a completed upload, not a connection failure.
        const bool ok = w.connectionOk() || counts.posted == 0;
        const QString result = !halted.isEmpty() ? halted
                               : ok              ? QString::fromLatin1(kUploadDoneText)
                                                 : QString::fromLatin1(kCantConnectText);
        // The replies' trace is written before the end is shown: once the
        // window shows the end, nothing is left to do but to end.
        if (job.traceReplies && !stopped()) {
            const auto writing = waiting(QStringLiteral("the file %1").arg(QDir::toNativeSeparators(job.traceFile)));
            QString why;
            if (!WriteWholeFile(job.traceFile, replyLog, {}, &why))
                log(QStringLiteral("The replies' trace %1 is not written: %2.")
                        .arg(QDir::toNativeSeparators(job.traceFile), why));
        }
        ui([result](UploadUi& u) { u.finished(result); });
    }

    void oneAd(int s, const Query& q, const UploadRowReader& reader)
    {
        const QString id = q.hasField(QStringLiteral("ID")) ? q.fieldAsText(QStringLiteral("ID")) : QString();
        writeLog = errorLogOn();
        if (const QString refusal = sender.settingsRefusal(); !refusal.isEmpty()) {
            stopForSettings(s, id, refusal);
            return;
        }
        trace.clear();
        addTrace(QStringLiteral("сбор информации. ") + job.sectionTitles[s]);
        addTrace(QStringLiteral("объявление № ") + id);
        addTrace(QStringLiteral("вывод информации пользователю"));
        status(QStringLiteral("Preparea ad #%1").arg(counts.posted + 1));
        photoValue = photoMax = 0;
        showPhotoBar(false, true);
        addTrace(QStringLiteral("инициализация объекта информации в памяти"));

        AdSendHooks hooks;
        if (writeLog)
            hooks.body.trace = [this](const QString& step) { addTrace(step); };
        hooks.body.photoStart = [this, id](qint64 max) {
            setWaiting(QStringLiteral("the photos of ad №%1").arg(id));
            photoMax = max;
            showPhotoBar(true, true);
            status(QString::fromLatin1(kPhotoStatusText));
        };
        hooks.body.photoBytes = [this](qint64 n) {
            photoValue += n;
            showPhotoBar(true, false);
        };
        hooks.body.beforePhoto = [this] { return boundary(); };
        // The ad and its row state as it goes: a change made after it shows
        // when the mark is written, and another ad in its row is never
        // marked. An ad not read with the selection (none is) has its state
        // unknown: any state now counts as a change.
        AcceptedAd asSent;
        asSent.section = s;
        asSent.id = id.toLongLong();
        asSent.user = job.who.programId;
        if (const auto found = adsAsSent[s].find(asSent.id); found != adsAsSent[s].end())
            asSent = found->second;
        hooks.beforePost = [this, &asSent](const UploadBody& body, const UploadRequestSettings& now) {
            if (!stillToSend(asSent) || !beforePost(body, now))
                return false;
            setWaiting(QStringLiteral("the site, sending ad №%1").arg(asSent.id));
            return true;
        };
        // Once the body is whole, the site may answer at any moment: the
        // window hears of it without being waited for, until the reply is kept.
        hooks.post.work = [this](qint64 sent) {
            workCount = sent;
            showProgress(false, sent < bodySize);
        };
        hooks.post.workEnd = [this, s, id](bool written) {
            if (!written)
                return;   // told below, once the exchange is known to have succeeded
            // The site may hold the ad from now on, until its reply is recorded.
            setOpen({s, id, false, false, QString()});
            setWaiting(QStringLiteral("the site's reply to ad №%1").arg(id));
            w.m_awaitingReply.store(true);
            showProgress(true, false);
            hand([text = QString::fromLatin1(kWaitingText)](UploadUi& u) { u.showStatus(text); });
            if (counts.posted == counts.toSend) {
                const qint64 max = overallMax;
                hand([max](UploadUi& u) { u.showProgress(max, max, 100); });
            }
        };
        hooks.post.abortRequested = [this] { return stopped(); };

        const auto ending = qScopeGuard([this] { setWaiting(QString()); });
        const AdSendResult sent = sender.send(s, reader, SoundOptionsOf(db), hooks);
        w.m_awaitingReply.store(false);
        setWaiting(QString());
        if (!sent.settingsRefusal.isEmpty()) {
            stopForSettings(s, id, sent.settingsRefusal);
            return;
        }
        if (!sent.attempted)
            return;
        if (takeReply(s, id, asSent, sent))
            ++counts.sent;
        // A photo named by the body (not scaled, cut short, no JPEG picture) is named under the ad's result.
        for (const QString& line : sent.body.photosNotScaled)
            logEvenAfterStop(AdLogLine(id, line));
        addTrace(QStringLiteral("передача окончена"));
        ui([sent = counts.sent, toSend = counts.toSend](UploadUi& u) { u.showCounts(sent, toSend); });
        bytesBefore += workCount;
        workCount = 0;
        flushRows(false);
    }

    // Just before an ad is posted, its row read again: an ad that waited to
    // be sent when the selection read it, and no longer does (another copy
    // of the program sent it meanwhile, one of a version that takes no
    // upload lock, or it was deleted before it was ever sent), is not
    // posted, nor one whose row is gone, nor one whose row cannot be read
    // (it may have been sent: it stays waiting), nor one whose site number
    // is kept for another copy of the database; the log says why.
    bool stillToSend(const AcceptedAd& asSent)
    {
        const int s = asSent.section;
        QString why;
        const auto reading = waiting(databaseFile());
        try {
            Query row(db);
            row.open(QStringLiteral("SELECT local_value FROM %1 WHERE ID = ? and ID_USER = ?")
                         .arg(ToQString(BaseTables[s])),
                     {asSent.id, asSent.user});
            const bool waited = !asSent.sent.localValue
                                || asSent.sent.localValue->toString() == QLatin1String(rowstate::Waiting);
            if (row.isEmpty())
                why = QStringLiteral("its row is gone.");
            else if (waited && row.text(0, 0) != QLatin1String(rowstate::Waiting))
                why = QStringLiteral("it no longer waits to be sent (another copy of the program sent it meanwhile, "
                                     "or it was deleted).");
        } catch (const DbError& e) {
            why = QStringLiteral("its row could not be read: %1 It stays waiting to be sent.")
                      .arg(IsLockCode(e.code()) ? DatabaseInUseText(job.dbPath) + QLatin1Char('.') : e.message());
            logException(QStringLiteral("DbError"), QStringLiteral("Ad №%1: ").arg(asSent.id) + why);
        }
        if (why.isEmpty() && heldForCopies.count({s, asSent.id}))
            why = QStringLiteral("the site's number of this ad is kept for another copy of the database in its folder "
                                 "(told above); it goes once one of the two is out of the folder.");
        if (why.isEmpty())
            return true;
        logSectionHeading(s, false);
        log(QStringLiteral("\tAd №%1\t\t-\t Not sent: %2 ").arg(asSent.id).arg(why));
        return false;
    }

    // Between the composition and the request: the window told, the stop
    // and the pause heeded. False makes no request.
    bool beforePost(const UploadBody& body, const UploadRequestSettings& now)
    {
        for (const QString& e : body.errors)
            logException(QStringLiteral("UploadFieldError"), e);
        if (photoMax > 0)
            showPhotoBar(false, true);
        if (!boundary())
            return false;
        addTrace(QStringLiteral("передача"));
        w.setConnectionOk(true);
        addTrace(QStringLiteral("инициализация компонента передачи данных"));
        status(job.connectingText);
        ++counts.posted;
        if (now.showProxyInfo) {
            // The password is never shown: only that there is one.
            const QString text =
                QStringLiteral(" Proxy Server:    ") + now.proxy.server + QStringLiteral("\r\n Proxy Port:      ") +
                now.proxy.port + QStringLiteral("\r\n Proxy User Name: ") + now.proxy.user +
                QStringLiteral("\r\n Proxy Password:  ") +
                (now.proxy.password.isEmpty() ? QString() : QStringLiteral("********")) +
                QStringLiteral("\r\n Basic Autorification: True\r\n");
            ui([text](UploadUi& u) { u.showProxyInfo(text); });
        }
        if (stopped())
            return false;
        addTrace(QStringLiteral("инициализация объекта ответа"));
        bodySize = body.size();
        workCount = 0;
        addTrace(QStringLiteral("начало отправки объявления"));
        return true;
    }

    // What became of a reply's acceptance, settled before anything else
    // happens once the reply is read, on this thread (ReplyKeep.h).
    using Taken = ReplyKept;
    Taken keepReply(const AcceptedAd& asSent, const QByteArray& reply)
    {
        // The acceptance known to the window before anything waits (the keep
        // on a slow disk, the mark on a file in use).
        const QString id = QString::number(asSent.id);
        if (const std::optional<AcceptedAd> ad = AcceptanceOfSent(ParseReply(reply), asSent))
            setOpen({asSent.section, id, true, false, ad->siteNumber});
        const auto keeping = waiting(recordsFile());
        Taken t = KeepReply(
            reply, asSent, job.dbPath, accepted, [this](const AcceptedAd& ad) { return markAtOnce(ad); },
            [this](const AcceptedAd& ad, bool* stoppedWaiting) {
                setOpen({ad.section, QString::number(ad.id), true, true, ad.siteNumber});
                return markWaiting(ad, stoppedWaiting);
            });
        // Written in its row, or held by the program (HeldAcceptances): no
        // longer open. Kept beside the database unmarked, it stays open.
        const bool inRow = t.mark.outcome == MarkOutcome::Marked || t.mark.outcome == MarkOutcome::Gone;
        if (t.ad && (inRow || !t.kept))
            settled(asSent.section, id);
        if (!t.removeError.isEmpty())
            logException(QStringLiteral("FileError"), t.removeError);
        return t;
    }

    // Handles the outcome of the request of the ad with this row id; true
    // when the ad counts as sent.
    bool takeReply(int s, const QString& id, const AcceptedAd& asSent, const AdSendResult& sent)
    {
        const PostResult& posted = sent.posted;
        const UploadRequestSettings& now = sent.settings;
        // Only an exchange that succeeded has a reply: an HTTP error status
        // is a failure although its reply was read.
        Taken t = keepReply(asSent, posted.ok ? posted.reply : QByteArray());
        // No acceptance: the ad waits to be sent, and is open only while the
        // site may hold it (its reply given up).
        if (!t.ad && !posted.replyGivenUp)
            settled(s, id);
        if (posted.ok) {
            status(QStringLiteral("Sending ad #%1 completed.").arg(counts.posted));
            addTrace(QStringLiteral("окончание отправки объявления"));
        } else {
            if (posted.replyGivenUp) {
                // The site has the whole body and may have taken the ad;
                // nothing says so in its row, so the ad waits to be sent.
                const QString what = QStringLiteral("No reply within %1 s of the stop: the site may already hold "
                                                    "this ad, which stays waiting to be sent.")
                                         .arg(kStopReplyWaitSeconds);
                logException(QStringLiteral("ReplyError"), QStringLiteral("Ad №%1: ").arg(id) + what);
                w.m_givenUp.append({s, id});
                logSectionHeading(s, true);
                logEvenAfterStop(AdLogLine(id, what));
            }
            if (posted.aborted || stopped())
                return false;
            const QString error = posted.errorText;
            w.setConnectionOk(false);
            ui([](UploadUi& u) { u.showMainWindow(); });
            ui([error](UploadUi& u) { u.showErrorText(error); });
            // The answer is taken only from a question that ended before any
            // stop: a stop (the window's own, at a yes) makes the answer moot.
            const QString question = QString::fromLatin1(kCantConnectText) + QStringLiteral("\n\rCancel uploading?");
            const std::optional<bool> abort = ask([question](UploadUi& u) { return u.askAbort(question); });
            if (abort.value_or(false)) {
                w.requestStop();
                return false;
            }
            if (!boundary())
                return false;
        }
        addTrace(QStringLiteral("начало обработки запроса от сервера"));
        AppendReplyLog(replyLog, posted.ok ? posted.reply : QByteArray());
        const ServerReply& parsed = t.parsed;
        const RServerAns& a = parsed.answer;
        const QString& markError = t.mark.error;
        const bool kept = t.kept;
        const int changed = !t.ad                                        ? 0
                            : t.mark.outcome == MarkOutcome::Failed      ? -1
                            : t.mark.outcome == MarkOutcome::Marked      ? 1
                                                                         : 0;
        const bool marked = !a.Error && parsed.malformed.isEmpty() && changed == 1;
        addTrace(QStringLiteral("окончание обработки запроса от сервера"));

        addTrace(QStringLiteral("определение текущего раздела"));
        logSectionHeading(s, true);
        addTrace(QStringLiteral("вывод информации о результате передачи объявления"));
        if (t.ad && !kept) {
            // The site holds the ad, but its number could not be kept: the
            // upload stops before anything else is sent.
            const QString number = SiteNumberText(parsed.siteNumber);
            const QString line = AdLine(a.Id, "Accepted by the site") + number +
                                 QStringLiteral(", but its number could not be kept: ") + t.keepError;
            const QString after =
                changed == 1 ? QStringLiteral("The ad is marked as sent with it.")
                : t.mark.outcome == MarkOutcome::Gone
                    ? QStringLiteral("The database could not mark it either: its row is gone.")
                    : QStringLiteral("The database could not mark it either (%1): the program holds the number and "
                                     "writes it before any later upload sends anything. Should the program end "
                                     "before, the ad, still marked as waiting, would be sent again with the next "
                                     "upload; check it on the site first.")
                          .arg(changed < 0 ? markError : QStringLiteral("its row holds another ad's hash"));
            const QString message = QStringLiteral("The site accepted ad №%1 (%2) %3, but its number could not be "
                                                   "kept. %4\n%5\nThe upload is stopped: nothing more is sent until "
                                                   "that file can be written.")
                                        .arg(a.Id)
                                        .arg(job.sectionTitles[s], number, t.keepError, after);
            logException(QStringLiteral("FileError"), message);
            tell(line, message);
            if (changed == 1)
                pendingRows[s].push_back(a.Id);
            halted = QString::fromLatin1(kKeepFailedText);
            // Marked, the ad counts as sent: the site and its row hold it.
            return changed == 1;
        }
        if (t.stoppedWaiting && kept) {
            // The site's number waits beside the database for the file.
            const QString line = AdLine(a.Id, "Accepted by the site") + SiteNumberText(parsed.siteNumber) +
                                 QStringLiteral(", not yet marked as sent: ") + markError +
                                 QStringLiteral(" It is marked at the next start or upload, before anything is sent. ") +
                                 KeptBesideWords(job.dbPath);
            logException(QStringLiteral("DbError"), line);
            logEvenAfterStop(line);
            w.m_unmarked.append({s, QString::number(a.Id), parsed.siteNumber});
            return false;
        }
        if (changed < 0) {
            // The site holds the ad, but its row does not say so: sent
            // again, it would be there twice. Nothing more is sent.
            const QString number = SiteNumberText(parsed.siteNumber);
            const QString line = AdLine(a.Id, "Accepted by the site") + number +
                                 QStringLiteral(", but not marked as sent: ") + markError;
            const QString after =
                kept ? QStringLiteral("The upload is stopped. ") + KeptBesideWords(job.dbPath)
                     : QStringLiteral("The upload is stopped. The ad is still marked as waiting and would be sent "
                                      "again with the next upload.");
            const QString message = QStringLiteral("The site accepted ad №%1 (%2) %3, but the database could not mark "
                                                   "it as sent: %4\n%5")
                                        .arg(a.Id)
                                        .arg(job.sectionTitles[s], number, markError, after);
            logException(QStringLiteral("DbError"), message);
            tell(line, message);
            halted = QString::fromLatin1(kMarkFailedText);
            return false;
        }
        if (marked) {
            log(AdLine(a.Id, "Sent."));
            if (a.HasMessage) {
                log(QStringLiteral("[Message from server]"));
                log(QStringLiteral("\t") + a.Message);
            }
            pendingRows[s].push_back(a.Id);
        } else if (!a.Error && !parsed.malformed.isEmpty()) {
            // The site took the ad, but its reply cannot be stored: the ad
            // waits for the next upload.
            const QString what = QStringLiteral("Accepted by the site, but its reply could not be used: %1. The ad "
                                                "stays waiting to be sent.")
                                     .arg(parsed.malformed);
            logException(QStringLiteral("ReplyError"), QStringLiteral("Ad №%1: ").arg(a.Id) + what);
            log(AdLogLine(QString::number(a.Id), what));
        } else if (!a.Error && !t.ad) {
            // The reply names another ad (or more than one): the ad sent is
            // not marked, though the site may hold it.
            const QString what = QStringLiteral("Not sent: the site's reply does not name this ad (it reads \"%1\"). "
                                                "The site may hold the ad all the same; it stays waiting to be sent, "
                                                "so check on the site before the next upload.")
                                     .arg(ReplyQuote(posted.reply));
            logException(QStringLiteral("ReplyError"), QStringLiteral("Ad №%1: ").arg(id) + what);
            log(AdLogLine(id, what));
        } else if (!a.Error) {
            // Accepted, but no row of ours took the mark: it waits for the next upload.
            log(AdLine(a.Id, "Not sent."));
        } else if (a.Id > 0) {
            QString line = AdLine(a.Id, "Connection error.");
            if (!a.ErrorText.isEmpty())
                line += a.ErrorText;
            log(line);
        } else {
            log(a.ErrorText);
        }
        addTrace(QStringLiteral("освобождение объекта ответа"));
        addTrace(QStringLiteral("объект ответа от сервера освобожден"));

        if (!now.otherSite.isEmpty() && !stopped()) {
            addTrace(QStringLiteral("попытка отправки на сторонний сайт"));
            bool otherOk = false;
            if (posted.ok) {
                UploadPoster other(now.proxy, job.timeoutSeconds);
                PostCallbacks stop;
                stop.abortRequested = [this] { return stopped(); };
                otherOk = other.post(now.otherSite, sent.body.bytes, stop).ok;
            }
            log(QStringLiteral("\tAd №%1\t\t-\t %2 [%3] ")
                    .arg(a.Id)
                    .arg(otherOk ? QStringLiteral("Sent.") : QStringLiteral("Not sent."), now.otherSite));
            addTrace(QStringLiteral("завершение отправки на сторонний сайт"));
        }
        addTrace(QStringLiteral("освобождение объекта передачи данных"));
        addTrace(QStringLiteral("объект передачи данных освобожден"));
        return marked;
    }
};

UploadWorker::UploadWorker(UploadJob job, UploadUi* ui, QObject* parent)
    : QThread(parent), m_job(std::move(job)), m_ui(ui)
{
}

UploadWorker::~UploadWorker()
{
    if (isRunning())
        stopAndWait();
}

void UploadWorker::stopAndWait()
{
    // Once stopped the worker waits for no report of this thread, so no
    // event needs serving meanwhile: none of the window's handlers runs
    // again while it is waited for.
    requestStop();
    wait();
}

QString UploadWorker::waitingFor() const
{
    const std::lock_guard lock(m_openMutex);
    return m_waitingFor;
}

QList<UploadWorker::OpenAd> UploadWorker::openAds() const
{
    const std::lock_guard lock(m_openMutex);
    return m_openAds;
}

void UploadWorker::run()
{
    {
        Run r(*this);
        try {
            r.execute();
        } catch (const std::exception& e) {
            r.logException(QStringLiteral("std::exception"), QString::fromUtf8(e.what()));
        } catch (...) {
            r.logException(QStringLiteral("unknown"), QStringLiteral("unknown error"));
        }
        if (stopRequested())
            r.postRowsAfterStop();
        // The run's connection closes, and the upload's lock goes.
        r.setWaiting(r.databaseFile());
    }
    const std::lock_guard lock(m_openMutex);
    m_waitingFor.clear();
}

} // namespace kt
