#include "core/db/DatabaseDamage.h"

#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>

namespace kt {
namespace {

QMutex g_lock;
QSet<QString> g_damaged;         // canonical paths
DamageReporter g_reporter;       // empty: the default
// Bumped by every mark, so that a connection looks at the marks only when
// one was added since it last looked.
std::atomic<unsigned> g_generation{0};

// The file of a connection as one name for all its connections ("" for
// an in-memory or temporary database).
QString FileKey(sqlite3* db)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file)
        return QString();
    const QString path = QString::fromUtf8(file);
    // canonicalFilePath is empty for a path that does not exist, so the name SQLite gave is kept
    // then; for existing files, two paths to one file yield one key.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString PathKey(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

void RefuseWrites(sqlite3* db)
{
    // Needs no schema, so it works on a file whose schema is damaged too.
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
}

void DefaultReport(const QString& path, const QString& why)
{
    const QString text = DatabaseDamagedText(path, why);
    std::fprintf(stderr, "KtOffline: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
    // Without an application object only stderr gets the text; with one, the dialog is queued onto
    // the application's thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { SkinMessageDlg(text, MsgDlgType::Error, mbOK); },
                                  Qt::QueuedConnection);
}

} // namespace

bool IsDamageCode(int rc)
{
    // An extended code keeps its primary code in the low byte, so for example SQLITE_CORRUPT_INDEX
    // counts as SQLITE_CORRUPT here.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void NoteSqliteFailure(sqlite3* db, int rc)
{
    if (db && IsDamageCode(rc))
        MarkDatabaseDamaged(db, QString::fromUtf8(sqlite3_errstr(rc)));
}

bool MarkDatabaseDamaged(sqlite3* db, const QString& why, bool report)
{
    const QString key = FileKey(db);
    if (key.isEmpty())
        return false;
    // This runs before the set is checked, so a second connection that meets damage in a file
    // already marked is still switched, even though the call returns false.
    RefuseWrites(db);
    DamageReporter reporter;
    {
        QMutexLocker guard(&g_lock);
        if (g_damaged.contains(key))
            return false;
        g_damaged.insert(key);
        ++g_generation;
        // The reporter is copied under the lock and called after the lock is released, so a
        // reporter that calls SetDamageReporter or DatabaseIsDamaged does not block on g_lock.
        reporter = g_reporter ? g_reporter : DamageReporter(DefaultReport);
    }
    if (report)
        reporter(key, why);
    return true;
}

bool DatabaseIsDamaged(const QString& path)
{
    QMutexLocker guard(&g_lock);
    return g_damaged.contains(PathKey(path));
}

void RefuseWritesIfDamaged(sqlite3* db, unsigned& seen)
{
    const unsigned now = g_generation.load();
    if (now == seen || !db)
        return;
    // The counter is updated before the look, so a connection whose file is not marked is not
    // searched again until the next mark.
    seen = now;
    const QString key = FileKey(db);
    bool damaged;
    {
        QMutexLocker guard(&g_lock);
        damaged = g_damaged.contains(key);
    }
    if (damaged)
        RefuseWrites(db);
}

QString DatabaseDamagedText(const QString& path, const QString& why)
{
    return QStringLiteral("The database file %1 is damaged: %2. Nothing more is written to it until the program "
                          "is started again; changes made now are not saved.")
        .arg(QDir::toNativeSeparators(path), why);
}

DamageReporter SetDamageReporter(DamageReporter reporter)
{
    QMutexLocker guard(&g_lock);
    DamageReporter previous = std::move(g_reporter);
    g_reporter = std::move(reporter);
    return previous;
}

void ForgetDatabaseDamage()
{
    QMutexLocker guard(&g_lock);
    g_damaged.clear();
    // Each connection's counter now differs, so its next check searches the emptied set;
    // query_only already set on a connection is not turned off here.
    ++g_generation;
}

} // namespace kt
