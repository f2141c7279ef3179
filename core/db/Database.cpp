#include "core/db/Database.h"

#include "core/db/DatabaseDamage.h"
#include "core/db/NumberText.h"
#include "core/db/RowReader.h"
#include "core/db/SqliteFileDoor.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

namespace kt {
namespace {


QString ColumnText(sqlite3_stmt* stmt, int col, CellType* type)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        *type = CellType::Null;
        return QString();
    case SQLITE_INTEGER:
        *type = CellType::Integer;
        return QString::number(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        *type = CellType::Real;
        return RealToText(sqlite3_column_double(stmt, col));
    case SQLITE_BLOB: {
        *type = CellType::Blob;
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        return DecodeStoredText(p, sqlite3_column_bytes(stmt, col));
    }
    default: {
        *type = CellType::Text;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return DecodeStoredText(p, sqlite3_column_bytes(stmt, col));
    }
    }
}

struct Stmt {
    sqlite3_stmt* p = nullptr;
    ~Stmt() { sqlite3_finalize(p); }
};

std::atomic<int> g_busyTimeoutMs{5000};
std::atomic<quint64> g_lockWaitsRunOut{0};

// The notice of a wait (SetLockWaitNotice), set from the window thread and
// called from whichever thread waits: a copy is taken under the mutex.
std::mutex g_noticeMutex;
std::shared_ptr<const LockWaitNotice> g_notice;
thread_local bool t_telling = false;
// The notice of this thread's waits, when it has one of its own (LockWaitNoticeHere).
thread_local const LockWaitNotice* t_threadNotice = nullptr;

// One wait under way (SQLite's count from 0): slept so far, and whether
// the user was told of it.
struct WaitTold {
    int sleptMs = 0;
    bool told = false;
};
// The wait under way of a reader that shares a connection's wait: a
// reader runs on one thread, one statement at a time.
thread_local WaitTold t_readerWait;

// Whether a statement needs the file's write lock: it changes the file, or
// it opens a write transaction or commits one.
bool TakesWriteLock(sqlite3_stmt* stmt)
{
    if (!sqlite3_stmt_readonly(stmt))
        return true;
    const QByteArray sql = QByteArray(sqlite3_sql(stmt)).trimmed().toLower().simplified();
    return sql.startsWith("begin immediate") || sql.startsWith("begin exclusive") || sql.startsWith("commit")
           || sql.startsWith("end");
}

// A file in WAL mode keeps its writers apart by a lock in its shared-memory
// file ("-shm"): SQLite's WAL write lock, byte 120 of that file (its locks
// start there, the write lock first), held by the writer for its whole
// transaction. Whether a connection of this process or of another holds it
// is asked of the system without taking a lock (F_OFD_GETLK answers for
// this process's locks too). The question goes through the descriptor
// SQLite itself holds for that file: this process never opens or closes it
// on its own, since closing any descriptor of a file drops every lock the
// process holds on it. `own`, the asking connection, maps the file (and so
// keeps SQLite's descriptor open) by one read; a read in WAL mode takes no
// lock that a writer waits for. True when the lock is free, or when the
// question cannot be asked (then each statement that meets the lock waits
// for it, as without the question).
constexpr off_t kWalWriteLockByte = 120;

// A descriptor this process holds for the file `file` names (its device and
// inode), found among the process's open descriptors; -1 when none.
int DescriptorOf(const struct stat& file)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(dir)) {
        bool number = false;
        const int fd = QByteArray(entry->d_name).toInt(&number);
        struct stat st {};
        if (number && fd != ::dirfd(dir) && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev
            && st.st_ino == file.st_ino) {
            found = fd;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Whether another descriptor's lock covers the range of fd from start, len
// bytes long, asked without taking a lock. True when none does, or when the
// question cannot be asked.
bool NoLockOn(int fd, off_t start, off_t len)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = len;
#ifdef F_OFD_GETLK
    const int asked = ::fcntl(fd, F_OFD_GETLK, &lock);
#else
    const int asked = ::fcntl(fd, F_GETLK, &lock);
#endif
    return asked != 0 || lock.l_type == F_UNLCK;
}

bool WalWriteLockFree(sqlite3* own, const QByteArray& file)
{
    struct stat shm {};
    if (::stat((file + "-shm").constData(), &shm) != 0)
        return true;
    int fd = DescriptorOf(shm);
    if (fd < 0) {
        if (sqlite3_exec(own, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;   // the file could not be read now: asked again at the next look
        fd = DescriptorOf(shm);
        if (fd < 0)
            return true;
    }
    return NoLockOn(fd, kWalWriteLockByte, 1);
}

// In rollback-journal mode every reader holds a read lock on SQLite's
// shared range of the file (SHARED_FIRST, the 510 bytes two past the pending
// byte), and a commit needs that range to itself: while a reader holds it,
// no commit can be written. Whether a connection of this process or of
// another holds it is asked as for the WAL write lock above, through a
// descriptor SQLite holds for the file (own keeps one open), without taking
// a lock. True when no lock is held there, or when the question cannot be
// asked.
constexpr off_t kSharedFirstByte = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

bool NoReaderOfFile(const QByteArray& file)
{
    struct stat db {};
    if (::stat(file.constData(), &db) != 0)
        return true;
    const int fd = DescriptorOf(db);
    return fd < 0 || NoLockOn(fd, kSharedFirstByte, kSharedSize);
}

} // namespace

// A connection's wait for another connection's lock: SQLite's own schedule
// of sleeps (short ones first) up to the busy timeout. Once a wait has run
// out, the statements after it that meet the lock do not wait again: a user
// action that runs several statements while another program holds the file
// fails at its first, not after one whole wait per statement. A read that
// ran out means the file is held whole (nothing may read, nor write); a
// write that ran out, that it is held for writing (reads go on).
//
// That given-up state ends as soon as the file is free again: a statement
// that completes shows the file can be read again; a write transaction that
// is under way or commits, that it can be written again (but for a commit
// given up while this connection held its write transaction: another
// program's read kept it out, and a write transaction says nothing of
// that); and meanwhile a
// watcher looks at the file every kWatchIntervalMs, so that a statement
// meeting a new lock long after the first one ended waits for it again,
// although the connection ran nothing in between. The watcher asks the file
// whether any connection, of this process or another, holds its write lock
// (SQLite's reserved lock, which a connection that holds the file whole
// holds too), or, for a file in WAL mode, which keeps its writers apart by
// a lock of its own, whether any connection holds that lock
// (WalWriteLockFree); where only a write was given up in rollback-journal
// mode, whether any connection reads the file (NoReaderOfFile), since a
// reader keeps every commit out there. Asking takes no lock, so the watcher never makes the
// other program wait, nor fail when it runs without a busy wait.
// The watcher runs on a thread of its own, made at the first wait that runs
// out, asleep while nothing is given up, and ended when the connection
// closes and the readers that share its wait (WaitForLocksAs) have let it go.
struct LockWait {
    sqlite3* db = nullptr;
    std::atomic<int> timeoutMs{5000};
    // The wait of the readers that share this one (WaitForLocksAs): the
    // connection's lasting wait (Database::setLockWaitMs), never a momentary
    // one of its own statements (LockWaitFor, the write probe's), which is
    // its thread's choice for its own write.
    std::atomic<int> readersTimeoutMs{5000};
    std::atomic<bool> readGivenUp{false};
    std::atomic<bool> writeGivenUp{false};
    // The write given up was a commit's (this connection held its write
    // transaction): in rollback-journal mode another program's read kept it
    // out, and only a file without readers ends that.
    std::atomic<bool> commitGivenUp{false};
    const std::function<bool()>* stop = nullptr;   // ends a wait early (the write probe's)
    QByteArray file;                                // the database file, for the watcher
    QString path;                                   // the file as it was opened, for the user
    // One wait for a piece of work of many statements (Database::setOneLockWait).
    std::atomic<bool> oneWait{false};
    std::atomic<int> oneWaitSpentMs{0};   // slept so far in it
    std::atomic<bool> oneWaitOver{false};  // it ran out: locks met fail at once
    // The wait under way of the connection's own statements (SetLockWaitNotice).
    WaitTold waitTold;

    static constexpr int kWatchIntervalMs = 50;

    ~LockWait() { endWatch(); }

    bool givenUp() const { return readGivenUp.load() || writeGivenUp.load(); }

    // Whether the statement running now (the one that met the lock) writes.
    bool writing() const
    {
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            if (sqlite3_stmt_busy(s) && TakesWriteLock(s))
                return true;
        return false;
    }
    void done()
    {
        readGivenUp.store(false);
        if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE && !commitGivenUp.load())
            writeGivenUp.store(false);
    }

    // A wait ran out: from now on the statements that meet the lock (reads
    // too when read is set) fail at once, until the file is free again.
    // False when that was given up already: connections that share this
    // wait (Database::lockWaitShare) may run out at one moment, and that is
    // one wait.
    bool giveUp(bool read)
    {
        std::lock_guard lock(m_mutex);
        const bool already = read ? readGivenUp.load() : writeGivenUp.load();
        if (!read && sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE)
            commitGivenUp.store(true);
        writeGivenUp.store(true);
        if (read)
            readGivenUp.store(true);
        ++m_giveUps;
        if (!m_watcher.joinable() && !file.isEmpty()) {
            try {
                m_watcher = std::thread([this] { watch(); });
            } catch (...) {
                // No thread: the state ends only when a statement completes.
            }
        }
        m_wake.notify_all();
        return !already;
    }

private:
    // The watcher: while something is given up, asks the file every
    // kWatchIntervalMs whether it is free, through a connection of its own.
    void watch()
    {
        sqlite3* own = nullptr;
        std::unique_lock lock(m_mutex);
        while (!m_closing) {
            if (!givenUp()) {
                if (own) {
                    lock.unlock();
                    sqlite3_close(own);
                    own = nullptr;
                    lock.lock();
                    continue;
                }
                m_wake.wait(lock, [this] { return m_closing || givenUp(); });
                continue;
            }
            const quint64 giveUps = m_giveUps;
            // A commit given up (another program's read kept it out) ends
            // only once a commit could be had.
            const bool forCommit = commitGivenUp.load() && !readGivenUp.load();
            lock.unlock();
            const bool free = FileFree(file, &own, forCommit);
            lock.lock();
            // A wait that ran out after the file was seen free was given up
            // on a new lock: that one stands.
            if (free && giveUps == m_giveUps) {
                readGivenUp.store(false);
                writeGivenUp.store(false);
                commitGivenUp.store(false);
                continue;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(kWatchIntervalMs), [this] { return m_closing; });
        }
        lock.unlock();
        sqlite3_close(own);
    }

    void endWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
    }

    // Whether no connection holds the file's reserved lock (or a stronger
    // one), asked through own, which is opened on first use. A file that
    // cannot be asked counts as held.
    static bool FileFree(const QByteArray& file, sqlite3** own, bool forCommit)
    {
        if (!*own && sqlite3_open_v2(file.constData(), own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                         != SQLITE_OK) {
            sqlite3_close(*own);
            *own = nullptr;
            return false;
        }
        sqlite3_file* handle = nullptr;
        if (sqlite3_file_control(*own, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle
            || !handle->pMethods)
            return false;
        int held = 1;
        if (handle->pMethods->xCheckReservedLock(handle, &held) != SQLITE_OK || held != 0)
            return false;
        // The file's header says WAL mode (its read and write versions 2).
        unsigned char header[20] = {};
        if (handle->pMethods->xRead(handle, header, sizeof header, 0) != SQLITE_OK)
            return true;
        if (header[18] == 2)
            return WalWriteLockFree(*own, file);
        return !forCommit || NoReaderOfFile(file);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_watcher;
    quint64 m_giveUps = 0;   // waits that ran out, counted under m_mutex
    bool m_closing = false;
};

namespace {

// One step of a wait that has not been given up: sleeps and returns 1, or
// gives the wait up once the time has run out and returns 0. A reader that
// shares the wait waits the connection's lasting time on a schedule of its
// own: neither a momentary wait of the connection's own statements nor its
// piece of work's one wait is the reader's, whose read may meet no more
// than that connection's own commit under way.
int WaitStep(LockWait& wait, int count, bool writing, bool sharingReader = false, int* slept = nullptr)
{
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int kSteps = static_cast<int>(std::size(kDelays));
    int delay = 0;
    int waited = 0;
    if (count < kSteps) {
        delay = kDelays[count];
        waited = kTotals[count];
    } else {
        delay = kDelays[kSteps - 1];
        waited = kTotals[kSteps - 1] + delay * (count - (kSteps - 1));
    }
    const int timeout = sharingReader ? wait.readersTimeoutMs.load() : wait.timeoutMs.load();
    // Within one wait, what every wait before slept counts.
    const bool one = !sharingReader && wait.oneWait.load();
    if (one)
        waited = wait.oneWaitSpentMs.load();
    if (waited + delay > timeout) {
        delay = timeout - waited;
        if (delay <= 0) {
            if (one)
                wait.oneWaitOver.store(true);
            if (wait.giveUp(!writing))
                ++g_lockWaitsRunOut;
            return 0;
        }
    }
    sqlite3_sleep(delay);
    if (one)
        wait.oneWaitSpentMs.fetch_add(delay);
    if (slept)
        *slept = delay;
    return 1;
}

// The user told of a wait that has lasted long enough, once a wait: by the
// thread's own notice when it has one, else by the program's.
void TellOfTheWait(WaitTold& wait, const QString& path, int count, int slept)
{
    if (count == 0)
        wait = WaitTold();
    wait.sleptMs += slept;
    if (wait.told || wait.sleptMs < kLockWaitNoticeAfterMs || t_telling)
        return;
    wait.told = true;
    std::shared_ptr<const LockWaitNotice> notice;
    if (!t_threadNotice) {
        std::lock_guard lock(g_noticeMutex);
        notice = g_notice;
    }
    const LockWaitNotice* tell = t_threadNotice ? t_threadNotice : notice.get();
    if (!tell || !*tell)
        return;
    t_telling = true;
    try {
        (*tell)(path);
    } catch (...) {
        // What the user is shown never ends the statement's wait.
    }
    t_telling = false;
}

int WaitForLock(void* data, int count)
{
    auto* wait = static_cast<LockWait*>(data);
    if (wait->oneWait.load() && wait->oneWaitOver.load())
        return 0;
    const bool writing = wait->writing();
    if (wait->readGivenUp.load() || (writing && wait->writeGivenUp.load()))
        return 0;
    if (wait->stop && *wait->stop && (*wait->stop)())
        return 0;
    int slept = 0;
    const int rc = WaitStep(*wait, count, writing, false, &slept);
    if (rc)
        TellOfTheWait(wait->waitTold, wait->path, count, slept);
    return rc;
}

// The wait of a reader that shares another connection's (WaitForLocksAs):
// it only reads, on a thread of its own, and never asks that connection's
// stop, which belongs to its thread. It is told as that connection's are,
// naming the file as that connection opened it.
int WaitForLockAsReader(void* data, int count)
{
    auto* wait = static_cast<LockWait*>(data);
    if (wait->readGivenUp.load())
        return 0;
    int slept = 0;
    const int rc = WaitStep(*wait, count, false, true, &slept);
    if (rc)
        TellOfTheWait(t_readerWait, wait->path, count, slept);
    return rc;
}

// Called by SQLite as a write transaction commits: the write lock was had.
int WriteCommitted(void* data)
{
    auto* wait = static_cast<LockWait*>(data);
    wait->readGivenUp.store(false);
    wait->writeGivenUp.store(false);
    wait->commitGivenUp.store(false);
    return 0;
}

} // namespace

bool IsLockCode(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString DatabaseInUseText(const QString& path)
{
    return QStringLiteral("The database file %1 is in use by another program").arg(QDir::toNativeSeparators(path));
}

QString LockFailureNote(const std::exception& e, const QString& path)
{
    const auto* error = dynamic_cast<const DbError*>(&e);
    if (!error || !IsLockCode(error->code()))
        return QString();
    return QStringLiteral("\n\n") + DatabaseInUseText(path) + QLatin1Char('.');
}

DbError NoSuchTableError(const QString& table)
{
    return DbError(QStringLiteral("no such table: ") + table, SQLITE_ERROR);
}

QString MissingTableOf(const std::exception& e)
{
    const auto* error = dynamic_cast<const DbError*>(&e);
    if (!error || (error->code() & 0xff) != SQLITE_ERROR)
        return QString();
    const QString words = QStringLiteral("no such table: ");
    const QString message = error->message();
    const qsizetype at = message.indexOf(words);
    if (at < 0)
        return QString();
    QString table = message.mid(at + words.size()).trimmed();
    // SQLite names the schema when the statement did: the program's is "main".
    if (table.startsWith(QLatin1String("main.")))
        table.remove(0, 5);
    return table;
}

void SetLockWaitNotice(LockWaitNotice notice)
{
    auto shared = notice ? std::make_shared<const LockWaitNotice>(std::move(notice)) : nullptr;
    std::lock_guard lock(g_noticeMutex);
    g_notice = std::move(shared);
}

QString LockWaitText(const QString& path)
{
    return DatabaseInUseText(path) + QStringLiteral(": waiting for it");
}

LockWaitNoticeHere::LockWaitNoticeHere(LockWaitNotice notice)
    : m_notice(std::move(notice))
    , m_before(t_threadNotice)
{
    t_threadNotice = &m_notice;
}

LockWaitNoticeHere::~LockWaitNoticeHere()
{
    t_threadNotice = m_before;
}

void SetBusyTimeoutMs(int ms)
{
    g_busyTimeoutMs.store(ms);
}

int BusyTimeoutMs()
{
    return g_busyTimeoutMs.load();
}

quint64 LockWaitsRunOut()
{
    return g_lockWaitsRunOut.load();
}

DbError::DbError(const QString& message, int code, bool fileRefused)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_fileRefused(fileRefused)
{
}

QString SqliteFailureWords(sqlite3* db, int rc, bool* fileRefused)
{
    // The file system's refusals fail the call as a file that cannot be
    // opened or an input/output error, which SQLite tells without the file.
    const int primary = rc & 0xff;
    const QString refusal = TakeSqliteFileRefusal();
    const bool refused = !refusal.isEmpty() && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR);
    if (fileRefused)
        *fileRefused = refused;
    if (refused)
        return refusal;
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

void ThrowSqliteError(sqlite3* db, int rc, const QString& context)
{
    bool refused = false;
    QString msg = SqliteFailureWords(db, rc, &refused);
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    // A damaged file is told once and written no more (after the message is
    // read: the switch runs a statement of its own).
    NoteSqliteFailure(db, rc);
    throw DbError(msg, rc, refused);
}

void BindParams(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (static_cast<int>(params.size()) != expected)
        throw DbError(QStringLiteral("%1 values given for %2 parameters").arg(params.size()).arg(expected),
                      SQLITE_RANGE);
    for (int i = 0; i < expected; ++i) {
        const SqlValue& v = params[static_cast<size_t>(i)];
        int rc;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, i + 1, static_cast<sqlite3_int64>(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, i + 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (v.isNull() && v.typeId() != QMetaType::QString) {
                rc = sqlite3_bind_null(stmt, i + 1);
                break;
            }
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            ThrowSqliteError(db, rc);
    }
}

// --- Database -------------------------------------------------------------

Database::Database() = default;

Database::~Database()
{
    close();
}

void Database::open(const QString& path, OpenMode mode)
{
    close();
    if (mode == OpenMode::MustExist && !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("The database file does not exist: %1").arg(path), SQLITE_CANTOPEN);
    // SQLite's own files beside the database are taken only as regular
    // files by the program's file system under it (SqliteFileDoor.h), at
    // the first read below and at every statement after.
    ForgetSqliteFileRefusal();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX
                      | (mode == OpenMode::CreateIfMissing ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        bool refused = false;
        const QString msg = SqliteFailureWords(db, rc, &refused);
        sqlite3_close(db);
        throw DbError(msg, rc, refused);
    }
    // The constant SQL texts write text values in double quotes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    sqlite3_extended_result_codes(db, 1);
    auto lockWait = std::make_shared<LockWait>();
    lockWait->timeoutMs.store(BusyTimeoutMs());
    lockWait->readersTimeoutMs.store(BusyTimeoutMs());
    lockWait->stop = m_lockWaitStop;
    lockWait->db = db;
    lockWait->path = path;
    if (const char* file = sqlite3_db_filename(db, "main"))
        lockWait->file = QByteArray(file);
    sqlite3_busy_handler(db, &WaitForLock, lockWait.get());
    sqlite3_commit_hook(db, &WriteCommitted, lockWait.get());
    // A file that is no database is refused here rather than at first use;
    // the caller tells why, so the file is not marked damaged for the run.
    const int probe = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (probe != SQLITE_OK) {
        bool refused = false;
        const QString msg = SqliteFailureWords(db, probe, &refused);
        sqlite3_close(db);
        throw DbError(msg, probe, refused);
    }
    m_db = db;
    m_owned = true;
    m_path = path;
    m_damageSeen = 0;
    m_lockWait = std::move(lockWait);
}

void Database::adopt(sqlite3* handle)
{
    close();
    m_db = handle;
    m_owned = false;
    m_damageSeen = 0;
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    m_path = file ? QString::fromUtf8(file) : QString();
}

void Database::close()
{
    if (m_db && m_owned) {
        // A handle that close_v2 keeps for an unfinished statement no longer
        // calls the handlers, whose state goes now.
        sqlite3_busy_handler(m_db, nullptr, nullptr);
        sqlite3_commit_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
    m_lockWait.reset();
    m_db = nullptr;
    m_owned = false;
    m_path.clear();
}

void Database::refuseWritesIfDamaged()
{
    RefuseWritesIfDamaged(m_db, m_damageSeen);
}

void Database::setLockWaitMs(int ms)
{
    if (m_lockWait) {
        m_lockWait->timeoutMs.store(ms);
        m_lockWait->readersTimeoutMs.store(ms);
    }
}

void Database::setOwnLockWaitMs(int ms)
{
    if (m_lockWait)
        m_lockWait->timeoutMs.store(ms);
}

int Database::lockWaitMs() const
{
    return m_lockWait ? m_lockWait->timeoutMs.load() : BusyTimeoutMs();
}

void Database::setLockWaitStop(const std::function<bool()>* stop)
{
    m_lockWaitStop = stop;
    if (m_lockWait)
        m_lockWait->stop = stop;
}

void Database::setOneLockWait(bool on)
{
    if (!m_lockWait)
        return;
    m_lockWait->oneWaitSpentMs.store(0);
    m_lockWait->oneWaitOver.store(false);
    m_lockWait->oneWait.store(on);
}

void Database::noteStatementDone()
{
    if (m_lockWait)
        m_lockWait->done();
}

bool Database::lockWaitGivenUp() const
{
    return m_lockWait && m_lockWait->givenUp();
}

bool Database::oneLockWaitRunOut() const
{
    return m_lockWait && m_lockWait->oneWait.load() && m_lockWait->oneWaitOver.load();
}

LockWaitShare Database::lockWaitShare() const
{
    return m_lockWait;
}

void WaitForLocksAs(sqlite3* reader, const LockWaitShare& share)
{
    if (share)
        sqlite3_busy_handler(reader, &WaitForLockAsReader, share.get());
    else
        sqlite3_busy_timeout(reader, BusyTimeoutMs());
}

void Database::exec(const QString& sql, const SqlParams& params)
{
    if (!m_db)
        throw DbError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    refuseWritesIfDamaged();
    ForgetSqliteFileRefusal();
    const QByteArray text = sql.toUtf8();
    const char* tail = text.constData();
    const char* end = tail + text.size();
    bool first = true;
    while (tail < end) {
        Stmt s;
        const char* next = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &s.p, &next);
        if (rc != SQLITE_OK)
            ThrowSqliteError(m_db, rc);
        tail = next;
        if (!s.p)
            continue;   // blank or comment
        BindParams(m_db, s.p, first ? params : SqlParams{});
        first = false;
        int step;
        while ((step = sqlite3_step(s.p)) == SQLITE_ROW) {
        }
        if (step != SQLITE_DONE)
            ThrowSqliteError(m_db, step);
        noteStatementDone();
    }
}

QString Database::scalar(const QString& sql, const SqlParams& params)
{
    Query q(*this);
    q.open(sql, params);
    if (q.recordCount() == 0 || q.fieldCount() == 0)
        return QString();
    return q.text(0);
}

Database::WriteAccess Database::probeWriteAccess(int waitMs, const std::function<bool()>& stop, QString* detail,
                                                 ProbeDepth depth)
{
    if (!m_db)
        throw DbError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return WriteAccess::ReadOnly;
    if (inTransaction())
        return WriteAccess::Writable;
    // Taking the write lock, writing one page and rolling back changes
    // nothing. The page makes SQLite open its journal, which a folder that
    // cannot be written refuses. The probe waits for the lock as long as it
    // is told (or until stop), whatever the waits before it found; what it
    // finds stands for the writes after it.
    int rc = SQLITE_OK;
    QString why;            // SQLite's words for the step that failed
    bool readers = false;   // only readers kept the exclusive lock out
    const bool toCommit = depth == ProbeDepth::ToCommit;
    const auto probe = [this, &rc, &why, &readers, toCommit] {
        ForgetSqliteFileRefusal();
        rc = sqlite3_exec(m_db, toCommit ? "begin exclusive transaction" : "begin immediate transaction", nullptr,
                          nullptr, nullptr);
        if (rc != SQLITE_OK) {
            why = SqliteFailureWords(m_db, rc);
            // Who held it: a writer keeps the write lock out too, readers
            // do not. The wait has run out (or was stopped), so this asks
            // without waiting again.
            if (toCommit && IsLockCode(rc)
                && sqlite3_exec(m_db, "begin immediate transaction", nullptr, nullptr, nullptr) == SQLITE_OK) {
                readers = true;
                sqlite3_exec(m_db, "rollback transaction", nullptr, nullptr, nullptr);
            }
            return;
        }
        rc = sqlite3_exec(m_db, "create table kt_write_probe (x)", nullptr, nullptr, nullptr);
        bool refused = false;
        if (rc != SQLITE_OK)
            why = SqliteFailureWords(m_db, rc, &refused);
        if ((rc & 0xff) == SQLITE_CANTOPEN && !refused)
            why = QStringLiteral("no journal can be made in the folder that holds it (%1)").arg(why);
        sqlite3_exec(m_db, "rollback transaction", nullptr, nullptr, nullptr);
    };
    if (m_lockWait) {
        const int timeout = m_lockWait->timeoutMs.exchange(waitMs);
        const bool readGivenUp = m_lockWait->readGivenUp.exchange(false);
        m_lockWait->writeGivenUp.store(false);
        m_lockWait->stop = &stop;
        probe();
        m_lockWait->stop = m_lockWaitStop;
        m_lockWait->timeoutMs.store(timeout);
        if (readGivenUp && rc != SQLITE_OK)
            m_lockWait->giveUp(true);
    } else {
        probe();
    }
    if (rc == SQLITE_OK)
        return WriteAccess::Writable;
    if (detail)
        *detail = why;
    NoteSqliteFailure(m_db, rc);
    if ((rc & 0xff) == SQLITE_READONLY)
        return WriteAccess::ReadOnly;
    if (IsLockCode(rc))
        return readers ? WriteAccess::LockedByReader : WriteAccess::Locked;
    return WriteAccess::Unwritable;
}

namespace {

// Runs one statement of a check and gives its first cell; rc is SQLite's
// result (SQLITE_ROW when there was a row).
QString CheckStep(sqlite3* db, const QByteArray& sql, int* rc)
{
    Stmt s;
    *rc = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &s.p, nullptr);
    if (*rc != SQLITE_OK)
        return QString();
    *rc = sqlite3_step(s.p);
    if (*rc != SQLITE_ROW)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.p, 0));
    return QString::fromUtf8(text ? text : "");
}

QByteArray QuotedName(const QString& name)
{
    return '"' + name.toUtf8().replace('"', "\"\"") + '"';
}

} // namespace

QString Database::quickCheck(int budgetMs)
{
    if (!m_db)
        throw DbError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    // Run directly, not through Query: the caller tells the user itself. A
    // lock or any other failure that does not speak of damage leaves a
    // table unchecked, not condemned.
    const auto damage = [this](int rc) { return IsDamageCode(rc) ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString(); };
    // The budget is kept by a watch of its own: SQLite walks a table's and
    // its indexes' pages in one step of its program, which a progress
    // handler never sees, but sqlite3_interrupt stops. Once the time is up
    // the watch interrupts again and again until the check has returned, so
    // that a statement begun just after one interrupt (which clears it) is
    // stopped too; it never interrupts once the check has said it is done.
    struct Watch {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        std::atomic<bool> timeUp{false};
    } watch;
    std::thread watcher([&watch, db = m_db, budgetMs] {
        std::unique_lock lock(watch.mutex);
        if (watch.wake.wait_for(lock, std::chrono::milliseconds(std::max(budgetMs, 0)), [&watch] { return watch.done; }))
            return;
        watch.timeUp = true;
        do
            sqlite3_interrupt(db);
        while (!watch.wake.wait_for(lock, std::chrono::milliseconds(1), [&watch] { return watch.done; }));
    });
    struct StopWatch {
        Watch& watch;
        std::thread& watcher;
        ~StopWatch()
        {
            {
                std::lock_guard lock(watch.mutex);
                watch.done = true;
            }
            watch.wake.notify_all();
            watcher.join();
        }
    } stopWatch{watch, watcher};
    const QString finding = [&]() -> QString {
        QStringList names;
        {
            Stmt s;
            int rc = sqlite3_prepare_v2(m_db, "select name from sqlite_master where type = 'table'", -1, &s.p, nullptr);
            if (rc == SQLITE_OK)
                while ((rc = sqlite3_step(s.p)) == SQLITE_ROW)
                    names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.p, 0)));
            if (rc != SQLITE_DONE)
                return damage(rc);
        }
        // Tables with the fewest rows first (the dictionaries, users, settings
        // rows), so that the time allowed checks as many tables as it can.
        std::vector<std::pair<qint64, QString>> order;
        for (const QString& name : std::as_const(names)) {
            int rc;
            const QString rows = CheckStep(m_db, "select max(rowid) from " + QuotedName(name), &rc);
            if (IsDamageCode(rc))
                return damage(rc);
            order.emplace_back(rows.toLongLong(), name);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QString finding;
        for (const auto& [rows, name] : order) {
            if (watch.timeUp)
                break;
            int rc;
            const QString result = CheckStep(m_db, "pragma quick_check(" + QuotedName(name) + ")", &rc);
            if (rc == SQLITE_ROW && result != QLatin1String("ok")) {
                finding = result;
                break;
            }
            if (rc != SQLITE_ROW) {
                finding = damage(rc);
                if (!finding.isEmpty() || (rc & 0xff) == SQLITE_INTERRUPT)
                    break;   // damaged, or out of time: the rest is left to the statements that read it
            }
        }
        return finding;
    }();
    return finding;
}

qint64 Database::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool Database::tableExists(const QString& table)
{
    return !scalar(QStringLiteral("select 1 from sqlite_master where type='table' and name = ? collate nocase"),
                   {table})
                .isEmpty();
}

QStringList Database::tableNames()
{
    Query q(*this);
    q.open(QStringLiteral("select name from sqlite_master where type='table' order by name"));
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << q.text(r, 0);
    return out;
}

// --- Query ----------------------------------------------------------------

Query::Query(Database& db)
    : m_db(db)
{
}

Query::~Query() = default;

void Query::close()
{
    m_active = false;
    m_names.clear();
    m_cells.clear();
    m_types.clear();
    m_rows = 0;
    m_row = 0;
}

void Query::open(const QString& sql, const SqlParams& params)
{
    run(sql, params, true);
}

void Query::exec(const QString& sql, const SqlParams& params)
{
    run(sql, params, false);
}

namespace {

// The first statement of sql compiled on db with its parameters bound: what
// a query and a row-by-row reader run alike.
void PrepareBound(Database& db, const QString& sql, const SqlParams& params, Stmt& s)
{
    sqlite3* h = db.handle();
    if (!h)
        throw DbError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    db.refuseWritesIfDamaged();
    ForgetSqliteFileRefusal();
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &s.p, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqliteError(h, rc);
    if (!s.p)
        throw DbError(QStringLiteral("No statement in the text"), SQLITE_MISUSE);
    BindParams(h, s.p, params);
}

} // namespace

void Query::run(const QString& sql, const SqlParams& params, bool keepRows)
{
    close();
    m_sql = sql;
    Stmt s;
    PrepareBound(m_db, sql, params, s);
    sqlite3* db = m_db.handle();
    int rc = SQLITE_OK;
    const int cols = sqlite3_column_count(s.p);
    QStringList names;
    for (int c = 0; c < cols; ++c)
        names << QString::fromUtf8(sqlite3_column_name(s.p, c));
    std::vector<QString> cells;
    std::vector<CellType> types;
    int rows = 0;
    while ((rc = sqlite3_step(s.p)) == SQLITE_ROW) {
        if (!keepRows)
            continue;
        for (int c = 0; c < cols; ++c) {
            CellType t;
            cells.push_back(ColumnText(s.p, c, &t));
            types.push_back(t);
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        ThrowSqliteError(db, rc);
    m_db.noteStatementDone();
    m_names = std::move(names);
    m_cells = std::move(cells);
    m_types = std::move(types);
    m_rows = rows;
    m_row = 0;
    m_active = true;
}

void ReadEachRow(Database& db, const QString& sql, const SqlParams& params,
                 const std::function<void(const std::vector<QString>& cells)>& onRow)
{
    Stmt s;
    PrepareBound(db, sql, params, s);
    sqlite3* h = db.handle();
    int rc = SQLITE_OK;
    std::vector<QString> cells(static_cast<std::size_t>(sqlite3_column_count(s.p)));
    while ((rc = sqlite3_step(s.p)) == SQLITE_ROW) {
        CellType type;
        for (std::size_t c = 0; c < cells.size(); ++c)
            cells[c] = ColumnText(s.p, static_cast<int>(c), &type);
        onRow(cells);
    }
    if (rc != SQLITE_DONE)
        ThrowSqliteError(h, rc);
    db.noteStatementDone();
}

QString RowCells::text(int column) const
{
    CellType type;
    return ColumnText(m_statement, column, &type);
}

bool RowCells::integer(int column, qint64* value) const
{
    if (sqlite3_column_type(m_statement, column) != SQLITE_INTEGER)
        return false;
    *value = sqlite3_column_int64(m_statement, column);
    return true;
}

bool RowCells::textBytes(int column, const char** bytes, qsizetype* size) const
{
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
        return false;
    *bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    *size = sqlite3_column_bytes(m_statement, column);
    return *bytes != nullptr;
}

void ReadEachRowCells(Database& db, const QString& sql, const SqlParams& params,
                      const std::function<void(const RowCells& row)>& onRow)
{
    Stmt s;
    PrepareBound(db, sql, params, s);
    const RowCells row(s.p);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s.p)) == SQLITE_ROW)
        onRow(row);
    if (rc != SQLITE_DONE)
        ThrowSqliteError(db.handle(), rc);
    db.noteStatementDone();
}

void Query::requireActive() const
{
    if (!m_active)
        throw DbError(QStringLiteral("The query is closed"), SQLITE_MISUSE);
}

int Query::recordCount() const
{
    requireActive();
    return m_rows;
}

bool Query::eof() const
{
    return !m_active || m_row >= m_rows;
}

void Query::first()
{
    m_row = 0;
}

void Query::next()
{
    if (m_row < m_rows)
        ++m_row;
}

void Query::setRow(int row)
{
    m_row = row < 0 ? 0 : (row > m_rows ? m_rows : row);
}

int Query::fieldCount() const
{
    return static_cast<int>(m_names.size());
}

QString Query::fieldName(int column) const
{
    return m_names.value(column);
}

int Query::fieldIndex(const QString& name) const
{
    for (int c = 0; c < m_names.size(); ++c)
        if (m_names[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString Query::fieldAsText(const QString& name) const
{
    requireActive();
    const int c = fieldIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name), SQLITE_ERROR);
    if (m_row >= m_rows)
        throw DbError(QStringLiteral("No current row"), SQLITE_RANGE);
    return m_cells[static_cast<size_t>(m_row) * m_names.size() + c];
}

QString Query::text(int column) const
{
    return text(m_row, column);
}

QString Query::text(int row, int column) const
{
    requireActive();
    if (row < 0 || row >= m_rows || column < 0 || column >= m_names.size())
        throw DbError(QStringLiteral("Cell (%1, %2) out of range").arg(row).arg(column), SQLITE_RANGE);
    return m_cells[static_cast<size_t>(row) * m_names.size() + column];
}

CellType Query::type(int row, int column) const
{
    text(row, column);   // range check
    return m_types[static_cast<size_t>(row) * m_names.size() + column];
}

bool Query::isNull(const QString& name) const
{
    const int c = fieldIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name), SQLITE_ERROR);
    return type(m_row, c) == CellType::Null;
}

QVariant Query::value(const QString& name) const
{
    const int c = fieldIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name), SQLITE_ERROR);
    return value(m_row, c);
}

QVariant Query::value(int row, int column) const
{
    const QString t = text(row, column);
    switch (type(row, column)) {
    case CellType::Null:
        return QVariant();
    case CellType::Integer:
        return t.toLongLong();
    case CellType::Real: {
        double d = 0;
        TextToReal(t, &d);
        return d;
    }
    default:
        return t;
    }
}

// --- Transaction ------------------------------------------------------------

Transaction::Transaction(Database& db, Mode mode)
    : m_db(db)
{
    m_db.exec(mode == Mode::Immediate ? QStringLiteral("begin immediate transaction")
                                      : QStringLiteral("begin deferred transaction"));
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_open)
        return;
    m_db.exec(QStringLiteral("commit transaction"));
    m_open = false;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_db.inTransaction())
        m_db.exec(QStringLiteral("rollback transaction"));
}

} // namespace kt
