#include "core/db/DataModule.h"

#include "core/db/DatabaseDamage.h"

#include "core/settings/Settings.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {
namespace {

// How long the start waits for another program's write lock before it says so.
constexpr int kWriteLockWaitMs = 1000;
// How long the start's check of the file may take: every table of a small
// file; of a large one the dictionaries and the program's own tables, and
// the ad tables as far as the time goes (the statements that read the rest
// report damage they meet).
constexpr int kQuickCheckBudgetMs = 100;

} // namespace

TDtModMain::TDtModMain()
    : SQ1(std::make_shared<Query>(DB1))
    , SQ2(std::make_shared<Query>(DB1))
    , SQ3(std::make_shared<Query>(DB1))
    , SDataPump(std::make_shared<Query>(DB1))
{
}

TDtModMain::~TDtModMain() = default;

TDtModMain& TDtModMain::Instance()
{
    static TDtModMain dm;
    return dm;
}

bool TDtModMain::open(std::shared_ptr<Query>& slot, const QString& sql, const SqlParams& params, bool exec)
{
    slot = std::make_shared<Query>(DB1);
    try {
        if (exec)
            slot->exec(sql, params);
        else
            slot->open(sql, params);
        m_lastError.clear();
        m_lastErrorCode = 0;
        return true;
    } catch (const std::exception& e) {
        slot->close();
        noteError(e);
        return false;
    }
}

void TDtModMain::noteError(const std::exception& e)
{
    m_lastError = QString::fromUtf8(e.what());
    const auto* db = dynamic_cast<const DbError*>(&e);
    m_lastErrorCode = db ? db->code() : -1;
    if (IsLockCode(m_lastErrorCode))
        ++m_locksMet;
}

bool TDtModMain::ExecSqlTrans(const QString& sql, const SqlParams& params)
{
    SQ1 = std::make_shared<Query>(DB1);
    try {
        Transaction t(DB1);
        SQ1->exec(sql, params);
        t.commit();
        m_lastError.clear();
        m_lastErrorCode = 0;
        return true;
    } catch (const std::exception& e) {
        SQ1->close();
        noteError(e);
        return false;
    }
}

bool TDtModMain::OpenSql1(const QString& sql, const SqlParams& params) { return open(SQ1, sql, params, false); }
bool TDtModMain::OpenSql2(const QString& sql, const SqlParams& params) { return open(SQ2, sql, params, false); }
bool TDtModMain::OpenSql3(const QString& sql, const SqlParams& params) { return open(SQ3, sql, params, false); }
bool TDtModMain::ExecSql3(const QString& sql, const SqlParams& params) { return open(SQ3, sql, params, true); }

bool TDtModMain::TableExists(const QString&) const
{
    return true;
}

Query& TDtModMain::NewDataPump()
{
    SDataPump = std::make_shared<Query>(DB1);
    return *SDataPump;
}

void TDtModMain::ReleaseSlots()
{
    SQ1 = std::make_shared<Query>(DB1);
    SQ2 = std::make_shared<Query>(DB1);
    SQ3 = std::make_shared<Query>(DB1);
    SDataPump = std::make_shared<Query>(DB1);
}

namespace {

// The name of the user a file belongs to ("user 1001" without one).
QString OwnerOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    if (const passwd* user = ::getpwuid(info.st_uid))
        return QString::fromLocal8Bit(user->pw_name);
    return QStringLiteral("user %1").arg(info.st_uid);
}

// Whether the file belongs to a user other than this one.
bool OwnedByAnother(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid != ::geteuid();
}

} // namespace

bool CheckSettingsFile(const Settings& settings)
{
    const QString file = QDir::toNativeSeparators(settings.filePath());
    // Looked at through the door first: a named pipe or a device by the
    // settings file's name is never waited on nor read without end.
    bool missing = false;
    const QString refusal = RegularFileRefusal(settings.filePath(), IniFile::kMaxFileBytes, true, &missing);
    // A missing file is made again by a build (the shipped one copied where
    // it is missing); anything written into it now would be a file of a key
    // or two that the build then keeps.
    if (missing) {
        SkinMessageDlg(QStringLiteral("The settings file %1 is missing. A build makes it again: build the program "
                                      "again (sh scripts/run.sh). Without the sources, copy KtOffline.ini from the "
                                      "program folder a build made into this folder, or write a file of two lines, "
                                      "[COMMON] and DB_PATH= followed by the database file's path. The program will "
                                      "be closed")
                           .arg(file),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    // Every start writes the file readable by its owner only: another user
    // of the same program folder cannot read it. Not damage: said so.
    if (refusal.startsWith(QLatin1String("it cannot be read by this user")) && OwnedByAnother(settings.filePath())) {
        SkinMessageDlg(QStringLiteral("The settings file %1 cannot be read by this user: it belongs to %2, and the "
                                      "program keeps it readable by its owner only. Start the program as %2, or give "
                                      "this user a program folder of its own. The program will be closed")
                           .arg(file, OwnerOf(settings.filePath())),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    if (refusal.startsWith(QLatin1String("it cannot be read by this user"))) {
        SkinMessageDlg(QStringLiteral("The settings file %1 cannot be read: its permissions do not let this user, its "
                                      "owner, read it. Make it readable by its owner. The program will be closed")
                           .arg(file),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    if (!refusal.isEmpty()) {
        SkinMessageDlg(QStringLiteral("The settings file %1 cannot be used: %2. The program will be closed").arg(file, refusal),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    if (!settings.ReadIniValue(sk::DbPath).isEmpty())
        return true;
    const QString damage = IniFile(settings.filePath()).damage();
    if (damage.isEmpty())
        return true;
    SkinMessageDlg(QStringLiteral("The settings file %1 is damaged: %2. It names no database ([COMMON] DB_PATH). "
                                  "The program will be closed")
                       .arg(file, damage),
                   MsgDlgType::Error, mbOK);
    return false;
}

void TellDatabaseState(Database& db)
{
    const QString file = QDir::toNativeSeparators(db.path());
    // Damage found now is told before anything writes: the program goes on
    // with a file it reads but no longer writes.
    const QString damage = db.quickCheck(kQuickCheckBudgetMs);
    if (!damage.isEmpty() && MarkDatabaseDamaged(db.handle(), damage, false)) {
        SkinMessageDlg(DatabaseDamagedText(db.path(), damage), MsgDlgType::Error, mbOK);
        return;
    }
    QString why;
    switch (db.probeWriteAccess(kWriteLockWaitMs, {}, &why)) {
    case Database::WriteAccess::ReadOnly:
        SkinMessageDlg(QStringLiteral("The database file %1 is read-only: changes made now cannot be saved.").arg(file),
                       MsgDlgType::Warning, mbOK);
        break;
    case Database::WriteAccess::Locked:
    case Database::WriteAccess::LockedByReader:
        TellDatabaseInUse(db.path(), DatabaseHold::Writing);
        break;
    case Database::WriteAccess::Unwritable:
        SkinMessageDlg(QStringLiteral("The database file %1 cannot be written: %2; changes made now cannot be saved.")
                           .arg(file, why),
                       MsgDlgType::Warning, mbOK);
        break;
    case Database::WriteAccess::Writable:
        break;
    }
}

namespace {

// Whether another connection holds the file's write lock (reserved or
// stronger), asked without taking a lock; false (only readers) when no
// connection does. A file that cannot be asked counts as written to.
bool HeldForWriting(const QString& path)
{
    sqlite3* own = nullptr;
    bool held = true;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        sqlite3_file* handle = nullptr;
        int reserved = 1;
        if (sqlite3_file_control(own, "main", SQLITE_FCNTL_FILE_POINTER, &handle) == SQLITE_OK && handle
            && handle->pMethods && handle->pMethods->xCheckReservedLock(handle, &reserved) == SQLITE_OK)
            held = reserved != 0;
    }
    sqlite3_close(own);
    return held;
}

} // namespace

void TellDatabaseInUse(const QString& path, DatabaseHold hold)
{
    if (hold == DatabaseHold::Whole) {
        SkinMessageDlg(DatabaseInUseText(path) + QStringLiteral(" and cannot be read now. The program will be closed"),
                       MsgDlgType::Error, mbOK);
        return;
    }
    // A program that only reads the file keeps every commit out as well
    // (rollback journal): it is named as what it does.
    const QString what = HeldForWriting(path) ? QStringLiteral("which is writing to it") : QStringLiteral("which is reading it");
    SkinMessageDlg(DatabaseInUseText(path) + QStringLiteral(", %1: changes cannot be saved while it holds the file.").arg(what),
                   MsgDlgType::Warning, mbOK);
}

QStringList MissingRequiredTables(Database& db)
{
    QStringList missing;
    for (const char* table : {"users", "def", "s_debris"}) {
        const QString name = QString::fromLatin1(table);
        if (db.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and lower(name) = ?"), {name})
                == QLatin1String("0"))
            missing << name;
    }
    return missing;
}

bool OpenDatabase(const Settings& settings, TDtModMain& dm)
{
    QString path = settings.ReadIniValue(sk::DbPath);
    // A relative path is taken from the program folder, so that the program
    // folder can be moved with its database (the working folder plays no part).
    if (!path.isEmpty() && QFileInfo(NativeRelativePath(path)).isRelative())
        path = ProgramFilePath(path);
    // The file is looked at through the door: a named pipe or a device by
    // that name is said as what it is, never handed to SQLite to wait on.
    bool absent = false;
    const QString refusal = path.isEmpty() ? QString() : RegularFileRefusal(path, -1, true, &absent);
    // A regular file this user cannot read is SQLite's to tell, below.
    const bool notRegular = refusal.endsWith(QLatin1String("not a regular file"));
    if (path.isEmpty() || absent || notRegular) {
        // Where the program looked, so that the user can put the file there
        // or name another in the settings.
        const QString native = QDir::toNativeSeparators(path);
        const QString where =
            path.isEmpty() ? QStringLiteral("The settings name no database file ([COMMON] DB_PATH is empty).")
            : QFileInfo(path).isDir()
                ? QStringLiteral("The settings name %1 ([COMMON] DB_PATH), which is a folder, not a file.").arg(native)
            : absent ? QStringLiteral("There is no file %1 ([COMMON] DB_PATH).").arg(native)
                      : QStringLiteral("The settings name %1 ([COMMON] DB_PATH), which cannot be used: %2.")
                            .arg(native, refusal);
        SkinMessageDlg(Tr("The database is not found. The program will be closed") + QStringLiteral("\n\n") + where,
                       MsgDlgType::Error, mbOK);
        return false;
    }
    // SQLite's own files beside it: one that is no regular file would hold
    // the start for good, or be told as the database itself unreadable.
    const QString side = SqliteSideFileRefusal(path);
    if (!side.isEmpty()) {
        SkinMessageDlg(side + QStringLiteral(". The database cannot be opened while it is there: move it out of the "
                                             "folder. The program will be closed"),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    dm.SQ1->close();
    dm.SQ2->close();
    dm.SQ3->close();
    dm.SDataPump->close();
    try {
        dm.DB1.open(path, Database::OpenMode::MustExist);
    } catch (const DbError& e) {
        // A file another program holds locked is there and is a database:
        // the start says so, naming it, and ends.
        if (IsLockCode(e.code())) {
            TellDatabaseInUse(path, DatabaseHold::Whole);
            return false;
        }
        // A file that SQLite refuses leaves the program unusable: the message
        // names it and says what is wrong with it (no database at all, or
        // SQLite's reason).
        const QString native = QDir::toNativeSeparators(path);
        SkinMessageDlg((e.code() & 0xFF) == SQLITE_NOTADB
                           ? QStringLiteral("The file %1 is not a database: SQLite cannot read it as one. "
                                            "The program will be closed")
                                 .arg(native)
                           : QStringLiteral("The database file %1 cannot be read: %2. The program will be closed")
                                 .arg(native, e.message()),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    // An empty file, or one without the tables nothing works without, is no
    // database of this program: refused before the structure upgrade or
    // anything else writes to it.
    const QStringList missing = MissingRequiredTables(dm.DB1);
    if (!missing.isEmpty()) {
        dm.DB1.close();
        SkinMessageDlg(QStringLiteral("The file %1 is not a database of this program: it lacks the tables %2. "
                                      "The program will be closed")
                           .arg(QDir::toNativeSeparators(path), missing.join(QStringLiteral(", "))),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    TellDatabaseState(dm.DB1);
    return true;
}

} // namespace kt
