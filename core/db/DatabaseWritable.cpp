#include "core/db/DatabaseWritable.h"

#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

namespace kt {
namespace {

// The wait for another connection's lock: the busy timeout's, ended early by a stop.
struct BusyWait {
    QElapsedTimer clock;
    int limitMs = 0;
    const std::function<bool()>* stop = nullptr;
};

int OnBusy(void* data, int)
{
    auto* wait = static_cast<BusyWait*>(data);
    if ((*wait->stop && (*wait->stop)()) || wait->clock.elapsed() >= wait->limitMs)
        return 0;
    QThread::msleep(10);
    return 1;
}

WriteRefusal RefusalOf(int rc)
{
    if (IsDamageCode(rc))
        return WriteRefusal::Damaged;
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        return WriteRefusal::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return WriteRefusal::Locked;
    default:
        return WriteRefusal::Unwritable;
    }
}

} // namespace

WriteProbe ProbeDatabaseWrites(Database& db, int busyWaitMs, const std::function<bool()>& stop)
{
    WriteProbe probe;
    sqlite3* h = db.handle();
    if (!h) {
        probe.refusal = WriteRefusal::Unwritable;
        probe.detail = QStringLiteral("the database is not open");
        return probe;
    }
    if (DatabaseIsDamaged(db.path())) {
        probe.refusal = WriteRefusal::Damaged;
        return probe;
    }
    if (sqlite3_db_readonly(h, "main") == 1) {
        probe.refusal = WriteRefusal::ReadOnly;
        return probe;
    }
    if (!sqlite3_get_autocommit(h))
        return probe;

    BusyWait wait;
    wait.limitMs = busyWaitMs;
    wait.stop = &stop;
    wait.clock.start();
    sqlite3_busy_handler(h, &OnBusy, &wait);
    int rc = sqlite3_exec(h, "begin immediate transaction", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // A page written within the transaction: SQLite makes its journal
        // now, where a folder that cannot be written refuses it. The
        // rollback gives everything back.
        rc = sqlite3_exec(h, "create table kt_write_probe (x)", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            probe.detail = QStringLiteral("no journal can be made in the folder that holds it (%1)")
                               .arg(QString::fromUtf8(sqlite3_errmsg(h)));
        else if (rc != SQLITE_OK)
            probe.detail = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_exec(h, "rollback transaction", nullptr, nullptr, nullptr);
    } else {
        probe.detail = QString::fromUtf8(sqlite3_errmsg(h));
    }
    sqlite3_busy_timeout(h, busyWaitMs);
    if (rc != SQLITE_OK) {
        probe.refusal = RefusalOf(rc);
        NoteSqliteFailure(h, rc);
    }
    return probe;
}

QString DatabaseWriteRefusalText(const QString& path, const WriteProbe& probe)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (probe.refusal) {
    case WriteRefusal::None:
        return QString();
    case WriteRefusal::Damaged:
        return QStringLiteral("The database file %1 is damaged: nothing more is written to it until the program is "
                              "started again.")
            .arg(file);
    case WriteRefusal::ReadOnly:
        return QStringLiteral("The database file %1 is read-only: the file, or the folder that holds it, cannot be "
                              "written.")
            .arg(file);
    case WriteRefusal::Locked:
        return QStringLiteral("The database file %1 is in use by another program that is writing to it.").arg(file);
    case WriteRefusal::Unwritable:
        return QStringLiteral("The database file %1 cannot be written: %2.").arg(file, probe.detail);
    }
    return QString();
}

} // namespace kt
