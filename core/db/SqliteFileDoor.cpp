#include "core/db/SqliteFileDoor.h"

#include "core/db/SqliteWriteMeter.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {
namespace {

// The record of this thread's last refusal: used only by the copy of this
// code that put the file system in place (a program's, never a plug-in's,
// whose library could not be unloaded once a thread held an object of it).
thread_local QString t_refusal;

// How the other copies reach that record.
struct DoorCalls {
    QString (*take)();
};

QString TakeHere()
{
    return std::exchange(t_refusal, QString());
}

const DoorCalls kCalls{&TakeHere};

// The calls of the copy that put the file system in place; null while
// there is none.
const DoorCalls* InstalledCalls()
{
    static std::atomic<const DoorCalls*> found{nullptr};
    const DoorCalls* calls = found.load();
    if (!calls) {
        sqlite3_vfs* vfs = sqlite3_vfs_find(kProgramFileSystemName);
        calls = vfs ? static_cast<const DoorCalls*>(vfs->pAppData) : nullptr;
        found.store(calls);
    }
    return calls;
}

QString ReadRefusedWords(int error)
{
    return QStringLiteral("it cannot be read by this user (%1)").arg(SystemWords(error));
}

// What the file by that name is when it is there and no regular file
// (symbolic links followed), or, with readable, when this user may not
// read it; looked at by name only. "" otherwise.
QString KindByName(const char* name, bool readable)
{
    struct stat info {};
    if (::stat(name, &info) != 0)
        return QString();
    if (!S_ISREG(info.st_mode))
        return NotRegularFileWords(info.st_mode);
    if (readable && ::access(name, R_OK) != 0 && (errno == EACCES || errno == EPERM))
        return ReadRefusedWords(errno);
    return QString();
}

// The same, through a descriptor opened without waiting (a named pipe
// opens at once so, and a device is never taken as a terminal) and closed
// again: for files on which SQLite takes no lock. A file that cannot be
// opened for another reason is looked at by name (a socket); a missing one
// is SQLite's to make or to do without.
QString KindOpened(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return QString();
        if (error == EACCES || error == EPERM)
            return ReadRefusedWords(error);
        return KindByName(name, false);
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    return known && !S_ISREG(info.st_mode) ? NotRegularFileWords(info.st_mode) : QString();
}

// The words for the file `name`, which is what `why` says: a file beside
// a database is named with it, as the start names it.
QString Refusal(const QString& name, bool database, const QString& why)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (name.endsWith(QLatin1String(suffix)))
            return SqliteSideFileWords(name, name.chopped(int(qstrlen(suffix))), why);
    }
    if (database)
        return QStringLiteral("The database file %1 cannot be used: %2").arg(QDir::toNativeSeparators(name), why);
    return QStringLiteral("The file %1, which SQLite opens for the database, cannot be used: %2")
        .arg(QDir::toNativeSeparators(name), why);
}

QString Refused(const char* name, bool database, const QString& why)
{
    if (why.isEmpty())
        return QString();
    t_refusal = Refusal(QFile::decodeName(name), database, why);
    return t_refusal;
}

} // namespace

QString SqliteOpenRefusal(const char* name, int flags)
{
    if (!name)
        return QString();   // a temporary file SQLite names itself
    // The database file is looked at by name: this process may hold locks
    // on it through its other connections.
    const bool database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    return Refused(name, database, database ? KindByName(name, false) : KindOpened(name));
}

QString SqliteLookRefusal(const char* name)
{
    return name ? Refused(name, false, KindByName(name, true)) : QString();
}

QString SqliteSharedMemoryRefusal(const char* database)
{
    if (!database)
        return QString();
    const QByteArray name = QByteArray(database) + "-shm";
    return Refused(name.constData(), false, KindByName(name.constData(), true));
}

QString TakeSqliteFileRefusal()
{
    const DoorCalls* calls = InstalledCalls();
    return calls ? calls->take() : QString();
}

void ForgetSqliteFileRefusal()
{
    TakeSqliteFileRefusal();
}

void* SqliteFileDoorHandle()
{
    return const_cast<DoorCalls*>(&kCalls);
}

} // namespace kt
