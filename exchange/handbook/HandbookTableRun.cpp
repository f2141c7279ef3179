#include "exchange/handbook/HandbookTableRun.h"

#include "core/db/Database.h"
#include "core/db/SqliteMemoryGate.h"
#include "core/db/SqliteWriteMeter.h"
#include "exchange/handbook/HandbookConnection.h"
#include "exchange/handbook/HandbookScan.h"
#include "exchange/handbook/HandbookScope.h"
#include "exchange/handbook/HandbookSizes.h"
#include "exchange/handbook/HandbookStructure.h"
#include "exchange/handbook/HandbookTables.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace kt::handbook {

namespace {

// The names of the file's tables and views (main and temporary), in lower
// case, as SQLite compares names.
QSet<QByteArray> TablesOfTheFile(sqlite3* db)
{
    QSet<QByteArray> names;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view') UNION ALL "
                                "SELECT name FROM temp.sqlite_master WHERE type IN ('table', 'view')",
                                -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            names.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                    sqlite3_column_bytes(stmt, 0))
                             .toLower());
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("the program could not read the names of the file's tables: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))),
                      rc);
    return names;
}

// What tells whether the table's statements changed anything: the rows
// they inserted, updated or deleted, and the schema's version.
struct ChangeMark {
    sqlite3_int64 rows = 0;
    qint64 schema = 0;
    bool operator==(const ChangeMark&) const = default;
};

ChangeMark ChangesOf(Database& db)
{
    return {sqlite3_total_changes64(db.handle()), db.scalar(QStringLiteral("PRAGMA main.schema_version")).toLongLong()};
}

// The table's CREATE TABLE text and those of its own indexes and triggers
// (the name comes from the program's own table list, and is bound).
HandbookTableStructure StructureOf(sqlite3* db, const QByteArray& table)
{
    HandbookTableStructure structure;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT type = 'table', sql FROM main.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
                                "AND sql IS NOT NULL AND (type = 'table' OR type = 'index' OR type = 'trigger') "
                                "ORDER BY type = 'table' DESC, name COLLATE NOCASE",
                                -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, table.constData(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            break;
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        if (sqlite3_column_int(stmt, 0) != 0) {
            structure.exists = true;
            structure.sql = sql;
        } else {
            structure.others << sql;
        }
    }
    if (rc != SQLITE_DONE) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw DbError(QStringLiteral("the program could not read the directory's structure: %1").arg(why), rc);
    }
    sqlite3_finalize(stmt);
    return structure;
}

// What a statement over the instruction limit is refused for.
QString InstructionRefusal(int limit)
{
    if (limit == kHandbookStatementInstructions)
        return QStringLiteral("a statement of a directory that reads a table or calls a function may compile to at most "
                              "%1 instructions of SQLite's virtual machine")
            .arg(limit);
    return QStringLiteral("a statement of a directory may compile to at most %1 instructions of SQLite's virtual machine")
        .arg(limit);
}

// Whether SQLite's heap limit (sqlite3_hard_heap_limit64), when one is
// set, was met since the counts were last cleared (ClearMemoryPeaks): the
// most memory in use and the largest request then would pass it.
bool HeapLimitMet()
{
    const sqlite3_int64 limit = sqlite3_hard_heap_limit64(-1);
    sqlite3_int64 used = 0;
    sqlite3_int64 peak = 0;
    sqlite3_int64 request = 0;
    sqlite3_int64 largest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &peak, 0);
    sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &request, &largest, 0);
    return limit > 0 && peak + largest >= limit;
}

void ClearMemoryPeaks()
{
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
    sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &current, &peak, 1);
}

// Compiles the statement at tail (its line goes on to end, where a NUL ends
// it, so that SQLite reads no further than the statement and copies
// nothing). A statement that reads no table and calls no function may
// compile to more instructions than any other. Over the limit SQLite says it
// is out of memory, as when memory runs short; it is told as short of
// memory when SQLite's heap limit was met meanwhile, otherwise as over the
// limit (nothing is compiled again only to tell which).
int Compile(sqlite3* db, Scope& scope, const char* tail, const char* end, sqlite3_stmt** stmt, const char** next)
{
    const bool heapLimited = sqlite3_hard_heap_limit64(-1) > 0;
    auto attempt = [&](int instructions) {
        sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, std::min(scope.instructions, instructions));
        scope.refusal.clear();
        scope.calls = 0;
        scope.reads = 0;
        scope.madeTable = false;
        scope.changingSchema = false;
        *stmt = nullptr;
        if (heapLimited)
            ClearMemoryPeaks();
        return sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail) + 1, stmt, next);
    };
    int rc = attempt(kHandbookStatementInstructions);
    scope.noteGate();
    if ((rc & 0xff) != SQLITE_NOMEM || !scope.refusal.isEmpty() || scope.stopped || scope.stopAsked() || HeapLimitMet())
        return rc;
    if (scope.reads == 0 && scope.calls == 0) {
        rc = attempt(kHandbookLiteralInstructions);
        scope.noteGate();
        if (rc == SQLITE_OK && (scope.reads != 0 || scope.calls != 0)) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
            scope.refusal = InstructionRefusal(kHandbookStatementInstructions);
            return SQLITE_NOMEM;
        }
        if ((rc & 0xff) != SQLITE_NOMEM || !scope.refusal.isEmpty() || scope.stopped || scope.stopAsked() ||
            HeapLimitMet())
            return rc;
        scope.refusal = InstructionRefusal(kHandbookLiteralInstructions);
        return rc;
    }
    scope.refusal = InstructionRefusal(kHandbookStatementInstructions);
    return rc;
}

// The free space of the disk that holds the file (-1 when it cannot be told).
qint64 FreeBytesBeside(const QString& path)
{
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

QString DiskFullText(const QString& path)
{
    return QStringLiteral("the disk that holds the database file %1 is full").arg(QDir::toNativeSeparators(path));
}

// What a write that SQLite found full (SQLITE_FULL, "database or disk is
// full") in a statement met: the page limit that bounds the file's growth,
// or the disk that holds the file and its journal. SQLite may have rolled
// the table back by the time it says so, giving the disk its space again,
// so the disk is taken to have filled where it could not take the file's
// growth to the limit when the table began (what the statements add goes
// to the disk as the page cache writes it out), or where it is full now.
// The statements keep no temporary storage on disk (TempStorageInMemory).
QString FullRefusal(const QString& path, qint64 freeAtStart)
{
    const qint64 freeNow = FreeBytesBeside(path);
    if ((freeNow >= 0 && freeNow < 1024 * 1024) || (freeAtStart >= 0 && freeAtStart < kHandbookGrowthLimitBytes))
        return DiskFullText(path);
    return QStringLiteral("the update of one directory may add at most %1 MB to the database file")
        .arg(kHandbookGrowthLimitBytes / (1024 * 1024));
}

// Why a statement failed with rc, in words.
QString Failure(sqlite3* db, Scope& scope, int rc, const QString& path)
{
    if (IsLockCode(rc))
        return DatabaseInUseText(path) + QLatin1Char('.');
    // A write the meter refused is told to SQLite as a full disk.
    if (scope.wroteTooMuch())
        return WrittenRefusal(scope.bounds.tableWrittenBytes);
    if ((rc & 0xff) == SQLITE_NOMEM)
        return scope.refusal.isEmpty() ? QStringLiteral("out of memory") : scope.refusal;
    // A bound that ended the statement is told in its own words, whichever
    // way SQLite ended it.
    if ((rc & 0xff) == SQLITE_INTERRUPT && !scope.refusal.isEmpty())
        return scope.refusal;
    if ((rc & 0xff) == SQLITE_FULL && scope.refusal.isEmpty())
        scope.refusal = FullRefusal(path, scope.freeAtStart);
    const QString why = QString::fromUtf8(sqlite3_errmsg(db));
    return scope.refusal.isEmpty() ? why : why + QStringLiteral(" (") + scope.refusal + QLatin1Char(')');
}

// The gate armed for one statement of the scope, for its lifetime.
class GateWork {
public:
    explicit GateWork(Scope& scope) : m_gate(scope.gate)
    {
        if (m_gate)
            m_gate->begin(scope.bounds.statementMillis, &scope.tableTime);
    }
    ~GateWork() { end(); }
    void end()
    {
        if (m_gate)
            m_gate->end();
        m_gate = nullptr;
    }
    GateWork(const GateWork&) = delete;
    GateWork& operator=(const GateWork&) = delete;

private:
    SqliteMemoryGate* m_gate;
};

// Runs every statement of one line; "" when all ran, else why not (the stop
// sets scope.stopped).
QString RunLine(sqlite3* db, Scope& scope, const HandbookTableStructure& before, const QByteArray& line,
                const QString& path)
{
    const char* tail = line.constData();
    const char* const end = tail + line.size();
    while (tail < end) {
        if (scope.stopAsked()) {
            scope.stopped = true;
            return QStringLiteral("stopped");
        }
        if (scope.lockLost())
            return scope.inUse;
        if (const QString spent = scope.tableSpent(); !spent.isEmpty())
            return spent;
        scope.ticks = 0;
        scope.time.start(scope.bounds.statementMillis);
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        // What the statement holds, and its time, bounded at every allocation, compiling and running.
        GateWork work(scope);
        int rc = Compile(db, scope, tail, end, &stmt, &next);
        // A refusal of the gate fails the statement with the bound's words,
        // whatever SQLite, or the authorizer's own look at a name, made of it.
        if (scope.gateRefused()) {
            scope.refusal.clear();
            scope.noteGate();
            rc = SQLITE_NOMEM;
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            if (scope.stopped || scope.stopAsked()) {
                scope.stopped = true;
                return QStringLiteral("stopped");
            }
            return Failure(db, scope, rc, path);
        }
        if (!next || next <= tail)
            next = end;
        const char* const from = tail;
        tail = next;
        if (!stmt)
            continue;   // only blanks or a comment (the gate ends with the loop's turn)
        const QString kind = RefusedKind(from, next, !sqlite3_stmt_readonly(stmt));
        if (!kind.isEmpty()) {
            sqlite3_finalize(stmt);
            return QStringLiteral("not authorized (") + kind + QLatin1Char(')');
        }
        do
            rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW);
        sqlite3_finalize(stmt);
        work.end();
        // A refusal of the gate fails the statement with the bound's words,
        // whatever SQLite or a function of the program made of it (a
        // pattern that saw no value, a cache that made do).
        if (scope.gateRefused()) {
            scope.refusal.clear();
            rc = SQLITE_NOMEM;
        }
        scope.noteGate();
        if (rc != SQLITE_DONE) {
            if (scope.stopped || (IsLockCode(rc) && scope.stopAsked())) {
                scope.stopped = true;
                return QStringLiteral("stopped");
            }
            return Failure(db, scope, rc, path);
        }
        // The pages it changed beyond the cache's own size go out to the file
        // now (the meter counts them, and their journal's, as they are written).
        rc = scope.changedPages ? scope.changedPages->writeOutAfterStatement() : SQLITE_OK;
        if (rc != SQLITE_OK) {
            if (IsLockCode(rc) && scope.stopAsked()) {
                scope.stopped = true;
                return QStringLiteral("stopped");
            }
            // SQLite's message is not set by the write-out (it would say "not an error"): the result alone tells
            // what it met; a full disk, as the page limit is met only while a statement takes pages.
            QString why;
            if (IsLockCode(rc))
                why = DatabaseInUseText(path) + QLatin1Char('.');
            else if (scope.wroteTooMuch())
                why = WrittenRefusal(scope.bounds.tableWrittenBytes);
            else if ((rc & 0xff) == SQLITE_FULL)
                why = DiskFullText(path);
            else
                why = QString::fromUtf8(sqlite3_errstr(rc));
            // Rolled back here, at once, however the write-out failed: the pages it kept go with it. A write that
            // failed there (a full disk, the meter's bound) leaves SQLite unable to take the table's changes back
            // itself until the file is read again: the rollback journal would stay behind for whoever reads the
            // file next. Read once, it is played back and removed at once.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!IsLockCode(rc)) {
                const OwnLook look(db, scope);
                sqlite3_exec(db, "SELECT 1 FROM main.sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
            }
            return why;
        }
        // A table made again must be made as it was before the next
        // statement writes it: whatever else it would evaluate for them
        // (a default, a check) is not shown to the authorizer.
        if (scope.madeTable) {
            const OwnLook look(db, scope);
            const QString change = HandbookStructureChange(before, StructureOf(db, scope.table));
            if (!change.isEmpty())
                return change;
        }
    }
    return QString();
}

} // namespace

HandbookResult RunTable(Database& db, const QString& table, LineSource& lines, const std::function<void(int)>& progress,
                        const std::function<bool()>& stop)
{
    HandbookResult result;
    auto stopped = [&] {
        result.ok = false;
        result.stopped = true;
        result.error = QStringLiteral("stopped before the table's changes were committed");
        return result;   // the transaction rolls back
    };
    auto refused = [&](const QString& why) {
        result.ok = false;
        result.error = why;
        return result;   // the transaction rolls back
    };
    auto asked = [&stop] { return stop && stop(); };
    if (const QString missing = MissingSafeguard(); !missing.isEmpty())
        return refused(QStringLiteral("the directories cannot be updated with this SQLite library: ") + missing +
                       QStringLiteral("; nothing of the reply was run"));
    if (!SqliteWriteMeter::Meters(db.handle()))
        return refused(QStringLiteral("the directories cannot be updated on this connection: its writes do not pass "
                                      "through the program's file system, so what a directory writes cannot be "
                                      "bounded; nothing of the reply was run"));
    const HandbookBounds bounds = HandbookBoundsInForce();
    const LockWaitStop lockWaitStop(db, stop);
    const qint64 freeAtStart = FreeBytesBeside(db.path());
    // Another program's lock is waited for once in the table, whichever of
    // its statements, their writes of the page cache or its commit meets it.
    const OneLockWait oneWait(db);
    try {
        const TempStorageInMemory temp(db.handle());
        // Set before the transaction, given back after it (see there).
        const ChangedPagesKept changedPages(db.handle());
        // The write lock from the start: a deferred transaction that has
        // read first cannot wait for another writer.
        Transaction transaction(db, Transaction::Mode::Immediate);
        // Every byte the table's work makes reach the file system, up to the
        // commit; a rollback's writes are not refused (the meter has ended by
        // the time the transaction's end rolls the table back).
        SqliteWriteMeter written(bounds.tableWrittenBytes);
        const ChangeMark changesBefore = ChangesOf(db);
        const GrowthLimit growth(db);
        const FastFreeing freeing(db.handle());
        const QByteArray name = table.toUtf8();
        const HandbookTableStructure before = StructureOf(db.handle(), name);
        // The sizes in pages: a dictionary's after the update, one that may still be
        // updated (emptied or shrunk), and all of them together after it.
        const qint64 limitPages = kHandbookTableLimitBytes / growth.pageSize;
        const qint64 updatedPages = kHandbookUpdatedTableLimitBytes / growth.pageSize;
        const qint64 allPages = kHandbookTablesLimitBytes / growth.pageSize;
        PageCount pages(db.handle(), stop);
        // What was counted, when not the table's own pages.
        const QString counted = pages.own() ? QString()
                                            : QStringLiteral(" (counted as the pages of the whole database file in use: "
                                                             "this SQLite lacks dbstat, which counts one directory's own)");
        const qint64 pagesBefore = pages.table(name, updatedPages + 1);
        if (pagesBefore > updatedPages)
            return refused(QStringLiteral("the directory already holds more than %1%2, and a directory larger than that "
                                          "is not updated: emptying or making it again would keep the program from "
                                          "answering for a second or more; nothing of the reply was run")
                               .arg(SizeText(kHandbookUpdatedTableLimitBytes), counted));
        {
            Scope scope;
            scope.table = name;
            scope.bounds = bounds;
            scope.freeAtStart = freeAtStart;
            scope.db = db.handle();
            scope.changedPages = &changedPages;
            scope.written = &written;
            scope.tableTime.start(scope.bounds.tableMillis);
            scope.fileTables = TablesOfTheFile(db.handle());
            scope.stop = stop ? &stop : nullptr;
            scope.lockWaitRunOut = [&db] { return db.oneLockWaitRunOut(); };
            scope.inUse = DatabaseInUseText(db.path()) + QLatin1Char('.');
            // The gate's allocations end the statement at Close, or once no
            // write of the table can reach the file.
            const std::function<bool()> gateStop = [&] { return asked() || scope.lockLost(); };
            SqliteMemoryGate gate(scope.bounds.statementHeldBytes, &gateStop);
            scope.gate = &gate;
            ScopeGuard guard(db.handle(), scope);
            HandbookLineReader::Line line;
            while (lines.next(line)) {
                const int i = static_cast<int>(line.index);
                if (asked())
                    return stopped();
                if (progress)
                    progress(i);
                QString why;
                const char* const text = line.text.constData();
                const char* const nul =
                    static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(line.text.size())));
                if (line.tooLong)
                    why = QStringLiteral("a line of a directory's reply may be at most %1 long, and this one has %2 bytes")
                              .arg(SizeText(kHandbookLineBytes))
                              .arg(line.bytes);
                else if (line.undefinedAt >= 0)
                    why = QStringLiteral("a line of a directory's reply must be UTF-8 or windows-1251, and this one is "
                                         "not UTF-8 and has byte 0x%1 at byte %2, which windows-1251 does not define")
                              .arg(line.undefinedByte, 2, 16, QLatin1Char('0'))
                              .arg(line.undefinedAt + 1);
                else if (nul)
                    why = QStringLiteral("a line of a directory's reply may not hold a NUL byte, and this one has one "
                                         "at byte %1 (SQLite would read the line only up to it)")
                              .arg(nul - text + 1);
                else if (const QString early = RefusedBeforeCompiling(text, text + line.text.size()); !early.isEmpty())
                    why = QStringLiteral("not authorized (") + early + QLatin1Char(')');
                else if (!line.text.isEmpty())
                    why = RunLine(db.handle(), scope, before, line.text, db.path());
                if (scope.stopped)
                    return stopped();
                if (!why.isEmpty())
                    return refused(QStringLiteral("line %1 of the reply's block, \"%2\": %3")
                                       .arg(i + 1)
                                       .arg(QuotedLine(line.text), QuotedWords(why)));
            }
        }
        // The lists and the start read the table as it was made.
        const QString change = HandbookStructureChange(before, StructureOf(db.handle(), name));
        if (!change.isEmpty())
            return refused(QStringLiteral("after the reply's block ") + QuotedWords(change));
        const qint64 pagesAfter = pages.table(name, limitPages + 1);
        if (pagesAfter > limitPages)
            return refused(QStringLiteral("the update would leave the directory larger than %1%2, and a directory may "
                                          "hold at most %1")
                               .arg(SizeText(kHandbookTableLimitBytes), counted));
        // Together: counted only when the whole file in use could pass the bound,
        // and held against the table only when it grew.
        if (pagesAfter > pagesBefore && pages.used() > allPages) {
            qint64 all = pagesAfter;
            if (pages.own()) {
                for (const RHandbookTable& t : HandbookTables) {
                    const QByteArray other(t.Table.data(), static_cast<qsizetype>(t.Table.size()));
                    if (all > allPages)
                        break;
                    if (qstricmp(other.constData(), name.constData()) != 0)
                        all += pages.table(other, allPages + 1 - all);
                }
            }
            if (all > allPages)
                return refused(QStringLiteral("the update would leave the directories larger than %1 together%2, and the "
                                              "directories may hold at most %1 together")
                                   .arg(SizeText(kHandbookTablesLimitBytes), counted));
        }
        if (asked())
            return stopped();
        // Statements that changed nothing end without a commit, which would
        // wait for every other program that reads the file.
        if (ChangesOf(db) == changesBefore) {
            transaction.rollback();
            return result;
        }
        // The commit writes only pages the statements have already counted
        // against the page limit: a full disk, or the meter's bound on what
        // the table writes, is all it can meet.
        try {
            transaction.commit();
        } catch (const DbError& e) {
            if ((e.code() & 0xff) != SQLITE_FULL)
                throw;
            if (written.refused())
                return refused(WrittenRefusal(bounds.tableWrittenBytes));
            return refused(e.message() + QStringLiteral(" (") + DiskFullText(db.path()) + QLatin1Char(')'));
        }
        result.writtenBytes = written.written();
    } catch (const DbError& e) {
        if (asked())
            return stopped();
        result.ok = false;
        if (IsLockCode(e.code()))
            result.error = DatabaseInUseText(db.path()) + QLatin1Char('.');
        else if ((e.code() & 0xff) == SQLITE_FULL)
            result.error = e.message() + QStringLiteral(" (") + FullRefusal(db.path(), freeAtStart) + QLatin1Char(')');
        else
            result.error = QuotedWords(e.message());
    }
    return result;
}

} // namespace kt::handbook
