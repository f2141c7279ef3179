/*
 * Keeps each section's list in memory, along with the working state around it. RowLayout, built
 * once per section, turns the list column definitions into a table of distinct field names. For
 * each column it holds either one direct field slot or a CellFormatter with the slots of its
 * fields. SectionRows holds rows as indexes into a shared, immutable PackedRows buffer read
 * through that layout, or as its own QStringList once a row is written or added; cell hides the
 * difference. SectionStates owns one SectionState per section: its rows, sort, filters and mark.
 */
#include "sections/SectionState.h"

#include <string_view>
#include <utility>

namespace kt {

// --- RowLayout -----------------------------------------------------------------

RowLayout::RowLayout(int section)
    : m_section(section)
{
    if (!IsSection(section))
        return;
    for (const ListColumn& lc : ListColumns(section)) {
        Column c;
        const RConvert& convert = lc.Convert;
        // A plain column with no replace rule reads one field unchanged. Otherwise the formatter
        // builds the cell, and fieldSlots lists the slot of each of its names in the order
        // fieldNames gave them.
        if (!IsFormula(convert.Column) && convert.ReplaceRule.empty()) {
            c.directSlot = slotOf(ToQString(convert.Column));
        } else {
            c.formatter = CellFormatter(convert);
            const QStringList names = c.formatter.fieldNames();
            c.formatter.bind(names);
            for (const QString& name : names)
                c.fieldSlots.push_back(slotOf(name));
        }
        m_columns.push_back(std::move(c));
    }
}

// Layouts are built on first use and kept in static storage, so returned references stay valid. A
// non-section index gets kNone, which has no columns because its constructor returns early.
const RowLayout& RowLayout::Of(int section)
{
    static std::array<std::unique_ptr<RowLayout>, kSectionCount> layouts;
    static const RowLayout kNone(-1);
    if (!IsSection(section))
        return kNone;
    auto& layout = layouts[static_cast<std::size_t>(section)];
    if (!layout)
        layout = std::make_unique<RowLayout>(section);
    return *layout;
}

// Names are stored once each and compared without case, so "Price" and "price" share a slot. A new
// name is appended and gets the last index.
int RowLayout::slotOf(const QString& name)
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    m_fields.append(name);
    return static_cast<int>(m_fields.size()) - 1;
}

// --- SectionRows ----------------------------------------------------------------

SectionRows::SectionRows(PackedRows&& packed)
    : m_packed(std::make_shared<const PackedRows>(std::move(packed)))
{
    m_rows.resize(static_cast<std::size_t>(m_packed->rows));
    for (int r = 0; r < m_packed->rows; ++r)
        m_rows[static_cast<std::size_t>(r)].packed = r;
}

SectionRows::SectionRows(const SectionRows& other)
{
    *this = other;
}

SectionRows& SectionRows::operator=(const SectionRows& other)
{
    if (this == &other)
        return *this;
    m_packed = other.m_packed;   // never changed once made: shared
    m_rows.clear();
    m_rows.resize(other.m_rows.size());
    for (std::size_t i = 0; i < other.m_rows.size(); ++i) {
        m_rows[i].packed = other.m_rows[i].packed;
        if (other.m_rows[i].cells)
            m_rows[i].cells = std::make_unique<QStringList>(*other.m_rows[i].cells);
    }
    return *this;
}

SectionRows::~SectionRows() = default;

QString SectionRows::packedField(int packedRow, int slot) const
{
    const PackedRows& p = *m_packed;
    // Fields lie row after row: with 3 fields, row 2 slot 1 gives k = 7, whose bytes lie between
    // ends[7] and ends[8]. So ends needs one offset past the last field.
    const std::size_t k = static_cast<std::size_t>(packedRow) * static_cast<std::size_t>(p.layout->fields().size())
                          + static_cast<std::size_t>(slot);
    const quint32 begin = p.ends[k];
    const quint32 end = p.ends[k + 1];
    return QString::fromUtf8(p.text.data() + begin, static_cast<qsizetype>(end - begin));
}

QString SectionRows::cell(int row, int column) const
{
    if (row < 0 || row >= count())
        return QString();
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    // An owned row answers from its own list, and an out-of-range column gives an empty string. A
    // packed row has the layout build the cell, fetching each field by slot.
    if (r.cells)
        return column >= 0 && column < r.cells->size() ? r.cells->at(column) : QString();
    return m_packed->layout->cell(column, [&](int slot) { return packedField(r.packed, slot); });
}

int SectionRows::cellCount(int row) const
{
    if (row < 0 || row >= count())
        return 0;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    return r.cells ? static_cast<int>(r.cells->size()) : m_packed->layout->columnCount();
}

QStringList SectionRows::row(int row) const
{
    QStringList cells;
    const int n = cellCount(row);
    cells.reserve(n);
    for (int c = 0; c < n; ++c)
        cells.append(cell(row, c));
    return cells;
}

int SectionRows::findRow(int column, const QString& text) const
{
    // With no packed data there is no direct slot, so every row takes the cell comparison.
    const int slot = m_packed ? m_packed->layout->directSlot(column) : -1;
    const QByteArray wanted = text.toUtf8();
    const std::size_t fields = m_packed ? static_cast<std::size_t>(m_packed->layout->fields().size()) : 0;
    for (int i = 0; i < count(); ++i) {
        const Row& r = m_rows[static_cast<std::size_t>(i)];
        if (r.cells || slot < 0) {
            if (cell(i, column) == text)
                return i;
            continue;
        }
        // The stored text is the cell unless it holds character references.
        const std::size_t k = static_cast<std::size_t>(r.packed) * fields + static_cast<std::size_t>(slot);
        const std::string_view stored(m_packed->text.data() + m_packed->ends[k],
                                      m_packed->ends[k + 1] - m_packed->ends[k]);
        // Comparing raw UTF-8 bytes avoids building a QString for each row. The first match wins,
        // and -1 means no row matched.
        const bool same = stored.find("&#") == std::string_view::npos
                              ? stored == std::string_view(wanted.constData(), static_cast<std::size_t>(wanted.size()))
                              : cell(i, column) == text;
        if (same)
            return i;
    }
    return -1;
}

QStringList& SectionRows::operator[](std::size_t row)
{
    // Bad indexes throw from at. The first write access copies the row's computed cells into the
    // row, which from then on ignores the packed data.
    Row& r = m_rows.at(row);
    if (!r.cells)
        r.cells = std::make_unique<QStringList>(this->row(static_cast<int>(row)));
    return *r.cells;
}

void SectionRows::push_back(QStringList cells)
{
    insert(count(), std::move(cells));
}

void SectionRows::insert(int row, QStringList cells)
{
    Row r;
    // Inserted rows always own their cells.
    r.cells = std::make_unique<QStringList>(std::move(cells));
    m_rows.insert(m_rows.begin() + row, std::move(r));
}

void SectionRows::erase(int row)
{
    // An out-of-range index is ignored.
    if (row >= 0 && row < count())
        m_rows.erase(m_rows.begin() + row);
}

void SectionRows::assign(std::size_t count, const QStringList& cells)
{
    // clear also drops the packed data, so every row owns a copy of cells.
    clear();
    m_rows.resize(count);
    for (Row& r : m_rows)
        r.cells = std::make_unique<QStringList>(cells);
}

void SectionRows::clear()
{
    m_rows.clear();
    // This drops only this object's share; the buffer is freed when no copy still refers to it.
    m_packed.reset();
}

bool SectionRows::operator==(const SectionRows& other) const
{
    // Rows compare by their displayed cells, so a packed row and an owned row with the same text
    // are equal.
    if (count() != other.count())
        return false;
    for (int r = 0; r < count(); ++r)
        if (row(r) != other.row(r))
            return false;
    return true;
}

std::size_t SectionRows::memoryUsage() const
{
    // This is an estimate: a shared packed buffer is counted in full by each copy.
    std::size_t bytes = m_rows.capacity() * sizeof(Row);
    if (m_packed)
        bytes += m_packed->text.capacity() + m_packed->ends.capacity() * sizeof(quint32);
    for (const Row& r : m_rows)
        if (r.cells)
            for (const QString& c : *r.cells)
                bytes += sizeof(QString) + static_cast<std::size_t>(c.capacity()) * sizeof(QChar);
    return bytes;
}

// --- SectionState ------------------------------------------------------------------

SectionState::SectionState(int s)
    : section(s)
{
    reset();
}

void SectionState::reset()
{
    // A non-section index gets zero columns: one row with no cells and no search values.
    const int columns = IsSection(section) ? ListColumnCounts[section] : 0;
    QStringList empty;
    empty.reserve(columns);
    for (int c = 0; c < columns; ++c)
        empty.append(QString());
    // A reset list holds one blank row, not zero rows.
    rows.assign(1, empty);
    sortList.clear();
    sortOrder = RSort{};
    quickFilter.clear();
    stateFilter = SqlCondition(QString::fromLatin1(kAllStatesFilter));
    extFilter.clear();
    extSearchValues.clear();
    // There is one search value per column except the hidden last one.
    for (int c = 0; c < columns - 1; ++c)
        extSearchValues.append(QString());
    rowMark = RowMark{};
}

namespace {
// Each element is constructed with its own index 0 to 13 as its section.
template <size_t... I>
std::array<SectionState, kSectionCount> MakeStates(std::index_sequence<I...>)
{
    return {SectionState(static_cast<int>(I))...};
}
} // namespace

SectionStates::SectionStates()
    : m_states(MakeStates(std::make_index_sequence<kSectionCount>{}))
{
}

void SectionStates::reset()
{
    for (SectionState& s : m_states)
        s.reset();
}

ColumnWidths BuildSectionTables(SectionStates& states, const Settings& settings, const CaptionWidthFn& captionWidth)
{
    // Every state is reset before the widths are read.
    states.reset();
    return ReadColumnWidths(settings, captionWidth);
}

ColumnWidths BuildSectionTables(SectionStates& states, const CaptionWidthFn& captionWidth)
{
    return BuildSectionTables(states, Settings::Program(), captionWidth);
}

} // namespace kt
