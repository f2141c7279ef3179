/*
 * Sets up and inspects what the tests act on: a temporary program folder with its ini, skin and
 * copied database, made the program folder until it is destroyed; a read-only second SQLite
 * connection to check what the program wrote; and ways to damage a database page, hold a read
 * transaction, make a path unwritable, queue a click, set an environment variable for a scope,
 * make a socket file, time a thread, apply the skin, and record the program's messages. Unwritable
 * and ClearLeftOverUnwritables share a list folder under the system temporary folder, across test
 * programs.
 */
#include "tests/support/TestSupport.h"

#include "platform/ProgramPaths.h"
#include "platform/Skin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWidget>

#include <sqlite3.h>
#include <stdexcept>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/statfs.h>
#include <ctime>
#include <unistd.h>

namespace kt::test {

// The folder name comes from a template ending in XXXXXX under base, or under the system temporary
// folder when base is empty; a folder that could not be made throws.
TempProgramFolder::TempProgramFolder(const QString& dbSource, const QString& base)
    : m_dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/kt-XXXXXX") : base + QStringLiteral("/kt-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    QDir root(m_dir.path());
    for (const char* sub : {"auto", "spec", "moto", "water", "half", "hlam", "constr", "tuning", "tyre", "sound",
                            "powerparts", "motoparts"})
        root.mkpath(QStringLiteral("photo/") + QLatin1String(sub));
    root.mkpath(QStringLiteral("Skins/first"));
    root.mkpath(QStringLiteral("Plug-ins"));
    QFile::copy(QStringLiteral(KT_PROGRAM_DIR "/Skins/first/skin.ini"), path(QStringLiteral("Skins/first/skin.ini")));
    QString dbLine;
    if (!dbSource.isEmpty()) {
        m_db = path(QStringLiteral("test.kdb"));
        if (!QFile::copy(dbSource, m_db))
            throw std::runtime_error(("cannot copy " + dbSource).toStdString());
        // The copy ends up with owner read and write only, so the program can write it whatever
        // the source's permissions were.
        QFile::setPermissions(m_db, QFile::ReadOwner | QFile::WriteOwner);
        dbLine = m_db;
    }
    QFile ini(iniPath());
    ini.open(QIODevice::WriteOnly);
    // DB_PATH is left empty when no database was given.
    ini.write(QStringLiteral("[COMMON]\nALONE_IN_THE_DARK=0\nDB_PATH=%1\n\n[Path]\nSkin=Skins\\first\\skin.ini\n")
                  .arg(dbLine)
                  .toUtf8());
    ini.close();
    // Done last, once the skin and ini are in the folder.
    SetProgramFolder(folder());
}

// Returns why writes under folder are not counted as written to storage, or an empty string when
// they are; tmpfs and ramfs are told apart by the file system's magic number.
QString WritesUnseenIn(const QString& folder)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return QStringLiteral("the file system of %1 cannot be read").arg(folder);
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)
        return QStringLiteral("%1 is on a file system kept in memory, whose writes the kernel does not count as written "
                              "to storage; make the tests' temporary folders elsewhere (TMPDIR)")
            .arg(folder);
    return QString();
}

QString WriteCountingTempBase()
{
    // The system temporary folder is tried first, then the folder above the program's; the
    // canonical path of the first that counts writes is returned, or an empty string when neither
    // does.
    for (const QString& base : {QDir::tempPath(), QStringLiteral(KT_PROGRAM_DIR "/..")})
        if (WritesUnseenIn(base).isEmpty())
            return QDir(base).canonicalPath();
    return QString();
}

TempProgramFolder::~TempProgramFolder()
{
    SetProgramFolder(QString());
}

QString TempProgramFolder::folder() const
{
    // The trailing slash lets path() just append, so path("") is the folder itself.
    return m_dir.path() + QLatin1Char('/');
}

QString TempProgramFolder::dbPath() const
{
    return m_db;
}

QString TempProgramFolder::iniPath() const
{
    return path(QStringLiteral("KtOffline.ini"));
}

QString TempProgramFolder::path(const QString& relative) const
{
    return folder() + relative;
}

SecondConnection::SecondConnection(const QString& dbPath)
{
    // Read-only, so the checks cannot change what the program under test wrote.
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + dbPath.toStdString());
    // A program under test may be writing: wait for its transaction to end.
    sqlite3_busy_timeout(m_db, 10000);
}

SecondConnection::~SecondConnection()
{
    sqlite3_close(m_db);
}

// Each row comes back as strings, with a NULL column written as <NULL>. A failed prepare or step
// throws, and the statement is finalized before the step error is thrown.
std::vector<QStringList> SecondConnection::rows(const QString& sql) const
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("second connection: ") + sqlite3_errmsg(m_db));
    std::vector<QStringList> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                row << QStringLiteral("<NULL>");
            else
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("second connection: ") + sqlite3_errmsg(m_db));
    return out;
}

QString SecondConnection::scalar(const QString& sql) const
{
    const auto r = rows(sql);
    // The first column of the first row, or an empty string when there are no rows; a NULL comes
    // back as <NULL>.
    return r.empty() || r[0].isEmpty() ? QString() : r[0][0];
}

int SecondConnection::count(const QString& sql) const
{
    // The number of rows the query returns, not the value of a count(*) in it.
    return static_cast<int>(rows(sql).size());
}

QStringList SecondConnection::columns(const QString& table) const
{
    QStringList out;
    for (const QStringList& r : rows(QStringLiteral("pragma table_info(\"%1\")").arg(table)))
        out << r[1];
    return out;
}

void DamageRootPage(const QString& dbPath, const QString& name)
{
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        // The connection lives in its own block so that it is closed before the file is opened for
        // writing.
        SecondConnection db(dbPath);
        root = db.scalar(QStringLiteral("select rootpage from sqlite_master where name = '%1'").arg(name)).toLongLong();
        pageSize = db.scalar(QStringLiteral("pragma page_size")).toLongLong();
    }
    if (root <= 0 || pageSize <= 0)
        throw std::runtime_error(("no root page for " + name).toStdString());
    // Page 1 starts with the 100-byte file header.
    const qint64 at = (root - 1) * pageSize + (root == 1 ? 100 : 0);
    QFile f(dbPath);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || f.write("\xff\xff\xff\xff", 4) != 4)
        throw std::runtime_error(("cannot damage " + dbPath).toStdString());
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // An empty array both for a file that cannot be opened and for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {

// Where an immutable file or folder is listed while it is so: one entry per
// Unwritable, named after its process, holding the path.
QString UnwritableListFolder()
{
    return QDir::tempPath() + QStringLiteral("/kt-test-unwritable");
}

// Sets or clears the immutable flag through the FS_IOC flags ioctls; false when the open or either
// ioctl fails.
bool SetImmutableFlag(const QString& path, bool on)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

} // namespace

// Write permission is taken from all users. Root writes whatever the permissions say, so as root
// the path is also made immutable. Its entry is named pid-count, for example 1234-1 for the first
// in process 1234.
Unwritable::Unwritable(const QString& path)
    : m_path(path), m_permissions(QFile::permissions(path))
{
    const QFile::Permissions writes = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    QFile::setPermissions(path, m_permissions & ~writes);
    if (geteuid() == 0) {
        // Listed before it is made immutable: a test killed meanwhile
        // leaves the entry, and the next test program clears the flag.
        static int count = 0;
        QDir().mkpath(UnwritableListFolder());
        m_entry = UnwritableListFolder() + QStringLiteral("/%1-%2").arg(getpid()).arg(++count);
        QFile entry(m_entry);
        if (entry.open(QIODevice::WriteOnly) && entry.write(QFile::encodeName(QFileInfo(path).absoluteFilePath())) > 0) {
            entry.close();
            m_immutable = SetImmutableFlag(m_path, true);
        }
        // No entry is left for a path that did not become immutable.
        if (!m_immutable)
            QFile::remove(m_entry);
    }
}

Unwritable::~Unwritable()
{
    // The flag is cleared before the permissions are restored, since an immutable file's
    // permissions cannot be changed.
    if (m_immutable) {
        SetImmutableFlag(m_path, false);
        QFile::remove(m_entry);
    }
    QFile::setPermissions(m_path, m_permissions);
}

int ClearLeftOverUnwritables()
{
    int cleared = 0;
    const QDir list(UnwritableListFolder());
    for (const QString& name : list.entryList(QDir::Files)) {
        bool ok = false;
        // The process id is the part of the entry's name before the first '-'.
        const pid_t pid = pid_t(name.section(QLatin1Char('-'), 0, 0).toLongLong(&ok));
        // An entry of a process still running is its own to clear.
        if (!ok || pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        QFile entry(list.filePath(name));
        const QString path = entry.open(QIODevice::ReadOnly) ? QFile::decodeName(entry.readAll()) : QString();
        entry.close();
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            SetImmutableFlag(path, false);
            // The old permissions are not known here, so only owner write is given back.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser);
            ++cleared;
        }
        // The entry goes even when its path no longer exists.
        QFile::remove(list.filePath(name));
    }
    return cleared;
}

bool Unwritable::bites() const
{
    // access() checks with the real user, so as root it is the immutable flag that makes this
    // true.
    return access(m_path.toLocal8Bit().constData(), W_OK) != 0;
}

HeldReader::HeldReader(QString path) : m_path(std::move(path)) {}

HeldReader::~HeldReader()
{
    letGo();
}

// Opening and reading inside an open transaction holds a read lock on the database until letGo().
// A second hold() while one is held does nothing; the mutex lets another thread call letGo().
void HeldReader::hold()
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        return;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_exec(m_db, "begin; select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(("cannot read " + m_path).toStdString());
}

void HeldReader::letGo()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    // Ends the read transaction, giving up the lock, before the connection closes.
    sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
}

// Press and release are posted, not sent, so they arrive at the centre of target when events are
// next processed, for example inside a modal loop that starts after this call.
void QueueClick(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
}

// Whether the variable was set is kept apart from its value, so the destructor can tell unset from
// set to empty; a null value unsets it.
ScopedEnv::ScopedEnv(const char* name, const char* value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

// Binding a Unix socket leaves a socket file at path after the socket is closed. A path too long
// for sun_path with its terminating zero gives false.
bool MakeSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

QString CharRefs(const QString& text)
{
    QString out;
    for (QChar ch : text)
        out += QStringLiteral("&#%1;").arg(ch.unicode());
    return out;
}

void IconifyAndRestore(QWidget& window)
{
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    QCoreApplication::processEvents();
}

// m_tid is the thread that made it; every sample reads that thread's statistics, whichever thread
// asks.
ThreadTime::ThreadTime()
    : m_tid(int(::gettid())), m_start(now())
{
}

void ThreadTime::restart()
{
    m_start = now();
}

ThreadTime::Sample ThreadTime::now() const
{
    Sample s;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    s.wallNs = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    // schedstat: the time on a processor, the time waited on a run queue
    // (both in ns), the number of times run. Without it (a kernel built
    // without scheduler statistics) the thread's time is the wall-clock time.
    const QByteArray path = QByteArrayLiteral("/proc/self/task/") + QByteArray::number(m_tid) + "/schedstat";
    if (FILE* f = std::fopen(path.constData(), "r")) {
        long long cpu = 0, ready = 0;
        if (std::fscanf(f, "%lld %lld", &cpu, &ready) == 2) {
            s.cpuNs = cpu;
            s.readyNs = ready;
        }
        std::fclose(f);
    }
    return s;
}

qint64 ThreadTime::ownMs() const
{
    const Sample s = now();
    // Wall time less time spent waiting on a run queue: 50 ms elapsed with 20 ms waiting gives 30
    // ms. Time asleep or blocked counts.
    return ((s.wallNs - m_start.wallNs) - (s.readyNs - m_start.readyNs)) / 1000000;
}

qint64 ThreadTime::cpuMs() const
{
    return (now().cpuNs - m_start.cpuNs) / 1000000;
}

qint64 ThreadTime::wallMs() const
{
    return (now().wallNs - m_start.wallNs) / 1000000;
}

// The palette, font and style sheet are saved before the skin from the source tree is applied, and
// only a skin that loaded is applied; the destructor puts all three back.
SkinApplied::SkinApplied()
    : m_palette(QApplication::palette())
    , m_font(QApplication::font())
    , m_sheet(qApp->styleSheet())
{
    SkinData skin;
    loaded = skin.loadFromFile(QStringLiteral(KT_SOURCE_DIR "/data/Skins/first/skin.ini")) == SkinData::LoadError::None;
    if (loaded)
        skin.applyTo(*qApp);
}

SkinApplied::~SkinApplied()
{
    qApp->setStyleSheet(m_sheet);
    QApplication::setPalette(m_palette);
    QApplication::setFont(m_font);
}

MessageRecorder::MessageRecorder(int answer)
    : m_answer(answer)
{
    // Every message is recorded. Queued answers are given first, in order, then m_answer for every
    // later message; the handler it replaced is restored when the recorder ends.
    m_previous = SetMessageHandler([this](const MessageRecord& m) {
        m_messages.push_back(m);
        if (!m_queue.empty()) {
            const int a = m_queue.front();
            m_queue.erase(m_queue.begin());
            return a;
        }
        return m_answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageHandler(m_previous);
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto& m : m_messages)
        out << m.text;
    return out;
}

} // namespace kt::test
