#include "core/db/DatabaseWritable.h"

#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"

#include <QDir>

#include <sqlite3.h>

namespace kt {

WriteProbe ProbeDatabaseWrites(Database& db, int busyWaitMs, const std::function<bool()>& stop,
                               Database::ProbeDepth depth)
{
    WriteProbe probe;
    if (!db.isOpen()) {
        probe.refusal = WriteRefusal::Unwritable;
        probe.detail = QStringLiteral("the database is not open");
        return probe;
    }
    if (DatabaseIsDamaged(db.path())) {
        probe.refusal = WriteRefusal::Damaged;
        return probe;
    }
    switch (db.probeWriteAccess(busyWaitMs, stop, &probe.detail, depth)) {
    case Database::WriteAccess::Writable:
        break;
    case Database::WriteAccess::ReadOnly:
        probe.refusal = WriteRefusal::ReadOnly;
        break;
    case Database::WriteAccess::Locked:
        probe.refusal = WriteRefusal::Locked;
        break;
    case Database::WriteAccess::LockedByReader:
        probe.refusal = WriteRefusal::ReadLocked;
        break;
    case Database::WriteAccess::Unwritable:
        // The probe's failure may itself have shown the file damaged.
        probe.refusal = DatabaseIsDamaged(db.path()) ? WriteRefusal::Damaged : WriteRefusal::Unwritable;
        break;
    }
    db.setLockWaitMs(busyWaitMs);
    return probe;
}

WriteProbe OpenAndProbeDatabaseWrites(Database& db, const QString& path, int busyWaitMs,
                                      const std::function<bool()>& stop, Database::ProbeDepth depth)
{
    WriteProbe probe;
    db.setLockWaitStop(stop ? &stop : nullptr);
    try {
        db.open(path);
    } catch (const DbError& e) {
        db.setLockWaitStop(nullptr);
        // A lock that kept the open from reading the file was waited for
        // there: it is told as the probe tells a lock, not waited for again.
        probe.refusal = IsLockCode(e.code()) ? WriteRefusal::Locked : WriteRefusal::Unwritable;
        probe.detail = e.message();
        return probe;
    }
    db.setLockWaitStop(nullptr);
    return ProbeDatabaseWrites(db, busyWaitMs, stop, depth);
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
        return DatabaseInUseText(path) + QStringLiteral(" that is writing to it.");
    case WriteRefusal::ReadLocked:
        return DatabaseInUseText(path) + QStringLiteral(" that is reading it.");
    case WriteRefusal::Unwritable: {
        // A file beside it that the program's file system refused is named
        // in a sentence of its own: taken into this one.
        QString why = probe.detail;
        if (why.startsWith(QLatin1String("The file ")))
            why[0] = why[0].toLower();
        return QStringLiteral("The database file %1 cannot be written: %2.").arg(file, why);
    }
    }
    return QString();
}

QString WriteFailureNote(const std::exception& e, const QString& path)
{
    if (const QString lock = LockFailureNote(e, path); !lock.isEmpty())
        return lock;
    const QString paragraph = QStringLiteral("\n\n");
    if (const auto* error = dynamic_cast<const DbError*>(&e)) {
        // A file in SQLite's way that is no regular file: named, with what it is.
        if (error->fileRefused())
            return paragraph + error->message() + QLatin1Char('.');
        // A folder that cannot be written keeps SQLite from making its
        // journal, which it tells as read-only or as a file it cannot open.
        const int primary = error->code() & 0xff;
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN)
            return paragraph + DatabaseWriteRefusalText(path, WriteProbe{WriteRefusal::ReadOnly, QString()});
    }
    if (const QString table = MissingTableOf(e); !table.isEmpty())
        return paragraph
               + QStringLiteral("The database file %1 has no table %2.").arg(QDir::toNativeSeparators(path), table);
    return QString();
}

} // namespace kt
