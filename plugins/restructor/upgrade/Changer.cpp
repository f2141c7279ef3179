#include "plugins/restructor/upgrade/Changer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace kt::restructure {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr const char* kGeneratorName = "KtOffline";

QString Lower(const QString& s)
{
    return s.toLower();
}

// Types compare without blanks and without regard to case:
// "varchar (255)" equals "VARCHAR(255)".
QString TypeKey(const QString& type)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    QString key = type.toLower();
    key.remove(blanks);
    return key;
}

QString QuoteText(const QString& value)
{
    QString inner = value;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// A type is written into the rebuilt table's definition as it stands, so
// only the characters a declared SQL type is made of are let through.
const QString& DeclarableType(const QString& type)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_ (),.+-]*$"));
    if (!ok.match(type).hasMatch())
        throw DbError(QStringLiteral("The column type %1 cannot be declared again").arg(QuoteText(type)), SQLITE_ERROR);
    return type;
}

// True when the text is one expression that stays within a pair of
// parentheses put around it: brackets balance outside quotes, every quote
// closes, and there is no statement end or comment.
bool ClosedExpression(const QString& sql)
{
    int depth = 0;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            return false;
        else if (c == QLatin1Char(';'))
            return false;
        else if ((c == QLatin1Char('-') || c == QLatin1Char('/')) && i + 1 < sql.size()
                 && sql[i + 1] == (c == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('*')))
            return false;
    }
    return depth == 0 && quote.isNull();
}

// A live default declared again in the rebuilt table. Quoted strings become
// text between double quotes; numbers, blobs and the constant keywords
// stay as they are; a bare word is text (as the engine itself reads it);
// any other expression is put between parentheses, the form the schema
// requires for it.
QString DeclaredDefault(const QString& sql)
{
    static const QRegularExpression literal(QStringLiteral(
        "^(?:[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?|[+-]?0[xX][0-9A-Fa-f]+|[xX]'[0-9A-Fa-f]*'"
        "|(?i:null|true|false|current_time|current_date|current_timestamp))$"));
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    const QString t = sql.trimmed();
    if (t.size() >= 2 && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\'')) && t.back() == t.front())
        return QuoteText(DefaultValue(t));
    if (literal.match(t).hasMatch())
        return t;
    if (!word.match(t).hasMatch() && ClosedExpression(t))
        return QLatin1Char('(') + t + QLatin1Char(')');
    return QuoteText(t);
}

// Constraint of a column declared from its target entry.
QString TargetConstraint(const TTableStruct& c, bool inlineKey)
{
    QStringList parts;
    if (c.NotNull)
        parts << QStringLiteral("not null");
    if (c.PK && inlineKey)
        parts << QStringLiteral("primary key");
    if ((c.NotNull && !c.PK) || !c.Default.isEmpty())
        parts << QStringLiteral("default ") + QuoteText(c.Default);
    return parts.join(QLatin1Char(' '));
}

// Constraint of a live column declared again as it is: its not-null flag,
// its key and its default are all kept. A not-null column without a default
// gets the empty one, as target columns do.
QString LiveConstraint(const TTableStruct& c, bool inlineKey)
{
    QStringList parts;
    if (c.NotNull)
        parts << QStringLiteral("not null");
    if (c.PkPosition > 0 && inlineKey)
        parts << QStringLiteral("primary key");
    if (c.HasDefault)
        parts << QStringLiteral("default ") + DeclaredDefault(c.DefaultSql);
    else if (c.NotNull && c.PkPosition == 0)
        parts << QStringLiteral("default \"\"");
    return parts.join(QLatin1Char(' '));
}

QString ColumnLine(const QString& name, const QString& type, const QString& constraint)
{
    return QuoteName(name) + QLatin1Char(' ') + DeclarableType(type) + QLatin1Char(' ') + constraint;
}

QString TargetColumnName(const TTableStruct& c)
{
    const QString renamed = c.NewName.trimmed();
    return renamed.isEmpty() ? c.Name : renamed;
}

QStringList QuotedNames(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << QuoteName(n);
    return out;
}

bool ContainsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Sets the engine's legacy ALTER TABLE flag for the life of the object. The
// flag decides whether renaming a table rewrites (and first re-checks) every
// view and trigger that names it.
class LegacyAlterTable {
public:
    LegacyAlterTable(Database& db, bool on)
        : m_db(db)
    {
        m_old = m_db.scalar(QStringLiteral("pragma legacy_alter_table")) == QLatin1String("1");
        set(on);
    }
    ~LegacyAlterTable()
    {
        try {
            set(m_old);
        } catch (...) {
        }
    }
    LegacyAlterTable(const LegacyAlterTable&) = delete;
    LegacyAlterTable& operator=(const LegacyAlterTable&) = delete;

private:
    void set(bool on)
    {
        m_db.exec(on ? QStringLiteral("pragma legacy_alter_table = on")
                     : QStringLiteral("pragma legacy_alter_table = off"));
    }

    Database& m_db;
    bool m_old = false;
};

} // namespace

QString CreateTableStatus(const QString& table)
{
    return QStringLiteral("create new tables [table: %1]").arg(table);
}

QString QuoteName(const QString& name)
{
    return QuoteText(name);
}

QString DefaultValue(const QString& declared)
{
    if (declared.size() >= 2) {
        const QChar q = declared.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && declared.back() == q)
            return declared.mid(1, declared.size() - 2).replace(QString(2, q), QString(q));
    }
    return declared;
}

// What one table needs: its pending column renames (old live name, new
// name), whether its rows must be copied into a new definition, and the
// temporary name of that copy.
struct TChanger::Plan {
    TTableInfo* table = nullptr;
    std::vector<std::pair<QString, QString>> renames;
    bool copy = false;
    QString tempName;
};

TChanger::TChanger(std::vector<TDatabaseStructure> structures, Database& db)
    : m_structures(std::move(structures))
    , m_db(db)
{
}

TChanger::~TChanger() = default;

void TChanger::DoStatus(const QString& text)
{
    if (OnStatus)
        OnStatus(text);
}

void TChanger::CurrentStructure(TDatabaseStructure& record)
{
    m_current = m_structures.empty() ? TDatabaseStructure{} : m_structures.front();
    record = m_current;
}

void TChanger::Execute()
{
    m_outcome = Outcome::NotRun;
    m_failure.clear();
    m_created.clear();
    m_rebuilt.clear();
    m_plans.clear();
    DoStatus(QString::fromLatin1(kStatusCheck));
    TDatabaseStructure record;
    CurrentStructure(record);
    try {
        if (CheckStructure(m_current.Text)) {
            Parse();
            Apply();
        } else {
            m_outcome = Outcome::BadStructure;
        }
    } catch (const std::exception& e) {
        m_outcome = Outcome::Failed;
        m_failure = QString::fromUtf8(e.what());
        m_created.clear();
        m_rebuilt.clear();
        Finish();
        throw;
    }
    Finish();
}

void TChanger::Finish()
{
    DoStatus(QString::fromLatin1(kStatusLoading));
    if (OnDone)
        OnDone(*this);
}

bool TChanger::CheckStructure(const QString& text) const
{
    const QStringList entries = SplitEntries(text);
    return std::all_of(entries.begin(), entries.end(), [](const QString& e) { return EntryIsGood(e); });
}

void TChanger::Parse()
{
    QStringList names;
    for (const QString& entry : SplitEntries(m_current.Text)) {
        const QString field0 = entry.section(QLatin1Char('/'), 0, 0);
        const QString table = field0.section(QLatin1Char('@'), 0, 0);
        if (!ContainsName(names, table))
            names << table;
    }
    m_tables.clear();
    m_tables.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names)
        m_tables.push_back(TTableInfo::Create(name, m_current.Text));
}

bool TChanger::NeedsChange()
{
    if (!NewTables().empty())
        return true;
    for (TTableInfo* t : ExistingTables()) {
        MakePlan(*t, LiveTableInfo(t->Name));
        if (!t->Defs.isEmpty())
            return true;
    }
    return HistoryIndexesMissing(m_db);
}

void TChanger::Apply()
{
    // A file that is as the target has it is only read: no write
    // transaction, which another program's hold on the file would keep
    // waiting.
    if (!NeedsChange()) {
        DoStatus(QString::fromLatin1(kStatusModifying));
        m_outcome = Outcome::Done;
        return;
    }
    // Creating and rebuilding commit together, or not at all.
    Transaction transaction(m_db, Transaction::Mode::Immediate);
    CreateTables(NewTables());
    std::vector<TTableInfo*> existing = ExistingTables();
    if (!RebuildTables(existing)) {
        transaction.rollback();
        m_created.clear();
        m_rebuilt.clear();
        m_outcome = Outcome::RolledBack;
        return;
    }
    EnsureHistoryIndexes(m_db);
    transaction.commit();
    m_outcome = Outcome::Done;
}

namespace {

// The history tables (name ending in "_res" with a par_id column).
QStringList HistoryTables(Database& db)
{
    QStringList out;
    for (const QString& table : db.tableNames()) {
        if (!table.endsWith(QLatin1String("_res"), Qt::CaseInsensitive))
            continue;
        Query columns(db);
        columns.open(QStringLiteral("select 1 from pragma_table_info(?) where lower(name) = 'par_id'"), {table});
        if (!columns.isEmpty())
            out << table;
    }
    return out;
}

QString HistoryIndexName(const QString& table)
{
    return table + QStringLiteral("_par_id");
}

} // namespace

void EnsureHistoryIndexes(Database& db)
{
    for (const QString& table : HistoryTables(db))
        db.exec(QStringLiteral("create index if not exists %1 on %2 (par_id)")
                    .arg(QuoteName(HistoryIndexName(table)), QuoteName(table)));
}

bool HistoryIndexesMissing(Database& db)
{
    for (const QString& table : HistoryTables(db))
        if (db.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = ?"),
                      {HistoryIndexName(table)})
            == QLatin1String("0"))
            return true;
    return false;
}

std::vector<TTableInfo*> TChanger::NewTables()
{
    const QStringList live = m_db.tableNames();
    std::vector<TTableInfo*> out;
    for (TTableInfo& t : m_tables)
        if (!ContainsName(live, t.Name) && t.NewName.isEmpty())
            out.push_back(&t);
    return out;
}

void TChanger::CreateTables(const std::vector<TTableInfo*>& list)
{
    for (TTableInfo* t : list) {
        DoStatus(CreateTableStatus(t->Name));
        int keys = 0;
        for (const TTableStruct& c : t->Columns)
            keys += c.PK ? 1 : 0;
        QStringList lines;
        QStringList keyNames;
        for (const TTableStruct& c : t->Columns) {
            lines << ColumnLine(TargetColumnName(c), c.Type, TargetConstraint(c, keys == 1));
            if (c.PK)
                keyNames << TargetColumnName(c);
        }
        if (keys > 1)
            lines << QStringLiteral("primary key (%1)").arg(QuotedNames(keyNames).join(QStringLiteral(", ")));
        const QString comment =
            QStringLiteral("-- Generated by %1 ver. %2").arg(QLatin1String(kGeneratorName), m_current.Version);
        const QString sql = QStringLiteral("create table ") + QuoteName(t->Name) + QStringLiteral(" ( ") + kCrLf
                            + comment + kCrLf + lines.join(QStringLiteral(",") + kCrLf) + kCrLf + QStringLiteral(" );");
        m_db.exec(sql);
        m_created << t->Name;
    }
}

std::vector<TTableInfo*> TChanger::ExistingTables()
{
    const QStringList live = m_db.tableNames();
    std::vector<TTableInfo*> taken;
    for (TTableInfo& t : m_tables)
        if (ContainsName(live, t.Name))
            taken.push_back(&t);
    // A table whose new name is already taken by a live table that the run
    // does not rebuild itself is left alone.
    std::vector<TTableInfo*> out;
    for (TTableInfo* t : taken) {
        const bool blocked = !t->NewName.isEmpty() && ContainsName(live, t->NewName)
                             && std::none_of(taken.begin(), taken.end(), [&](const TTableInfo* other) {
                                    return other != t && other->Name.compare(t->NewName, Qt::CaseInsensitive) == 0;
                                });
        if (!blocked)
            out.push_back(t);
    }
    return out;
}

TTableInfo TChanger::LiveTableInfo(const QString& name)
{
    TTableInfo info;
    info.Name = name;
    Query q(m_db);
    q.open(QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info(?1, 'main')"), {name});
    for (int r = 0; r < q.recordCount(); ++r) {
        TTableStruct c;
        c.Name = q.text(r, 0);
        c.Type = q.text(r, 1);
        c.NotNull = q.text(r, 2) != QLatin1String("0");
        // "default null" is no default at all.
        c.HasDefault = q.type(r, 3) != CellType::Null
                       && q.text(r, 3).compare(QLatin1String("null"), Qt::CaseInsensitive) != 0;
        c.DefaultSql = q.text(r, 3);
        c.Default = c.HasDefault ? DefaultValue(c.DefaultSql) : QString();
        c.PkPosition = q.text(r, 4).toInt();
        c.PK = c.PkPosition > 0;
        info.Columns.push_back(c);
    }
    info.HasColumns = !info.Columns.empty();
    Query indexes(m_db);
    indexes.open(QStringLiteral("select name from pragma_index_list(?1, 'main') where origin = 'u' order by seq"),
                 {name});
    for (int r = 0; r < indexes.recordCount(); ++r) {
        Query cols(m_db);
        cols.open(QStringLiteral("select name from pragma_index_info(?1, 'main') order by seqno"),
                  {indexes.text(r, 0)});
        QStringList key;
        for (int k = 0; k < cols.recordCount(); ++k)
            key << cols.text(k, 0);
        info.UniqueKeys.push_back(key);
    }
    return info;
}

int TChanger::FindColumn(const QString& name, const TTableInfo& info)
{
    for (int i = 0; i < info.ColumnCount(); ++i)
        if (info.Columns[static_cast<size_t>(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TChanger::ColumnDiffers(const TTableStruct& target, const TTableStruct& live)
{
    return TypeKey(target.Type) != TypeKey(live.Type) || target.Default != live.Default || target.PK != live.PK
           || target.NotNull != live.NotNull;
}

void TChanger::CompareTable(TTableInfo& target, const TTableInfo& live)
{
    MakePlan(target, live);
}

TChanger::Plan TChanger::MakePlan(TTableInfo& target, const TTableInfo& live)
{
    Plan plan;
    plan.table = &target;
    target.Defs.clear();
    target.InsertList.clear();
    target.SelectList.clear();

    // Sort the target columns: new ones, and changed live ones (by live name).
    std::vector<const TTableStruct*> added;
    QHash<QString, const TTableStruct*> changed;
    for (const TTableStruct& t : target.Columns) {
        const int li = FindColumn(t.Name, live);
        const QString renamed = t.NewName.trimmed();
        if (li < 0) {
            if (renamed.isEmpty() || FindColumn(renamed, live) < 0)
                added.push_back(&t);
            continue;
        }
        const TTableStruct& l = live.Columns[static_cast<size_t>(li)];
        if (!renamed.isEmpty()) {
            if (FindColumn(renamed, live) < 0) {
                changed.insert(Lower(l.Name), &t);
                plan.renames.emplace_back(l.Name, renamed);
                plan.copy = plan.copy || ColumnDiffers(t, l);
            }
            continue;
        }
        if (ColumnDiffers(t, l)) {
            changed.insert(Lower(l.Name), &t);
            plan.copy = true;
        }
    }
    if (added.empty() && changed.isEmpty())
        return plan;
    plan.copy = plan.copy || !added.empty();

    // The rebuilt table: the live columns in their order (changed ones as
    // their targets say), then the new ones.
    struct Out {
        QString name;       // in the rebuilt table
        QString readFrom;   // in the live table once its renames are made
        const TTableStruct* target;
        const TTableStruct* live;
    };
    std::vector<Out> outs;
    for (const TTableStruct& l : live.Columns) {
        const TTableStruct* t = changed.value(Lower(l.Name), nullptr);
        const QString name = t ? TargetColumnName(*t) : l.Name;
        outs.push_back({name, name.compare(l.Name, Qt::CaseInsensitive) == 0 ? l.Name : name, t, &l});
    }
    for (const TTableStruct* t : added)
        outs.push_back({TargetColumnName(*t), QString(), t, nullptr});

    // The key: one column is declared in its line, several at the end in
    // their key order.
    std::vector<std::pair<int, QString>> keyColumns;
    for (size_t i = 0; i < outs.size(); ++i) {
        const Out& o = outs[i];
        const bool key = o.target ? o.target->PK : o.live->PkPosition > 0;
        if (key)
            keyColumns.emplace_back(o.live && o.live->PkPosition > 0 ? o.live->PkPosition : 1000 + static_cast<int>(i),
                                    o.name);
    }
    std::sort(keyColumns.begin(), keyColumns.end());
    const bool inlineKey = keyColumns.size() == 1;

    QStringList lines;
    QStringList insertNames;
    QStringList selectNames;
    QHash<QString, QString> renamedTo;   // live name -> rebuilt name
    for (const Out& o : outs) {
        if (o.target)
            lines << ColumnLine(o.name, o.target->Type, TargetConstraint(*o.target, inlineKey));
        else
            lines << ColumnLine(o.name, o.live->Type, LiveConstraint(*o.live, inlineKey));
        if (o.live) {
            insertNames << o.name;
            selectNames << o.readFrom;
            renamedTo.insert(Lower(o.live->Name), o.name);
        }
    }
    if (keyColumns.size() > 1) {
        QStringList names;
        for (const auto& k : keyColumns)
            names << k.second;
        lines << QStringLiteral("primary key (%1)").arg(QuotedNames(names).join(QStringLiteral(", ")));
    }
    for (const QStringList& unique : live.UniqueKeys) {
        QStringList names;
        for (const QString& n : unique)
            names << renamedTo.value(Lower(n), n);
        lines << QStringLiteral("unique (%1)").arg(QuotedNames(names).join(QStringLiteral(", ")));
    }
    target.Defs = kCrLf + lines.join(QStringLiteral(",") + kCrLf) + kCrLf;
    target.InsertList = QuotedNames(insertNames).join(QStringLiteral(", "));
    target.SelectList = QuotedNames(selectNames).join(QStringLiteral(", "));
    return plan;
}

bool TChanger::RebuildTables(std::vector<TTableInfo*>& list)
{
    m_plans.clear();
    std::vector<TTableInfo*> kept;
    for (TTableInfo* t : list) {
        const TTableInfo live = LiveTableInfo(t->Name);
        Plan plan = MakePlan(*t, live);
        if (t->Defs.isEmpty())
            continue;
        kept.push_back(t);
        m_plans.push_back(std::move(plan));
    }
    list = kept;
    DoStatus(QString::fromLatin1(kStatusModifying));

    QStringList taken = m_db.tableNames();
    taken << m_db.scalar(QStringLiteral("select group_concat(name, '|') from sqlite_temp_master"))
                 .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const TTableInfo& t : m_tables)
        taken << t.Name << t.NewName;
    for (Plan& plan : m_plans) {
        if (!plan.copy)
            continue;
        plan.tempName = UniqueTempName(taken);
        plan.table->TempName = plan.tempName;
        taken << plan.tempName;
    }

    try {
        for (const Plan& plan : m_plans) {
            RunPlan(plan);
            m_rebuilt << (plan.table->NewName.isEmpty() ? plan.table->Name : plan.table->NewName);
        }
    } catch (const std::exception& e) {
        m_failure = QString::fromUtf8(e.what());
        m_rebuilt.clear();
        return false;
    }
    return true;
}

QString TChanger::UniqueTempName(const QStringList& taken)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = TempNameSource ? TempNameSource() : DrawTempName();
        if (!name.isEmpty() && !ContainsName(taken, name))
            return name;
    }
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("t%1").arg(n);
        if (!ContainsName(taken, name))
            return name;
    }
}

void TChanger::RunPlan(const Plan& plan)
{
    const TTableInfo& t = *plan.table;
    QString current = t.Name;
    // Renames first, while the table is still whole: the engine carries
    // them into the table's indexes and triggers and into views.
    if (!plan.renames.empty()) {
        LegacyAlterTable modern(m_db, false);
        for (const auto& [from, to] : plan.renames)
            m_db.exec(QStringLiteral("alter table main.%1 rename column %2 to %3")
                          .arg(QuoteName(current), QuoteName(from), QuoteName(to)));
    }
    if (!t.NewName.isEmpty() && t.NewName.compare(current, Qt::CaseInsensitive) != 0) {
        LegacyAlterTable modern(m_db, false);
        m_db.exec(QStringLiteral("alter table main.%1 rename to %2").arg(QuoteName(current), QuoteName(t.NewName)));
        current = t.NewName;
    }
    if (!plan.copy)
        return;

    // The table's indexes and triggers go with it when it is dropped; they
    // are made again on the rebuilt table.
    Query dependents(m_db);
    dependents.open(QStringLiteral("select sql from main.sqlite_master where type in ('index', 'trigger') "
                                   "and tbl_name = ?1 collate nocase and sql is not null "
                                   "order by type = 'trigger', rowid"),
                    {current});
    QStringList recreate;
    for (int r = 0; r < dependents.recordCount(); ++r)
        recreate << dependents.text(r, 0);

    const QString temp = QStringLiteral("main.") + QuoteName(plan.tempName);
    const QString live = QStringLiteral("main.") + QuoteName(current);
    m_db.exec(QStringLiteral("create table %1 (%2)").arg(temp, t.Defs));
    m_db.exec(QStringLiteral("insert into %1 (%2) select %3 from %4").arg(temp, t.InsertList, t.SelectList, live));
    m_db.exec(QStringLiteral("drop table %1").arg(live));
    {
        // The table takes its place again under the same name: views that
        // name it are right as they stand and are not re-checked meanwhile.
        LegacyAlterTable legacy(m_db, true);
        m_db.exec(QStringLiteral("alter table %1 rename to %2").arg(temp, QuoteName(current)));
    }
    for (const QString& sql : recreate)
        m_db.exec(sql);
}

} // namespace kt::restructure
