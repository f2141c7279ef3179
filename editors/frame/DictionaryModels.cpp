/*
 * Keeps the program's lookup lists, read from SQLite tables, and serves them to combo boxes as
 * list models. Load reads each dictionary spec into packed DictionaryRows, or leaves the ones
 * marked whenShown unread until Show asks for them. DictionaryModels::model hands out one shared
 * DictionaryModel per key and lead, and putRows pushes newly read rows into every model of that
 * key. A DictionaryModel puts an optional lead item (such as "Any") before the rows and answers
 * prefix and id searches from the packed rows instead of walking its items. Filter lists get
 * whole-table models from wholeTable, dependent lists get cached rows from followingRows, and
 * TableChanged drops or marks what a changed table affects. The free functions at the end let a
 * combo add its own items after a shared model through a concatenating proxy, and find items by id
 * or text across both parts.
 */
#include "editors/frame/DictionaryModels.h"

#include "core/db/Database.h"
#include "core/db/RowReader.h"
#include "core/text/TextHelpers.h"
#include "editors/frame/EditorKit.h"
#include "sections/ListColumns.h"
#include "store/StoreSql.h"

#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <algorithm>
#include <limits>

#include <sqlite3.h>

namespace kt {

namespace {

// The make lists take the makes whose type_of_firm names the section
// ("_" also stands for any one character, as it always has). The lists
// sorted by name are sorted as they are read (byName); the makes and the
// towns, which may run to millions, are read when a list first shows them.
const std::vector<DictionarySpec> kDictionaries{
    {dict::FirmsAuto, "s_firms", "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_auto_%'", false, false, true,
     true},
    {dict::TypeAuto, "s_typeauto", "SELECT id, name FROM s_typeauto", false, false, false, true},
    {dict::DrivingGear, "s_driving_gear", "SELECT id, name FROM s_driving_gear", false, false, false, true},
    {dict::Color, "s_color", "SELECT id, name FROM s_color", false, false, false, true},
    {dict::Town, "s_town", "SELECT id, name FROM s_town", false, false, true, true},
    {dict::FirmsPower, "s_firms", "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_power_%'", false, false,
     true, true},
    {dict::TypePower, "s_typepower", "SELECT id, name FROM s_typepower", false, false, false, true},
    {dict::Compl, "s_compl", "SELECT id, name FROM s_compl", false, false},
    {dict::PosFR, "s_pos_FR", "SELECT id, name FROM s_pos_FR", false, false},
    {dict::PosRL, "s_pos_RL", "SELECT id, name FROM s_pos_RL", false, false},
    {dict::PosUL, "s_pos_UL", "SELECT id, name FROM s_pos_UL", false, false},
    {dict::FirmsMoto, "s_firms", "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_moto_%'", false, false, true,
     true},
    {dict::TypeMoto, "s_typemoto", "SELECT id, name FROM s_typemoto", false, false, false, true},
    {dict::FirmsWater, "s_firms", "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_water_%'", false, false,
     true, true},
    {dict::FirmsSound, "s_firms", "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_sound_%'", false, false,
     true, true},
    {dict::TypeWater, "s_typewater", "SELECT id, name FROM s_typewater", false, false, false, true},
    {dict::Length, "s_length", "SELECT id, name FROM s_length", true, true},
    {dict::TuningCategory, "s_typetuning_category", "SELECT id, name FROM s_typetuning_category", false, false, false,
     true},
    {dict::Currency, "s_typecurrency", "SELECT id, name FROM s_typecurrency ORDER BY id", false, false},
    {dict::Pcd, "s_typetyre_pcd", "SELECT id, name FROM s_typetyre_pcd", false, false, false, true},
    {dict::Radius, "s_typetyre_size03", "SELECT id, name FROM s_typetyre_size03 WHERE id_s_typetyre_category = '1'",
     false, false, false, true},
    {dict::Weather, "s_typetyre_weather", "SELECT id, name FROM s_typetyre_weather ORDER BY id", false, false},
    {dict::TyreCategory, "s_typetyre_category", "SELECT id, name FROM s_typetyre_category ORDER BY id", false, false},
    {dict::SoundType, "s_sound_type", "SELECT id, name FROM s_sound_type ORDER BY id", false, false},
    {dict::MotoPartsCategory, "s_typemotoparts_category", "SELECT id, name FROM s_typemotoparts_category", false,
     false, false, true},
};

// The dictionaries that list every row of their table's name column (no
// condition, no row left out), by table.
const std::pair<const char*, const char*> kWholeTables[] = {
    {"s_typeauto", dict::TypeAuto},
    {"s_driving_gear", dict::DrivingGear},
    {"s_color", dict::Color},
    {"s_town", dict::Town},
    {"s_typepower", dict::TypePower},
    {"s_compl", dict::Compl},
    {"s_pos_FR", dict::PosFR},
    {"s_pos_RL", dict::PosRL},
    {"s_pos_UL", dict::PosUL},
    {"s_typemoto", dict::TypeMoto},
    {"s_typewater", dict::TypeWater},
    {"s_typetuning_category", dict::TuningCategory},
    {"s_typecurrency", dict::Currency},
    {"s_typetyre_pcd", dict::Pcd},
    {"s_typetyre_weather", dict::Weather},
    {"s_typetyre_category", dict::TyreCategory},
    {"s_sound_type", dict::SoundType},
    {"s_typemotoparts_category", dict::MotoPartsCategory},
};

// The tables of FilterOnlyTables below, as the list columns name them.
std::vector<QString> FindFilterOnlyTables()
{
    std::vector<QString> tables;
    // A table counts as known when a whole-table dictionary already covers it or it was collected
    // before, compared without case, so each table is listed once.
    const auto known = [&tables](const QString& table) {
        for (const auto& [whole, key] : kWholeTables)
            if (table.compare(QLatin1String(whole), Qt::CaseInsensitive) == 0)
                return true;
        for (const QString& t : tables)
            if (table.compare(t, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Walks every list column of every section; only combo filters that look up the name column
    // add their lookup source.
    for (int section = 0; section < kSectionCount; ++section)
        for (const ListColumn& column : ListColumns(section)) {
            const RConvert& c = column.Convert;
            // The fixed lists name an index, not a column.
            if (c.FilterEditor != FilterKind::Combo || c.LookupColumn != "name")
                continue;
            // LookupSource is converted as UTF-8 with its explicit size, so the bytes need no
            // terminating null.
            const QString table = QString::fromUtf8(c.LookupSource.data(), static_cast<qsizetype>(c.LookupSource.size()));
            // A column with no lookup source adds nothing.
            if (!table.isEmpty() && !known(table))
                tables.push_back(table);
        }
    return tables;
}

// The tables whose names a list's filter shows whole (under a list's
// header and in the extended search) while none of the dictionaries above
// lists them whole: the makes of every kind, the length units with their
// first row, the tuning types, the engine types and the like. Each is read
// at the first opening of a filter that shows it, in the order the file
// gives its rows, as such a filter listed them, and kept until the next
// load, so that no filter reads a table again as it opens.
const std::vector<QString>& FilterOnlyTables()
{
    // Built on the first call and kept for the program's life; a later Load drops only the rows
    // read for these tables, not the list itself.
    static const std::vector<QString> tables = FindFilterOnlyTables();
    return tables;
}

QString FilterTableKey(const QString& table)
{
    // Lower case makes any spelling of a table name reach the same cache entry; the "table:"
    // prefix marks the entry in m_rows as a filter-only table.
    return QStringLiteral("table:") + table.toLower();
}

// The names of a table, in the order the file gives them (no id: a filter
// takes its text).
std::shared_ptr<DictionaryRows> ReadTableNames(Database& db, const QString& table)
{
    ListReading how;
    // With namesOnly, ReadListRows takes column 0 as the name and gives every row the id 0.
    how.namesOnly = true;
    // The table name comes from the column configuration, so it is quoted as an identifier rather
    // than pasted in.
    return ReadListRows(db, QStringLiteral("SELECT name FROM ") + QuoteIdent(table), {}, how);
}

QString ModelKey(const QString& key, DictLead lead)
{
    // For example, key K with a lead of value 2 gives "K/2"; putRows finds a key's models by the
    // part before the first slash.
    return key + QLatin1Char('/') + QString::number(static_cast<int>(lead));
}

QStandardItem* NewItem(const QString& text, const TDataEnum* data)
{
    auto* item = new QStandardItem(text);
    // The data is stored under Qt::UserRole as a TDataEnum, the same form DictionaryModel gives,
    // so ItemId and IndexOfId read own items and dictionary rows alike.
    if (data)
        item->setData(QVariant::fromValue(*data), Qt::UserRole);
    return item;
}

// Rows are read one at a time into the packed form: a large dictionary is
// never held as a whole result besides it.
std::shared_ptr<DictionaryRows> ReadRows(Database& db, const DictionarySpec& spec)
{
    ListReading how;
    // Both flags come from the spec; a statement ending in ORDER BY name turns byName on in
    // ReadListRows as well.
    how.byName = spec.byName;
    how.skipIdOne = spec.skipIdOne;
    return ReadListRows(db, QString::fromLatin1(spec.sql), {}, how);
}

// Whether a text of bytes is ASCII.
bool IsAscii(const char* bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// The row's id as ReadEachRow's text of it gives it (0 for a value that is
// no int).
qint32 RowId(const RowCells& row)
{
    qint64 id = 0;
    // An integer cell outside the qint32 range gives 0; for example 5000000000 gives 0 rather than
    // a truncated value.
    if (row.integer(0, &id))
        return id >= std::numeric_limits<qint32>::min() && id <= std::numeric_limits<qint32>::max()
                   ? static_cast<qint32>(id)
                   : 0;
    // A text cell goes through toInt, which gives 0 for text such as "x".
    return row.text(0).toInt();
}

// Whether the row's id is the text "1", as ReadEachRow gives it.
bool IdIsOne(const RowCells& row)
{
    qint64 id = 0;
    // Only the integer 1 or the exact text "1" counts; texts such as "01" or " 1" do not.
    if (row.integer(0, &id))
        return id == 1;
    return row.text(0) == QLatin1String("1");
}

// A statement whose text ends in ORDER BY name, without it; "" for another.
QString WithoutNameOrder(const QString& sql)
{
    // Whitespace must come before ORDER, and the clause must end the statement. For example,
    // "SELECT id, name FROM t ORDER BY name" gives "SELECT id, name FROM t", while "... ORDER BY
    // id" gives "".
    static const QRegularExpression order(QStringLiteral("\\s+ORDER\\s+BY\\s+name\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = order.match(sql);
    // capturedStart points at the whitespace before ORDER, so no trailing blank stays in the
    // returned statement.
    return found.hasMatch() ? sql.left(found.capturedStart()) : QString();
}

// The table a list's statement reads (its first FROM), lower case.
QString TableOf(const QString& sql)
{
    // An optional double quote is skipped and the word after it is taken. For example, SELECT id
    // FROM "s_Town" gives "s_town"; a statement without FROM gives "".
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+\"?(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    return from.match(sql).captured(1).toLower();
}

// The first item of a lead: its text, and whether it carries an id (and which).
struct LeadItem {
    // Null for DictLead::None, which shows no first item.
    const char* text;
    bool hasId;
    qint32 id;
};

LeadItem LeadOf(DictLead lead)
{
    // Any carries id 0 and AbsentId carries -1, so lastItemOfId can return them. AbsentNoId and
    // NotRegular show their text but give no id data.
    switch (lead) {
    case DictLead::Any:
        return {"Any", true, 0};
    case DictLead::AbsentId:
        return {"<absent in the list>", true, -1};
    case DictLead::AbsentNoId:
        return {"<absent in the list>", false, 0};
    case DictLead::NotRegular:
        return {"not regular", false, 0};
    case DictLead::None:
        break;
    }
    // None, and any value outside the cases above, gives a null text.
    return {nullptr, false, 0};
}

} // namespace

const std::vector<DictionarySpec>& DictionarySpecs()
{
    return kDictionaries;
}

// --- DictionaryRows ----------------------------------------------------------------

namespace {

// Below this many rows, looking through the ids costs less than keeping their order.
constexpr std::size_t kIdsOrderedFrom = 4096;

} // namespace

void DictionaryRows::append(qint32 id, QStringView name)
{
    if (!m_names.append(name))
        throw DbError(QStringLiteral("The dictionary is too large"), SQLITE_TOOBIG);
    // m_idsAscend stays true only while each new id is strictly greater than the one before; one
    // repeat or step back clears it for good. For example, ids 3, 5, 5 clear it at the second 5.
    m_idsAscend = m_idsAscend && (m_ids.empty() || m_ids.back() < id);
    m_ids.push_back(id);
}

void DictionaryRows::appendAscii(qint32 id, const char* bytes, qsizetype size)
{
    if (!m_names.appendAscii(bytes, size))
        throw DbError(QStringLiteral("The dictionary is too large"), SQLITE_TOOBIG);
    m_idsAscend = m_idsAscend && (m_ids.empty() || m_ids.back() < id);
    m_ids.push_back(id);
}

void DictionaryRows::sortByName()
{
    // nameOrder lists the row numbers in name order; ids are moved to their sorted rows to match
    // it.
    std::vector<quint32> order = m_names.nameOrder();
    GrowingArray<qint32> ids;
    ids.reserve(order.size());
    for (const quint32 r : order)
        ids.push_back(m_ids[r]);
    m_ids = std::move(ids);
    // The old index referred to rows before the sort, so it is cleared.
    m_byId.clear();
    // Rows added in the order of their ids: the order of the ids is where
    // the sort put each of them.
    if (m_idsAscend && order.size() >= kIdsOrderedFrom) {
        // For example, ids 10, 20, 30 with names C, A, B give order [1, 2, 0] and m_byId [2, 0,
        // 1], which lists the new rows in id order. Below kIdsOrderedFrom, lastRowOfId scans the
        // ids instead.
        m_byId.resize(order.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            m_byId[order[r]] = static_cast<int>(r);
    }
    // After this, the names are served in the sorted order that the ids now follow.
    m_names.showInNameOrder(std::move(order));
}

int DictionaryRows::lastRowOfId(qint32 id) const
{
    // Small lists are scanned from the end, so the last row with the id wins; -1 when none has it.
    if (m_ids.size() < kIdsOrderedFrom) {
        for (std::size_t r = m_ids.size(); r-- > 0;)
            if (m_ids[r] == id)
                return static_cast<int>(r);
        return -1;
    }
    // The index is rebuilt lazily whenever its size no longer matches the ids, as after appends or
    // after a sort that left it empty. It is built even though the method is const, so m_byId must
    // be mutable.
    if (m_byId.size() != m_ids.size()) {
        m_byId.resize(m_ids.size());
        for (std::size_t r = 0; r < m_byId.size(); ++r)
            m_byId[r] = static_cast<int>(r);
        // stable_sort keeps rows with equal ids in row order, so the last of an equal run is the
        // highest row.
        std::stable_sort(m_byId.begin(), m_byId.end(), [this](int a, int b) {
            return m_ids[static_cast<std::size_t>(a)] < m_ids[static_cast<std::size_t>(b)];
        });
    }
    // The last of the rows of this id: rows of one id stay in their order.
    const auto after = std::upper_bound(m_byId.begin(), m_byId.end(), id,
                                        [this](qint32 v, int row) { return v < m_ids[static_cast<std::size_t>(row)]; });
    // upper_bound finds the first row with a greater id; the one before it is the last with an id
    // not above the one asked for, and it counts only if it matches exactly.
    if (after == m_byId.begin() || m_ids[static_cast<std::size_t>(*(after - 1))] != id)
        return -1;
    return *(after - 1);
}

void DictionaryRows::fit()
{
    // Drops spare capacity left by the reading, which matters for dictionaries of millions of
    // rows.
    m_ids.shrink_to_fit();
    m_names.fit();
}

// --- DictionaryModel ---------------------------------------------------------------

DictionaryModel::DictionaryModel(DictLead lead, QObject* parent)
    : QAbstractListModel(parent),
      m_lead(lead),
      m_rows(std::make_shared<const DictionaryRows>()),
      m_count(lead == DictLead::None ? 0 : 1)
{
}

// Builds a one-off list for a filter: its first item is firstItem without an id, followed by the
// shared rows. Null rows show the first item alone, and the count is always rows plus one.
DictionaryModel::DictionaryModel(std::shared_ptr<const DictionaryRows> rows, const QString& firstItem, QObject* parent)
    : QAbstractListModel(parent),
      m_lead(DictLead::AbsentNoId),   // a first item without an id, of its own text
      m_firstItem(firstItem),
      m_rows(rows ? std::move(rows) : std::make_shared<const DictionaryRows>()),
      m_count(m_rows->size() + 1)
{
}

void DictionaryModel::setRows(std::shared_ptr<const DictionaryRows> rows)
{
    // Emptied, then filled with one insertion: a list without selection and
    // without placeholder selects its first item, as at every load.
    beginResetModel();
    m_rows = std::make_shared<const DictionaryRows>();
    m_count = 0;
    endResetModel();
    // The lead counts as a row; for example, 3 rows with a lead give 4, inserted as rows 0 to 3.
    const int count = (rows ? rows->size() : 0) + (m_lead == DictLead::None ? 0 : 1);
    // Without a lead and without rows, the model stays empty after the reset.
    if (count == 0)
        return;
    beginInsertRows(QModelIndex(), 0, count - 1);
    // Null rows keep the empty set from the reset, so only the lead shows.
    if (rows)
        m_rows = std::move(rows);
    m_count = count;
    endInsertRows();
}

void DictionaryModel::setRows(std::shared_ptr<const DictionaryRows> rows, DictLead lead, const QString& firstItem)
{
    // The lead and first item change while the model is empty, so views never see a lead that does
    // not match the count. The insertion is then left to the other setRows.
    beginResetModel();
    m_lead = lead;
    m_firstItem = firstItem;
    m_rows = std::make_shared<const DictionaryRows>();
    m_count = 0;
    endResetModel();
    setRows(std::move(rows));
}

int DictionaryModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: no item has children.
    return parent.isValid() ? 0 : m_count;
}

QVariant DictionaryModel::data(const QModelIndex& index, int role) const
{
    // Only column 0 exists; rows past the count give nothing.
    if (!index.isValid() || index.column() != 0 || index.row() >= rowCount())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole)
        return QVariant();
    int row = index.row();
    if (m_lead != DictLead::None) {
        if (row == 0) {
            const LeadItem lead = LeadOf(m_lead);
            // A null m_firstItem means the lead's own text; an empty but non-null string shows as
            // empty.
            const QString text = m_firstItem.isNull() ? QString::fromLatin1(lead.text) : m_firstItem;
            if (role != Qt::UserRole)
                return text;
            // Without an id, the lead gives an invalid QVariant, which ItemId reads as 0.
            return lead.hasId ? QVariant::fromValue(TDataEnum{lead.id, text}) : QVariant();
        }
        // The lead takes row 0, so dictionary rows start one lower.
        --row;
    }
    if (role != Qt::UserRole)
        return m_rows->name(row);
    // The packed row's id and name, as a TDataEnum, for readers of Qt::UserRole.
    return QVariant::fromValue(m_rows->at(row));
}

Qt::ItemFlags DictionaryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Items are never editable.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

RowRanges DictionaryModel::itemsStartingWith(QStringView prefix, TextMatch how, bool whole) const
{
    RowRanges items;
    // Row ranges are half-open and in model rows, so they include the lead's offset.
    const int lead = m_lead == DictLead::None ? 0 : 1;
    if (lead && m_count > 0) {
        // The lead's text is not among the packed rows, so it is tested on its own.
        if (TextMatches(data(index(0), Qt::DisplayRole).toString(), prefix, how, whole))
            items.emplace_back(0, 1);
    }
    if (m_count > lead)
        for (const auto& [begin, end] : m_rows->startingWith(prefix, how, whole))
            items.emplace_back(begin + lead, end + lead);
    return items;
}

QModelIndexList DictionaryModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                       Qt::MatchFlags flags) const
{
    const int type = (flags & Qt::MatchTypeMask).toInt();
    // The fast search covers only display or edit text, starts-with or whole-text matching, column
    // 0 of this model, and a value that converts to text; anything else falls back to the base
    // class's item-by-item search.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || (type != Qt::MatchStartsWith && type != Qt::MatchFixedString)
        || start.parent().isValid() || start.column() != 0 || (start.isValid() && start.model() != this)
        || !value.canConvert<QString>())
        return QAbstractListModel::match(start, role, value, hits, flags);
    // MatchFixedString means the whole text must match; without MatchCaseSensitive, case is
    // folded.
    const RowRanges items = itemsStartingWith(value.toString(),
                                              flags.testFlag(Qt::MatchCaseSensitive) ? TextMatch::Exact : TextMatch::CaseFolded,
                                              type == Qt::MatchFixedString);
    // In the order every model's search takes: from start to the end, then
    // from the top when it wraps.
    QModelIndexList found;
    // An invalid start has row -1, so the search then begins at the top.
    const int from = std::max(start.row(), 0);
    // Walks the ranges clipped to [first, last) and stops once hits items are found; a hits value
    // of -1 means no limit.
    const auto take = [&](int first, int last) {
        for (const auto& [begin, end] : items)
            for (int r = std::max(begin, first); r < std::min(end, last); ++r) {
                if (hits != -1 && found.size() >= hits)
                    return;
                found << index(r);
            }
    };
    // From the start row to the end, then, only with MatchWrap, from the top up to the start row.
    take(from, m_count);
    if (flags.testFlag(Qt::MatchWrap))
        take(0, from);
    return found;
}

int DictionaryModel::lastItemOfId(int id) const
{
    // Rows are looked at before the lead, so a row with id 0 is found before the Any lead; the
    // lead answers only when no row has the id. For example, id -1 with AbsentId and no row of -1
    // gives 0.
    const int lead = m_lead == DictLead::None ? 0 : 1;
    if (m_count > lead)
        if (const int row = m_rows->lastRowOfId(id); row >= 0)
            return row + lead;
    if (lead && m_count > 0) {
        const LeadItem first = LeadOf(m_lead);
        if (first.hasId && first.id == id)
            return 0;
    }
    return -1;
}

int DictionaryModel::firstLetterFrom(int from, QChar key) const
{
    // A one-character prefix matched as KeyLetter; PackedTexts::firstFrom chooses among the
    // resulting ranges relative to from.
    return PackedTexts::firstFrom(itemsStartingWith(QStringView(&key, 1), TextMatch::KeyLetter, false), from);
}

// --- DictionaryModels --------------------------------------------------------------

DictionaryModels::~DictionaryModels()
{
    // The registry owns its models: model() creates them without a parent.
    qDeleteAll(m_models);
}

DictionaryModels& DictionaryModels::Program()
{
    // A function-local static, so there is one registry for the program, made on its first use.
    static DictionaryModels models;
    return models;
}

void DictionaryModels::Load(Database& db)
{
    // The lists that follow another's choice read their rows again when next asked.
    m_following.clear();
    for (const DictionarySpec& spec : kDictionaries) {
        const QString key = QString::fromLatin1(spec.key);
        // A whenShown dictionary drops its old rows, is marked unread, and its models are emptied
        // down to their lead; Show reads it later.
        if (spec.whenShown) {
            m_rows.remove(key);
            m_unread.insert(key);
            putRows(key, nullptr);
            continue;
        }
        std::shared_ptr<const DictionaryRows> read;
        // Only a mayFail spec turns a database error into empty rows. Any other error propagates,
        // leaving the dictionaries before it reloaded and those after it as they were.
        try {
            read = ReadRows(db, spec);
        } catch (const DbError&) {
            if (!spec.mayFail)
                throw;
            read = std::make_shared<const DictionaryRows>();
        }
        // The rows read before are given up as soon as no model shows them.
        m_unread.remove(key);
        // Replacing the stored pointer releases the old rows once no model or caller holds them.
        m_rows.insert(key, read);
        putRows(key, read);
    }
    // The tables only a filter shows are read again at their filter's next opening.
    for (const QString& table : FilterOnlyTables())
        m_rows.remove(FilterTableKey(table));
    // wholeTable returns null until this first succeeds.
    m_loaded = true;
}

void DictionaryModels::putRows(const QString& key, std::shared_ptr<const DictionaryRows> rows)
{
    // The count for the key grows on every delivery, including the null ones of unread
    // dictionaries.
    ++m_reads[key];
    // Every model whose key part matches is updated, whatever its lead; for example, "K/0" and
    // "K/2" both get the rows.
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if (it.key().section(QLatin1Char('/'), 0, 0) == key)
            it.value()->setRows(rows);
}

bool DictionaryModels::Show(Database& db, const QString& key)
{
    // A key that is not unread needs no read: the answer is whether its rows are held.
    if (!m_unread.contains(key))
        return m_rows.contains(key);
    const auto spec = std::find_if(kDictionaries.begin(), kDictionaries.end(),
                                   [&key](const DictionarySpec& s) { return key == QLatin1String(s.key); });
    std::shared_ptr<const DictionaryRows> read;
    // On a database error, the key stays unread and the call returns false, so the next call tries
    // again.
    try {
        read = ReadRows(db, *spec);
    } catch (const DbError&) {
        return false;
    }
    m_unread.remove(key);
    m_rows.insert(key, read);
    putRows(key, read);
    return true;
}

bool DictionaryModels::hasRows(Database& db, const QString& key)
{
    // A key that is read answers from its held rows; an unknown key gives the empty set, so false.
    if (!m_unread.contains(key))
        return !rows(key).empty();
    const auto spec = std::find_if(kDictionaries.begin(), kDictionaries.end(),
                                   [&key](const DictionarySpec& s) { return key == QLatin1String(s.key); });
    if (spec == kDictionaries.end())
        return false;
    // An unread key is asked with EXISTS over its own statement instead of reading its rows; "1"
    // means at least one row.
    return db.scalar(QStringLiteral("SELECT EXISTS (%1)").arg(QString::fromLatin1(spec->sql))) == QLatin1String("1");
}

void DictionaryModels::TableChanged(const QString& table)
{
    const QString changed = table.toLower();
    // Only dictionaries whose rows are held are marked unread; their models keep the old rows
    // until Show reads them again.
    for (const DictionarySpec& spec : kDictionaries)
        if (changed == QString::fromLatin1(spec.table).toLower() && m_rows.contains(QString::fromLatin1(spec.key)))
            m_unread.insert(QString::fromLatin1(spec.key));
    // FilterTableKey lowers the case, so the cached names are dropped whatever the spelling.
    m_rows.remove(FilterTableKey(table));
    bool followingGone = false;
    // Following keys begin with their statement, so TableOf finds the statement's first FROM table
    // in the key.
    for (auto it = m_following.begin(); it != m_following.end();) {
        if (TableOf(it.key()) == changed) {
            it = m_following.erase(it);
            followingGone = true;
        } else {
            ++it;
        }
    }
    // The count under the empty key grows once when any dependent list is dropped.
    if (followingGone)
        ++m_reads[QString()];
}

const DictionaryRows& DictionaryModels::rows(const QString& key) const
{
    // A static empty set, so the returned reference stays valid for an unknown key.
    static const DictionaryRows none;
    const auto it = m_rows.constFind(key);
    return it == m_rows.constEnd() ? none : *it.value();
}

DictionaryModel* DictionaryModels::model(const QString& key, DictLead lead)
{
    // One model per key and lead, created on first request and kept until reset.
    const QString mk = ModelKey(key, lead);
    auto it = m_models.find(mk);
    if (it != m_models.end())
        return it.value();
    auto* m = new DictionaryModel(lead);
    // For an unread dictionary, the model shows only its lead until putRows delivers rows.
    if (const auto rows = m_rows.constFind(key); rows != m_rows.constEnd())
        m->setRows(rows.value());
    m_models.insert(mk, m);
    return m;
}

DictionaryModel* DictionaryModels::wholeTable(Database& db, const QString& table, const QString& column,
                                              const QString& firstItem, QObject* parent)
{
    // Null before the first Load, and for any column but name (compared without case). A model
    // that is returned belongs to parent.
    if (!m_loaded || column.compare(QLatin1String("name"), Qt::CaseInsensitive) != 0)
        return nullptr;
    // Tables that a dictionary lists whole share that dictionary's rows; an unread one is read
    // through Show.
    for (const auto& [whole, key] : kWholeTables) {
        if (table.compare(QLatin1String(whole), Qt::CaseInsensitive) != 0)
            continue;
        if (!Show(db, QLatin1String(key)))   // nothing but the first item this time
            return new DictionaryModel(nullptr, firstItem, parent);
        const auto rows = m_rows.constFind(QLatin1String(key));
        return rows == m_rows.constEnd() ? nullptr : new DictionaryModel(rows.value(), firstItem, parent);
    }
    // Other filter tables are cached under their table key once read.
    const QString key = FilterTableKey(table);
    if (const auto rows = m_rows.constFind(key); rows != m_rows.constEnd())
        return new DictionaryModel(rows.value(), firstItem, parent);
    const auto& only = FilterOnlyTables();
    const auto known = std::find_if(only.begin(), only.end(), [&table](const QString& t) {
        return t.compare(table, Qt::CaseInsensitive) == 0;
    });
    // A table that no list column names as a combo filter gets no model.
    if (known == only.end())
        return nullptr;
    std::shared_ptr<const DictionaryRows> read;
    try {
        read = ReadTableNames(db, *known);
        // The rows are cached only when reading succeeds.
        m_rows.insert(key, read);
    } catch (const DbError&) {
        // Nothing but the first item this time (another program's lock, a
        // table the file lacks); the next opening reads again.
    }
    return new DictionaryModel(read, firstItem, parent);
}

std::shared_ptr<const DictionaryRows> DictionaryModels::followingRows(Database& db, const QString& sql, int parentId,
                                                                     bool plainNames)
{
    // For example, statement S with parent id 7 and plain names gives "S\n7\np"; the same
    // statement with another parent id is cached separately.
    const QString key = sql + QLatin1Char('\n') + QString::number(parentId) + (plainNames ? QStringLiteral("\np") : QString());
    if (const auto kept = m_following.constFind(key); kept != m_following.constEnd())
        return kept.value();
    ListReading how;
    how.plainNames = plainNames;
    // parentId is bound as the statement's only parameter.
    std::shared_ptr<const DictionaryRows> rows = ReadListRows(db, sql, {parentId}, how);
    // Kept until the next Load, or until TableChanged sees the statement's table change.
    m_following.insert(key, rows);
    return rows;
}

void DictionaryModels::reset()
{
    // The registry's models are deleted, and wholeTable returns null again until the next Load.
    qDeleteAll(m_models);
    m_models.clear();
    m_rows.clear();
    m_following.clear();
    m_unread.clear();
    m_reads.clear();
    m_loaded = false;
}

std::shared_ptr<DictionaryRows> ReadListRows(Database& db, const QString& sql, const SqlParams& params, ListReading how)
{
    QString statement = sql;
    // A trailing ORDER BY name is removed from the statement, and sortByName sorts the packed rows
    // instead.
    if (const QString unordered = WithoutNameOrder(sql); !unordered.isEmpty()) {
        statement = unordered;
        how.byName = true;
    }
    auto rows = std::make_shared<DictionaryRows>();
    // With namesOnly, column 0 holds the name; otherwise column 0 holds the id and column 1 the
    // name.
    const int nameColumn = how.namesOnly ? 0 : 1;
    ReadEachRowCells(db, statement, params, [&](const RowCells& row) {
        // skipIdOne leaves out the row whose id is 1.
        if (how.skipIdOne && IdIsOne(row))
            return;
        const qint32 id = how.namesOnly ? 0 : RowId(row);
        const char* bytes = nullptr;
        qsizetype size = 0;
        // Most names are ASCII, and most of those no character references:
        // taken as they are stored.
        if (row.textBytes(nameColumn, &bytes, &size) && IsAscii(bytes, size)) {
            // ASCII names are kept byte for byte unless they begin with "&#" and plainNames is
            // off; for example, "&#65;" goes through DecodeCharRefsUtf8.
            if (how.plainNames || size < 2 || bytes[0] != '&' || bytes[1] != '#')
                rows->appendAscii(id, bytes, size);
            else
                rows->append(id, DecodeCharRefsUtf8(bytes, size));
            return;
        }
        // Non-ASCII names, and cells that give no text bytes, are read as a QString and decoded
        // unless plainNames is on.
        const QString name = row.text(nameColumn);
        rows->append(id, how.plainNames ? name : DecodeCharRefs(name));
    });
    // Otherwise the rows keep the order the statement gave them.
    if (how.byName)
        rows->sortByName();
    else
        rows->keepNameOrder();
    rows->fit();
    return rows;
}

void ShowListRows(QComboBox* combo, std::shared_ptr<const DictionaryRows> rows, DictLead lead, const QString& firstItem)
{
    auto* own = qobject_cast<DictionaryModel*>(combo->model());
    // A model the combo already owns is reused. A shared registry model, whose parent is not the
    // combo, is left untouched and replaced with a new one the combo owns.
    if (!own || own->QObject::parent() != combo) {
        own = new DictionaryModel(DictLead::None, combo);
        combo->setModel(own);
    }
    own->setRows(std::move(rows), lead, firstItem);
}

int FireCharIndex(const QComboBox* combo, QChar key)
{
    // For a DictionaryModel, the search runs over the packed names. A combo with any other model,
    // including an own-items proxy, is searched item by item by text.
    if (const auto* names = qobject_cast<const DictionaryModel*>(combo->model()))
        return FireCharIndex(combo->count(), combo->currentIndex(),
                             [names, key](int from) { return names->firstLetterFrom(from, key); });
    return FireCharIndex(combo->count(), [combo](int i) { return combo->itemText(i); }, combo->currentIndex(), key);
}

void BindDictionary(QComboBox* combo, const QString& key, DictLead lead)
{
    // The combo shows the registry's shared model; it does not own it.
    combo->setModel(DictionaryModels::Program().model(key, lead));
}

namespace {

// The object name by which OwnItems finds the item model among the proxy's children.
const char* const kOwnItemsName = "kt_own_items";

// The combo's view of its shared model and its own items; null when it has none.
QConcatenateTablesProxyModel* OwnView(const QComboBox* combo)
{
    auto* view = qobject_cast<QConcatenateTablesProxyModel*>(combo->model());
    // Only a proxy owned by the combo counts, so one set up elsewhere is never taken over.
    return view && view->QObject::parent() == combo ? view : nullptr;
}

QStandardItemModel* OwnItems(const QConcatenateTablesProxyModel* view)
{
    return view->findChild<QStandardItemModel*>(QString::fromLatin1(kOwnItemsName), Qt::FindDirectChildrenOnly);
}

} // namespace

void AppendOwnItem(QComboBox* combo, const QString& text, const TDataEnum* data)
{
    if (!combo)
        return;
    QConcatenateTablesProxyModel* view = OwnView(combo);
    // On the first own item, a proxy is built with the shared model first and the own items after
    // it, so dictionary rows keep their indices.
    if (!view) {
        const int current = combo->currentIndex();
        QAbstractItemModel* shared = combo->model();
        view = new QConcatenateTablesProxyModel(combo);
        auto* own = new QStandardItemModel(0, 1, view);
        own->setObjectName(QString::fromLatin1(kOwnItemsName));
        view->addSourceModel(shared);
        view->addSourceModel(own);
        // Signals are blocked while the model is swapped, and the current index is restored, so no
        // selection change is reported.
        const QSignalBlocker block(combo);
        combo->setModel(view);
        combo->setCurrentIndex(current);
    }
    OwnItems(view)->appendRow(NewItem(text, data));
}

bool RemoveOwnItem(QComboBox* combo, const QString& text)
{
    QConcatenateTablesProxyModel* view = combo ? OwnView(combo) : nullptr;
    if (!view)
        return false;
    QStandardItemModel* own = OwnItems(view);
    // Only the first item whose text matches without case is removed.
    for (int r = 0; r < own->rowCount(); ++r) {
        if (own->item(r)->text().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        own->removeRow(r);
        // Once the last own item is gone, the proxy is removed and the combo shows the shared
        // model directly.
        if (own->rowCount() == 0) {
            // Back to the shared model alone.
            QAbstractItemModel* shared = view->sourceModels().value(0);
            const int current = combo->currentIndex();
            view->setParent(nullptr);   // the combo deletes a model it owns when it gets another
            const QSignalBlocker block(combo);
            combo->setModel(shared);
            // The previous index is restored if it still exists; otherwise nothing is selected.
            combo->setCurrentIndex(current < shared->rowCount() ? current : -1);
            // Deleted later, because the view may still be in use during this event.
            view->deleteLater();
        }
        return true;
    }
    return false;
}

int ItemId(const QComboBox* combo, int index)
{
    // Gives 0 for a null combo, an index out of range, or an item without TDataEnum data, such as
    // a lead without an id.
    if (!combo || index < 0 || index >= combo->count())
        return 0;
    const QVariant data = combo->itemData(index, Qt::UserRole);
    return data.canConvert<TDataEnum>() ? data.value<TDataEnum>().Id : 0;
}

namespace {

// The dictionary a combo shows, and the combo's own items shown after its
// rows (null when it has none); null when the combo shows no dictionary.
const DictionaryModel* ShownDictionary(const QComboBox* combo, const QStandardItemModel** own)
{
    *own = nullptr;
    if (!combo)
        return nullptr;
    // With own items, the dictionary is the proxy's first source model.
    if (const QConcatenateTablesProxyModel* view = OwnView(combo)) {
        *own = OwnItems(view);
        return qobject_cast<const DictionaryModel*>(view->sourceModels().value(0));
    }
    return qobject_cast<const DictionaryModel*>(combo->model());
}

} // namespace

int IndexOfId(const QComboBox* combo, int id)
{
    const QStandardItemModel* own = nullptr;
    if (const DictionaryModel* names = ShownDictionary(combo, &own)) {
        // Own items are searched from the last and take precedence over dictionary rows; their
        // index is offset by the dictionary's row count.
        for (int r = own ? own->rowCount() - 1 : -1; r >= 0; --r) {
            const QVariant data = own->item(r)->data(Qt::UserRole);
            if (data.canConvert<TDataEnum>() && data.value<TDataEnum>().Id == id)
                return names->rowCount() + r;
        }
        return names->lastItemOfId(id);
    }
    // Without a dictionary, every item is checked and the last one with the id is returned.
    int found = -1;
    if (!combo)
        return found;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (data.canConvert<TDataEnum>() && data.value<TDataEnum>().Id == id)
            found = i;
    }
    return found;
}

void SelectById(QComboBox* combo, int id, int fallback)
{
    const int i = IndexOfId(combo, id);
    // When the id is missing, the fallback is used if it is below the count; for example, count 5
    // with fallback 0 gives 0, and fallback 7 gives -1.
    combo->setCurrentIndex(i >= 0 ? i : (fallback < combo->count() ? fallback : -1));
}

int IndexOfText(const QComboBox* combo, const QString& text)
{
    const QStandardItemModel* own = nullptr;
    if (const DictionaryModel* names = ShownDictionary(combo, &own)) {
        // The dictionary is searched first, from row 0, for a whole text matched without case; own
        // items follow only when it has no match.
        const QModelIndexList found = names->match(names->index(0), Qt::DisplayRole, text, 1, Qt::MatchFixedString);
        if (!found.isEmpty())
            return found.first().row();
        for (int r = 0; own && r < own->rowCount(); ++r)
            if (own->item(r)->text().compare(text, Qt::CaseInsensitive) == 0)
                return names->rowCount() + r;
        return -1;
    }
    for (int i = 0; combo && i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int LastIndexOfText(const QComboBox* combo, const QString& text)
{
    const QStandardItemModel* own = nullptr;
    if (const DictionaryModel* names = ShownDictionary(combo, &own)) {
        // Case-sensitive: the last matching own item wins, and only then the last matching
        // dictionary row, found by collecting every hit.
        for (int r = own ? own->rowCount() - 1 : -1; r >= 0; --r)
            if (own->item(r)->text() == text)
                return names->rowCount() + r;
        const QModelIndexList found = names->match(names->index(0), Qt::DisplayRole, text, -1,
                                                   Qt::MatchFixedString | Qt::MatchCaseSensitive);
        return found.isEmpty() ? -1 : found.last().row();
    }
    int found = -1;
    for (int i = 0; combo && i < combo->count(); ++i)
        if (combo->itemText(i) == text)
            found = i;
    return found;
}

} // namespace kt
