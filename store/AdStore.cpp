/*
 * Writes ads of each section to the database and keeps the host's loaded list rows in step with
 * what was written. Adding, editing and version restore first check a right. Every write (add,
 * edit, sold or unsold mark, delete, restore) runs inside a WriteScope that commits only after the
 * row change, the history check and any extra write have all succeeded; an exception goes to fail,
 * which shows a message and returns false. Only after a commit are the rows in m_states inserted,
 * refreshed, patched, removed or reloaded, and the observer told. ColumnValues gathers column
 * assignments checked against the table description, and WriteKeptRecordsFirst runs the installed
 * hook before a write reads the stored row state.
 */
#include "store/AdStore.h"

#include "core/db/DataModule.h"
#include "core/db/DatabaseWritable.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/text/StoredText.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "sections/CellFormatter.h"
#include "sections/ListColumns.h"
#include "sections/SectionState.h"
#include "sections/SqlTexts.h"
#include "store/FieldInfo.h"
#include "store/HistoryLog.h"
#include "store/NewCarIds.h"
#include "store/ProcessHook.h"
#include "store/RowState.h"
#include "store/StoreSql.h"

#include <QCoreApplication>
#include <QSet>

namespace kt {

namespace {

// The three failure texts are only marked for translation here; Tr translates them when fail shows
// one.
const char* const kNotAdded = QT_TRANSLATE_NOOP("KtOffline", "Record is not added");
const char* const kNotUpdated = QT_TRANSLATE_NOOP("KtOffline", "Record is not updated");
const char* const kNotDeleted = QT_TRANSLATE_NOOP("KtOffline", "Record is not deleted");

// Indexes BaseTables without a range check, so the section must already be valid.
QString BaseTable(int section)
{
    return ToQString(BaseTables[section]);
}

// The columns the store itself writes on a new ad; a caller's value for
// one of them gives way.
bool IsStampedOnAdd(const QString& name)
{
    // Matched case-insensitively, so a caller's "DateIn" is dropped too; AddAd then sets each of
    // these seven columns itself.
    static const char* const kStamped[] = {"hash", "datein", "l_ktuser", "local_param", "local_value", "saled",
                                           "id_user"};
    for (const char* s : kStamped)
        if (name.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// On an edit only these two are dropped; a caller may still set hash, saled or the state columns,
// though UpdateAd overwrites the state columns when the resolved state carries them.
bool IsStampedOnEdit(const QString& name)
{
    return name.compare(QLatin1String("datein"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("l_ktuser"), Qt::CaseInsensitive) == 0;
}

// Collects "column = ?" assignments or insert columns, a later value for a
// column replacing an earlier one, every name checked against the table.
class ColumnValues {
public:
    // The table's description; throws DbError when it cannot be read or the
    // file holds no such table.
    ColumnValues(Database& db, const QString& table)
        : m_fields(TableFields::Read(db, table))
    {
        // An empty description counts as a missing table, so every later set() can check names
        // against m_fields.
        if (m_fields.isEmpty())
            throw NoSuchTableError(table);
    }
    // The caller's columns, each normalised for the table, except those the
    // store stamps itself.
    void setCallerFields(const AdFields& fields, bool (*stamped)(const QString&))
    {
        // Each field goes through set(), so an unknown column throws DbError and a repeated name
        // keeps its last value.
        for (const AdField& f : fields)
            if (!stamped(f.name))
                set(f.name, NormalizeValue(m_fields, f.name, f.value));
    }
    // Stores the value under the table's own spelling of the column. Callers set their fields
    // first and the store's columns after, so the store's value wins: in UpdateAd a caller's
    // local_param is replaced when the resolved state holds one.
    void set(const QString& name, const SqlValue& value)
    {
        const TFieldInfo* info = m_fields.find(name);
        if (!info)
            throw DbError(QStringLiteral("The table has no column %1").arg(name), 1);
        // Re-setting a column overwrites its value in place, so the column keeps its first
        // position and m_names and m_values stay the same length.
        if (SqlValue* held = valueOf(info->Name)) {
            *held = value;
            return;
        }
        // The two vectors grow together; entry i of one pairs with entry i of the other, which
        // assignments(), columns(), placeholders() and values() rely on.
        m_names.push_back(info->Name);
        m_values.push_back(value);
    }
    // The column's name as the table spells it; "" when it has no such column.
    QString columnName(const QString& name) const
    {
        const TFieldInfo* info = m_fields.find(name);
        return info ? info->Name : QString();
    }
    // The value set for a column so far; null when none.
    SqlValue* valueOf(const QString& name)
    {
        // Linear, case-insensitive search over the few columns set so far.
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
                return &m_values[i];
        return nullptr;
    }
    // Gives quoted "name = ?" pairs in m_names order, matching values(); UpdateAd appends the ad
    // id after them for the where clause.
    QString assignments() const
    {
        QStringList parts;
        for (const QString& n : m_names)
            parts.append(QuoteIdent(n) + QStringLiteral(" = ?"));
        return parts.join(QStringLiteral(", "));
    }
    QString columns() const
    {
        QStringList parts;
        for (const QString& n : m_names)
            parts.append(QuoteIdent(n));
        return parts.join(QStringLiteral(", "));
    }
    // One mark per column: three columns give "?, ?, ?".
    QString placeholders() const
    {
        QStringList parts;
        for (size_t i = 0; i < m_names.size(); ++i)
            parts.append(QStringLiteral("?"));
        return parts.join(QStringLiteral(", "));
    }
    bool isEmpty() const { return m_names.empty(); }
    const SqlParams& values() const { return m_values; }

private:
    // Read once in the constructor; every set() and columnName() looks names up here.
    const TableFields m_fields;
    std::vector<QString> m_names;
    SqlParams m_values;
};

// The last list column showing this query column; -1 when none.
int LastColumnOf(int section, const char* column)
{
    // Keeps the last match: when list columns 2 and 5 both show the query column, it returns 5.
    const auto columns = ListColumns(section);
    int found = -1;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Convert.Column == column)
            found = static_cast<int>(i);
    return found;
}

// The two state columns read before a change, passed to ResolveRowState or ConditionHolds.
struct AdState {
    QString localParam;
    QString localValue;
};

AdState ReadAdState(Database& db, int section, qint64 adId)
{
    Query q(db);
    // The id is bound as a parameter and only the quoted table name goes into the text.
    q.open(QStringLiteral("select local_param, local_value from %1 where id = ?").arg(QuoteIdent(BaseTable(section))),
           {adId});
    // A missing ad throws, so the caller's catch reports it and its scope is never committed.
    if (q.isEmpty())
        throw DbError(QStringLiteral("The ad %1 is no longer in the table").arg(adId), 1);
    // Row 0, columns 0 and 1, in the order of the select.
    return {q.text(0, 0), q.text(0, 1)};
}

void RequireOneRow(Database& db, qint64 adId)
{
    // changes() counts the rows the last statement touched; zero means the id is gone, and the
    // throw keeps the scope from committing.
    if (db.changes() != 1)
        throw DbError(QStringLiteral("The ad %1 is no longer in the table").arg(adId), 1);
}

// A section without history passes even when nothing was written; in a section with history a
// missing row fails the whole write.
void RequireHistory(bool written, int section)
{
    if (!written && HasHistory(section))
        throw DbError(QStringLiteral("The history row was not written"), 1);
}

} // namespace

// Names and values are paired by index up to the shorter list: three names with two values give
// two fields and drop the third name. Names are trimmed, values are kept as ParseValueItems
// returns them.
AdFields AdFieldsFromText(const QString& fields, const QString& values, QChar separator)
{
    const QStringList names = fields.split(separator);
    const QStringList items = ParseValueItems(values, separator);
    AdFields out;
    const qsizetype n = std::min(names.size(), items.size());
    out.reserve(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        out.push_back({names[i].trimmed(), items[i]});
    return out;
}

// --- AdStore ------------------------------------------------------------------

AdStore::AdStore(TDtModMain& dm)
    : m_dm(dm)
{
}

// A function-local static, built on the first call and bound to TDtModMain::Instance().
AdStore& AdStore::Program()
{
    static AdStore store(TDtModMain::Instance());
    return store;
}

// The rules hold until releaseRestoreRules resets them; RestoreAdVersion then falls back to
// DefaultRestoreRules and DefaultCopyRules.
void AdStore::setRestoreRules(const RestoreRuleLines& restore, const RestoreRuleLines& copy)
{
    m_restoreRules = TRestoreStruct(restore);
    m_copyRules = TRestoreStruct(copy);
}

void AdStore::releaseRestoreRules()
{
    m_restoreRules.reset();
    m_copyRules.reset();
}

// Returns -1 for an invalid section, no host, no loaded states, or a host row outside the loaded
// rows, so callers may index the rows without another bound check.
int AdStore::currentRow(int section) const
{
    if (!IsSection(section) || !m_host || !m_states)
        return -1;
    const int row = m_host->currentRow(section);
    const auto& rows = (*m_states)[section].rows;
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return -1;
    return row;
}

// The id is the text of the IdCols[section] cell; a missing column or non-numeric text gives -1,
// which each caller treats as "no ad".
qint64 AdStore::currentAdId(int section) const
{
    const int row = currentRow(section);
    if (row < 0)
        return -1;
    const QStringList& cells = (*m_states)[section].rows[static_cast<size_t>(row)];
    const int idCol = IdCols[section];
    if (idCol < 0 || idCol >= cells.size())
        return -1;
    bool ok = false;
    const qint64 id = cells[idCol].toLongLong(&ok);
    return ok ? id : -1;
}

// Matches the id cell against QString::number(adId); callers treat a negative row as "not loaded".
int AdStore::rowOfAd(int section, qint64 adId) const
{
    if (!IsSection(section) || !m_states || adId < 0)
        return -1;
    return (*m_states)[section].rows.findRow(IdCols[section], QString::number(adId));
}

// Keeps the exception text in m_lastError, shows the message with WriteFailureNote for the DB1
// file, and returns false so a catch block can return its result directly.
bool AdStore::fail(const QString& text, const std::exception& e)
{
    m_lastError = QString::fromUtf8(e.what());
    SkinMessageDlg(text + WriteFailureNote(e, m_dm.DB1.path()), MsgDlgType::Error, mbOK);
    return false;
}

void AdStore::viewChanged(int section)
{
    if (m_observer)
        m_observer->sectionViewChanged(section);
}

// --- Adding -------------------------------------------------------------------

bool AdStore::AddAd(int section, const AdFields& fields, QString* hash, const AlsoWrite& alsoWrite)
{
    // Unknown sections and a missing AdvAdd right return false without any message.
    if (!IsSection(section))
        return false;
    if (!HasRight(m_dm, QString::fromLatin1(right::AdvAdd), true))
        return false;
    Database& db = m_dm.DB1;
    const QString table = BaseTable(section);
    // Made before the scope so the same hash reaches alsoWrite and, after the commit, the caller.
    const QString newHash = NewAdHash();
    qint64 addedId = 0;
    try {
        ColumnValues values(db, table);
        values.setCallerFields(fields, IsStampedOnAdd);
        // A new ad starts from empty state; the resolved saled, local_param and local_value are
        // written as given.
        const RowStateChange state = ResolveRowState(AdOperation::New, QString(), QString());
        values.set(QStringLiteral("saled"), *state.saled);
        values.set(QStringLiteral("local_param"), *state.localParam);
        values.set(QStringLiteral("local_value"), *state.localValue);
        values.set(QStringLiteral("id_user"), GetProgramId());
        values.set(QStringLiteral("hash"), newHash);
        values.set(QStringLiteral("datein"), DateinNow());
        values.set(QStringLiteral("l_ktuser"), LoggedUserId);

        // The table description was read before this point; from here to commit() the insert, the
        // history row and alsoWrite form one unit, and an exception in any of them skips the
        // commit.
        WriteScope scope(db);
        // A car ad takes its id by the rule every new car ad follows (never
        // one that a record of "Move data" names); the others SQLite's.
        if (section == Auto)
            values.set(QStringLiteral("id"), NewCarId(db));
        // Column list and placeholders come from the same ColumnValues, so names and bound values
        // stay in order.
        db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(QuoteIdent(table), values.columns(), values.placeholders()),
                values.values());
        const qint64 newId = db.lastInsertRowId();
        // Kept outside the try so insertRow can use it after the commit.
        addedId = newId;
        RequireHistory(LogAdChange(db, section, HistAction::Add, newId), section);
        if (alsoWrite)
            alsoWrite(db, newId, newHash);
        scope.commit();
    } catch (const std::exception& e) {
        return fail(Tr(kNotAdded), e);
    }
    // The hash and the list row are handed out only after a successful commit; on failure the
    // caller's hash is left untouched.
    if (hash)
        *hash = newHash;
    insertRow(section, addedId);
    return true;
}

// Text form: splits fields and values with AdFieldsFromText and writes no extra rows.
bool AdStore::AddAd(int section, const QString& fields, const QString& values, QString& hash)
{
    return AddAd(section, AdFieldsFromText(fields, values), &hash);
}

// --- What runs first -------------------------------------------------------------

namespace {
using KeptFirstHook = ProcessHook<struct WriteKeptFirstTag, WriteKeptFirst>;
} // namespace

// Installs the process-wide callback through ProcessHook and returns what its Set gives back.
WriteKeptFirst SetWriteKeptFirst(WriteKeptFirst write)
{
    return KeptFirstHook::Set(std::move(write));
}

void WriteKeptRecordsFirst(Database& db)
{
    // Runs only when a callback is set, the database is open and no transaction is active, so the
    // callers run it before opening their own WriteScope.
    if (const WriteKeptFirst& write = KeptFirstHook::Get(); write && db.isOpen() && !db.inTransaction())
        write(db);
}

// --- Editing ------------------------------------------------------------------

bool AdStore::UpdateAd(int section, const AdFields& fields, std::optional<bool> photosChanged, const AlsoWrite& alsoWrite)
{
    // Acts on the ad of the host's current row; with no current ad it returns false without a
    // message.
    const qint64 adId = currentAdId(section);
    if (adId < 0)
        return false;
    return UpdateAd(section, adId, fields, photosChanged, alsoWrite);
}

bool AdStore::UpdateAd(int section, qint64 adId, const AdFields& fields, std::optional<bool> photosChanged,
                       const AlsoWrite& alsoWrite)
{
    // A negative id, unknown section or missing AdvEdit right returns false without a message.
    if (!IsSection(section) || adId < 0)
        return false;
    if (!HasRight(m_dm, QString::fromLatin1(right::AdvEdit), true))
        return false;
    Database& db = m_dm.DB1;
    const QString table = BaseTable(section);
    // The edit is written over the row an immediate mark would have left,
    // when the store resolves its state (a caller that sets the state read
    // it before: the record's later write settles it).
    if (photosChanged)
        WriteKeptRecordsFirst(db);
    try {
        ColumnValues values(db, table);
        values.setCallerFields(fields, IsStampedOnEdit);

        WriteScope scope(db);
        // The state is read inside the scope, so the read and the update see the same row.
        if (photosChanged) {
            const AdState before = ReadAdState(db, section, adId);
            const RowStateChange state =
                ResolveRowState(AdOperation::Edit, before.localParam, before.localValue, *photosChanged);
            // Only the parts ResolveRowState fills are written; an empty part leaves the caller's
            // value, or the stored one.
            if (state.localParam)
                values.set(QStringLiteral("local_param"), *state.localParam);
            if (state.localValue)
                values.set(QStringLiteral("local_value"), *state.localValue);
        }
        // Always stamped, so the assignment list is never empty.
        values.set(QStringLiteral("datein"), DateinNow());
        values.set(QStringLiteral("l_ktuser"), LoggedUserId);
        SqlParams params = values.values();
        // The id goes last to bind the where placeholder after all the set values.
        params.push_back(adId);
        db.exec(QStringLiteral("update %1 set %2 where id = ?").arg(QuoteIdent(table), values.assignments()), params);
        // An id that vanished changes no row and throws here, before any history is written.
        RequireOneRow(db, adId);
        RequireHistory(LogAdChange(db, section, HistAction::Edit, adId), section);
        if (alsoWrite)
            alsoWrite(db, adId,
                      db.scalar(QStringLiteral("select hash from %1 where id = ?").arg(QuoteIdent(table)), {adId}));
        scope.commit();
    } catch (const std::exception& e) {
        return fail(Tr(kNotUpdated), e);
    }
    // Re-reads the loaded row through the list query; when the ad is not loaded, rowOfAd gives -1
    // and refreshRow does nothing.
    refreshRow(section, rowOfAd(section, adId), adId);
    viewChanged(section);
    return true;
}

bool AdStore::UpdateAd(int section, const QString& fields, const QString& values, int /*reserved*/)
{
    // The int parameter is not read.
    return UpdateAd(section, AdFieldsFromText(fields, values));
}

bool AdStore::CheckAdToUpdate(int section, qint64 adId)
{
    // Only checks that the ad still exists; no right is checked and nothing is written. A missing
    // ad is reported with the "not updated" message.
    if (!IsSection(section))
        return false;
    try {
        Query q(m_dm.DB1);
        q.open(QStringLiteral("select id from %1 where id = ?").arg(QuoteIdent(BaseTable(section))), {adId});
        if (q.isEmpty())
            throw DbError(QStringLiteral("The ad %1 is no longer in the table").arg(adId), 1);
        return true;
    } catch (const std::exception& e) {
        return fail(Tr(kNotUpdated), e);
    }
}

// --- Single columns -----------------------------------------------------------

QString AdStore::GetAdField(int section, qint64 adId, const QString& field)
{
    // "|" is the result for every failure: unknown section, unknown column, missing ad or a
    // database error.
    const QString failed = QStringLiteral("|");
    if (!IsSection(section))
        return failed;
    try {
        Database& db = m_dm.DB1;
        // FindColumn resolves the requested name against the table's columns; an empty result
        // means no such column.
        const QString column = FindColumn(TableColumnNames(db, BaseTable(section)), field);
        if (column.isEmpty())
            return failed;
        Query q(db);
        // The id is selected first, so the wanted value is column 1.
        q.open(QStringLiteral("select id, %1 from %2 where id = ?").arg(QuoteIdent(column), QuoteIdent(BaseTable(section))),
               {adId});
        if (q.isEmpty())
            return failed;
        return ReadStoredText(q.text(0, 1));
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return failed;
    }
}

bool AdStore::GetCurrentRowField(int section, const QString& field, QString& value)
{
    const qint64 adId = currentAdId(section);
    if (adId < 0)
        return false;
    // Returns true whenever a current ad exists, even if the read gave "|".
    value = GetAdField(section, adId, field);
    return true;
}

bool AdStore::SetCurrentRowField(int section, const QString& field, const QString& value)
{
    const qint64 adId = currentAdId(section);
    if (adId < 0)
        return false;
    try {
        Database& db = m_dm.DB1;
        // Writes this one column only: it stamps no datein or user, writes no history row and
        // leaves the loaded row as it is.
        const QString column = FindColumn(TableColumnNames(db, BaseTable(section)), field);
        if (column.isEmpty())
            throw DbError(QStringLiteral("The table has no column %1").arg(field), 1);
        WriteScope scope(db);
        db.exec(QStringLiteral("update %1 set %2 = ? where id = ?").arg(QuoteIdent(BaseTable(section)), QuoteIdent(column)),
                {value, adId});
        scope.commit();
        return true;
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
}

// --- Sold, not sold, deleted ----------------------------------------------------

bool AdStore::MarkAdSold(int section, qint64 adId)
{
    return markSold(section, adId, true);
}

bool AdStore::MarkAdUnsold(int section, qint64 adId)
{
    return markSold(section, adId, false);
}

bool AdStore::MarkAdSold(int section)
{
    return markSold(section, currentAdId(section), true);
}

bool AdStore::MarkAdUnsold(int section)
{
    return markSold(section, currentAdId(section), false);
}

bool AdStore::markSold(int section, qint64 adId, bool sold)
{
    if (!IsSection(section) || adId < 0)
        return false;
    // The host asks with the key "seld" or "unseld" and the ad id; only mrNo cancels, and without
    // a host no question is asked.
    if (m_host
        && m_host->confirm(sold ? QStringLiteral("seld") : QStringLiteral("unseld"), QString::number(adId)) == mrNo)
        return false;
    Database& db = m_dm.DB1;
    const QString table = BaseTable(section);
    // Kept records are written before the scope opens, so the state read below already sees them.
    WriteKeptRecordsFirst(db);
    QString saled;
    QString localValue;
    try {
        WriteScope scope(db);
        const AdState before = ReadAdState(db, section, adId);
        // ResolveRowState decides which of saled, local_param, local_value and datein change; only
        // the parts it fills are added to the update.
        const RowStateChange state =
            ResolveRowState(sold ? AdOperation::Sold : AdOperation::Unsold, before.localParam, before.localValue);
        QStringList sets;
        SqlParams params;
        // Adds a column and its value together, so the id pushed after them binds the where
        // placeholder.
        auto set = [&](const char* column, const QString& value) {
            sets.append(QString::fromLatin1(column) + QStringLiteral(" = ?"));
            params.push_back(value);
        };
        if (state.saled)
            set("saled", *state.saled);
        if (state.localParam)
            set("local_param", *state.localParam);
        if (state.localValue)
            set("local_value", *state.localValue);
        if (state.stampDate)
            set("datein", DateinNow());
        params.push_back(adId);
        db.exec(QStringLiteral("update %1 set %2 where id = ?").arg(QuoteIdent(table), sets.join(QStringLiteral(", "))),
                params);
        RequireOneRow(db, adId);
        RequireHistory(LogAdChange(db, section, sold ? HistAction::Saled : HistAction::Unsaled, adId), section);
        Query back(db);
        // Reads back the stored saled and local_value inside the scope, so the loaded row can be
        // patched without a full list query.
        back.open(QStringLiteral("select id, saled, local_value from %1 where id = ?").arg(QuoteIdent(table)), {adId});
        saled = back.fieldAsText(QStringLiteral("saled"));
        localValue = back.fieldAsText(QStringLiteral("local_value"));
        scope.commit();
    } catch (const std::exception& e) {
        return fail(Tr(kNotUpdated), e);
    }
    // The ad's row where the list holds it now (a reload may have landed
    // while the confirmation was open).
    if (const int row = rowOfAd(section, adId); row >= 0) {
        // Only the saled and local_value cells are patched, at the last list column showing each;
        // other cells, datein among them, keep their loaded text.
        QStringList& cells = (*m_states)[section].rows[static_cast<size_t>(row)];
        const int saledCol = LastColumnOf(section, "saled");
        const int valueCol = LastColumnOf(section, "local_value");
        if (saledCol >= 0 && saledCol < cells.size())
            cells[saledCol] = saled;
        if (valueCol >= 0 && valueCol < cells.size())
            cells[valueCol] = localValue;
        if (m_observer)
            m_observer->rowsChanged(section, row, row);
    }
    viewChanged(section);
    return true;
}

bool AdStore::DeleteCurrentAd(int section)
{
    // With no current ad the id is -1 and DeleteAd returns false.
    return DeleteAd(section, currentAdId(section));
}

bool AdStore::DeleteAd(int section, qint64 adId)
{
    // Neither a right nor a confirmation is asked for here.
    if (!IsSection(section) || adId < 0)
        return false;
    Database& db = m_dm.DB1;
    const QString table = BaseTable(section);
    WriteKeptRecordsFirst(db);
    try {
        WriteScope scope(db);
        const AdState before = ReadAdState(db, section, adId);
        // The ad stays in the table: the delete rewrites its state columns and datein as
        // ResolveRowState decides, then the loaded row is removed.
        const RowStateChange state = ResolveRowState(AdOperation::Delete, before.localParam, before.localValue);
        db.exec(QStringLiteral("update %1 set local_value = ?, local_param = ?, datein = ? where id = ?")
                    .arg(QuoteIdent(table)),
                {*state.localValue, *state.localParam, DateinNow(), adId});
        RequireOneRow(db, adId);
        RequireHistory(LogAdChange(db, section, HistAction::Delete, adId), section);
        scope.commit();
    } catch (const std::exception& e) {
        return fail(Tr(kNotDeleted), e);
    }
    if (const int row = rowOfAd(section, adId); row >= 0)
        removeRow(section, row);
    viewChanged(section);
    return true;
}

// --- Version restore ----------------------------------------------------------

bool AdStore::RestoreAdVersion(int section, qint64 historyRowId)
{
    // Needs a section with history and a restore table; otherwise it returns false at once.
    if (!HasHistory(section) || ResTables[section].empty())
        return false;
    Database& db = m_dm.DB1;
    const QString table = BaseTable(section);
    const QString res = ToQString(ResTables[section]);
    Query version(db);
    try {
        // historyRowId is the id of a row in the restore table; its par_id column names the ad to
        // restore.
        version.open(QStringLiteral("select * from %1 where id = ?").arg(QuoteIdent(res)), {historyRowId});
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
    // A missing version, a missing par_id column or a non-numeric par_id returns false without a
    // message.
    if (version.isEmpty() || !version.hasField(QStringLiteral("par_id")))
        return false;
    bool isNumber = false;
    const qint64 adId = version.fieldAsText(QStringLiteral("par_id")).toLongLong(&isNumber);
    if (!isNumber)
        return false;
    // The right is checked only once the version has named an ad, and before anything is written.
    if (!HasRight(m_dm, QString::fromLatin1(right::AdvEdit), true))
        return false;

    WriteKeptRecordsFirst(db);
    // Rules set by setRestoreRules are used when present, otherwise the defaults; both are copied
    // for this call.
    const TRestoreStruct restoreRules = m_restoreRules ? *m_restoreRules : DefaultRestoreRules();
    const TRestoreStruct copyRules = m_copyRules ? *m_copyRules : DefaultCopyRules();
    try {
        WriteScope scope(db);
        const AdState current = ReadAdState(db, section, adId);
        // Computed from the ad's state before the restore and used twice below.
        const bool neverSent = ConditionHolds(StateCondition::NeverSent, current.localParam, current.localValue);
        ColumnValues values(db, table);
        // Walks the version's columns in order: skipped columns are dropped and renamed ones
        // written to their target column.
        for (int c = 0; c < version.fieldCount(); ++c) {
            const QString column = version.fieldName(c);
            if (restoreRules.isSkipped(column))
                continue;
            const auto rename = restoreRules.renameOf(column);
            const QString target = values.columnName(rename ? *rename : column);
            if (target.isEmpty())
                continue;   // a history-only column (Sound's hash_) has no place in the ad
            if (values.valueOf(target))
                continue;   // first assignment of a column wins, as the rules' lines do
            const QString versionText = version.text(0, c);
            // A missing value is written as the empty text, as the history holds it.
            SqlValue value = version.type(0, c) == CellType::Null ? SqlValue(QString()) : version.value(0, c);
            // A forced value replaces only a column that was not renamed, and not when the
            // version's text, lowered, equals rowstate::Del.
            if (!rename) {
                if (const auto forced = restoreRules.forcedOf(column);
                    forced && versionText.toLower() != QLatin1String(rowstate::Del))
                    value = *forced;
            }
            if (target.compare(QLatin1String("hash"), Qt::CaseInsensitive) == 0 && versionText.isEmpty())
                continue;   // a restored version carries no hash: the ad keeps its own
            if (target.compare(QLatin1String("local_param"), Qt::CaseInsensitive) == 0 && neverSent
                && value.toString() == QLatin1String(rowstate::UpdateRestored))
                value = QString::fromLatin1(rowstate::Add);   // the site has never had it: still new
            values.set(target, value);
        }
        if (neverSent) {
            // Deleting an ad that was never sent leaves it unsent for good, as the delete command does.
            const SqlValue* param = values.valueOf(QStringLiteral("local_param"));
            if (param && param->toString().toLower() == QLatin1String(rowstate::Del))
                values.set(QStringLiteral("local_value"), QString::fromLatin1(rowstate::SentNoNumber));
        }
        // An empty set list throws, so nothing is committed.
        if (values.isEmpty())
            throw DbError(QStringLiteral("The version has no column to restore"), 1);
        SqlParams params = values.values();
        params.push_back(adId);
        db.exec(QStringLiteral("update %1 set %2 where id = ?").arg(QuoteIdent(table), values.assignments()), params);
        RequireOneRow(db, adId);
        // LogRestoredAd writes the history row using the copy rules.
        RequireHistory(LogRestoredAd(db, section, adId, copyRules), section);
        scope.commit();
    } catch (const std::exception& e) {
        return fail(Tr(kNotUpdated), e);
    }
    // Many columns may have changed, so the host reloads the whole section instead of patching one
    // row.
    if (m_host)
        m_host->loadSection(section);
    return true;
}

// --- The loaded rows ----------------------------------------------------------

bool AdStore::listRows(int section, const QString& condition, const SqlParams& params,
                       std::vector<QStringList>* rows)
{
    try {
        Query q(m_dm.DB1);
        // The condition starts with a space and brings its own placeholders, as in " bs.id = ?"
        // with the ad id.
        q.open(SqlText(section, kListQuery) + QStringLiteral(" WHERE ") + WhereFragment(section, kWhereHead)
                   + condition,
               params);
        std::vector<CellFormatter> formatters = SectionCellFormatters(section);
        // A non-empty text from bind means the formatter could not bind to the query; the read
        // returns false without setting m_lastError.
        for (CellFormatter& f : formatters)
            if (!f.bind(q).isEmpty())
                return false;
        // One list of cells per record, one cell per formatter in formatter order.
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList cells;
            cells.reserve(static_cast<qsizetype>(formatters.size()));
            for (const CellFormatter& f : formatters)
                cells.append(f.text(q, r));
            rows->push_back(std::move(cells));
        }
        return true;
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
}

void AdStore::insertRow(int section, qint64 adId)
{
    // A place of -1 makes appendRows add the row at the end.
    appendRows(section, QStringLiteral(" bs.id = ?"), {adId}, m_states ? placeOfNewAd(section, adId) : -1);
}

// Finds the first loaded row whose id sorts after the new one when the list is ordered by id
// first; any other order places it last. Ascending rows with ids 3, 7, 9 and new id 8 give row 2;
// descending 9, 7, 3 give row 1. Cells that are not numbers are passed over.
int AdStore::placeOfNewAd(int section, qint64 adId) const
{
    const SectionState& state = (*m_states)[section];
    const int end = state.rows.count();
    const int idColumn = IdCols[section];
    if (idColumn < 0)
        return end;
    // The first term decides: ids are unique.
    const QString first = state.sortOrder.OrderText.section(QLatin1Char(','), 0, 0).simplified();
    int direction = 0;
    if (first.compare(QLatin1String("bs.id Asc"), Qt::CaseInsensitive) == 0)
        direction = 1;
    else if (first.compare(QLatin1String("bs.id Desc"), Qt::CaseInsensitive) == 0)
        direction = -1;
    else
        return end;
    for (int r = 0; r < end; ++r) {
        bool isNumber = false;
        const qint64 id = state.rows.cell(r, idColumn).toLongLong(&isNumber);
        if (isNumber && (direction > 0 ? id > adId : id < adId))
            return r;
    }
    return end;
}

void AdStore::appendRows(int section, const QString& condition, const SqlParams& params, int at)
{
    if (!m_states)
        return;
    std::vector<QStringList> added;
    if (!listRows(section, condition, params, &added)) {
        // The ad is saved; only its list row could not be read: show the list afresh.
        if (m_host)
            m_host->loadSection(section);
        return;
    }
    // No row came back, for example when the list's where clause leaves the ad out; only the view
    // is told.
    if (added.empty()) {
        viewChanged(section);
        return;
    }
    auto& rows = (*m_states)[section].rows;
    // A place out of range falls back to the end. Two rows placed at 5 give first 5 and last 6 for
    // the observer.
    const int first = at >= 0 && at < rows.count() ? at : rows.count();
    const int last = first + static_cast<int>(added.size()) - 1;
    if (m_observer)
        m_observer->rowsAboutToBeInserted(section, first, last);
    int row = first;
    for (QStringList& r : added)
        rows.insert(row++, std::move(r));
    if (m_observer)
        m_observer->rowsInserted(section, first, last);
    viewChanged(section);
}

void AdStore::refreshRow(int section, int row, qint64 adId)
{
    // Does nothing when the rows are not loaded, the read fails or the ad no longer matches the
    // list query.
    if (!m_states || row < 0)
        return;
    std::vector<QStringList> fresh;
    if (!listRows(section, QStringLiteral(" bs.id = ?"), {adId}, &fresh) || fresh.empty())
        return;
    auto& rows = (*m_states)[section].rows;
    // Checked after the read, against the rows as they are now.
    if (row >= static_cast<int>(rows.size()))
        return;
    rows[static_cast<size_t>(row)] = std::move(fresh.front());
    if (m_observer)
        m_observer->rowsChanged(section, row, row);
}

void AdStore::RefreshAds(int section, const QList<qint64>& adIds)
{
    if (!m_states || !IsSection(section))
        return;
    // One pass over the loaded rows finds every ad's row.
    QSet<QString> wanted;
    for (const qint64 id : adIds)
        wanted.insert(QString::number(id));
    const int idCol = IdCols[section];
    const auto& rows = (*m_states)[section].rows;
    std::vector<std::pair<int, qint64>> found;
    // Stops once as many rows are found as there are distinct ids; a repeated id in adIds counts
    // once.
    for (size_t i = 0; i < rows.size() && found.size() < size_t(wanted.size()); ++i)
        if (idCol < rows[i].size() && wanted.contains(rows[i][idCol]))
            found.emplace_back(int(i), rows[i][idCol].toLongLong());
    for (const auto& [row, id] : found)
        refreshRow(section, row, id);
    // One view notice after all the refreshes, instead of one per ad.
    viewChanged(section);
}

void AdStore::removeRow(int section, int row)
{
    // No bounds check; callers pass a row from rowOfAd or currentRow. The observer hears about the
    // removal before and after the erase.
    auto& rows = (*m_states)[section].rows;
    if (m_observer)
        m_observer->rowAboutToBeRemoved(section, row);
    rows.erase(rows.begin() + row);
    if (m_observer)
        m_observer->rowRemoved(section, row);
}

void AdStore::DeleteCurrentGridRow(int section)
{
    // Removes only the loaded row; the database is not touched.
    const int row = currentRow(section);
    if (row < 0)
        return;
    removeRow(section, row);
    viewChanged(section);
}

// --- Name-value rows ------------------------------------------------------------

void InsertNameValues(Database& db, const QString& table, const QStringList& lines)
{
    // Each line is "name|value", split at the first bar: "price|100" sets price to "100", "a|b|c"
    // sets a to "b|c", and a line without a bar names a column with a null QString value. An
    // unknown name throws. This overload opens no transaction of its own.
    const QStringList columns = TableColumnNames(db, table);
    if (columns.isEmpty())
        throw NoSuchTableError(table);
    QStringList names;
    QStringList marks;
    SqlParams values;
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        const QString name = FindColumn(columns, bar < 0 ? line : line.left(bar));
        if (name.isEmpty())
            throw DbError(QStringLiteral("The table %1 has no column %2").arg(table, line.left(bar)), 1);
        names.append(QuoteIdent(name));
        marks.append(QStringLiteral("?"));
        values.push_back(bar < 0 ? QString() : line.mid(bar + 1));
    }
    if (names.isEmpty())
        throw DbError(QStringLiteral("No column to insert"), 1);
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(QuoteIdent(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

bool InsertNameValues(TDtModMain& dm, const QString& table, const QStringList& lines)
{
    try {
        // Wraps the insert in its own scope; any exception gives false with no message and no
        // m_lastError.
        WriteScope scope(dm.DB1);
        InsertNameValues(dm.DB1, table, lines);
        scope.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kt
