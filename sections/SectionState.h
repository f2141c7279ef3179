#pragma once
// The working state of the fourteen lists: the rows shown, the sort, the
// filters and the row marks. One SectionState per section, all owned by the
// main window and touched only on the user-interface thread; everything
// else about a section is constant (SectionRegistry.h, SqlTexts.h), which is
// all the upload thread reads.

#include "core/db/Database.h"
#include "core/text/StoredText.h"
#include "core/text/TextHelpers.h"
#include "sections/CellFormatter.h"
#include "sections/GridWidths.h"
#include "sections/SectionRegistry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kt {

// The view-mode condition that shows ads of every upload state (with its
// trailing blank).
inline constexpr const char* kAllStatesFilter =
    "and ((local_value = \"0\") or (local_value = \"1\") or (local_value = \"2\")) ";
// The ORDER BY text of a list nobody has sorted; every sort ends with it.
inline constexpr const char* kDefaultOrderText = "bs.id Asc";

// ORDER BY text and the header's mouse state (pressed column and row, mouse
// position and flags), which the list's mouse handling keeps.
struct RSort {
    QString OrderText = QString::fromLatin1(kDefaultOrderText);
    std::array<int, 9> MouseState{0, 0, 0, 0, 0, 0, 0, 0, -1};
};

struct RowMark {
    int current = 1;
    int previous = 1;
};

// A condition of the list query (" and ..." or empty) with the values of its
// "?" marks, in order. A value typed by the user or read from a dictionary
// travels here, never in the text.
struct SqlCondition {
    QString text;
    SqlParams params;

    SqlCondition() = default;
    SqlCondition(const QString& conditionText, SqlParams values = {})
        : text(conditionText), params(std::move(values)) {}

    bool isEmpty() const { return text.isEmpty(); }
    void clear() { text.clear(); params.clear(); }
    bool operator==(const SqlCondition&) const = default;
    // A condition without values compared with its text.
    bool operator==(const QString& conditionText) const { return params.empty() && text == conditionText; }
};

// How the cells of a section's list are made from its list query's fields:
// the fields the list columns read (each once), and per column either one
// field shown as decoded text or the column's formatter (formulas and
// replace rules, CellFormatter.h). Built once per section.
class RowLayout {
public:
    explicit RowLayout(int section);
    // The section's layout, built at its first use (user-interface thread).
    static const RowLayout& Of(int section);

    int section() const { return m_section; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    // The query fields read, in the order of their first use.
    const QStringList& fields() const { return m_fields; }
    // The field a plain column shows decoded (its slot in fields()); -1 for
    // a column made by a formula or a replace rule.
    int directSlot(int column) const
    {
        return column >= 0 && column < columnCount() ? m_columns[static_cast<std::size_t>(column)].directSlot : -1;
    }

    // Cell `column` of a row; fieldText(slot) gives the row's text of fields()[slot].
    template <typename FieldText>
    QString cell(int column, FieldText fieldText) const;

private:
    struct Column {
        int directSlot = -1;        // a plain column without rule: this field, decoded
        CellFormatter formatter;    // otherwise: bound to its own field names, in order
        std::vector<int> fieldSlots;     // formatter field i -> slot
    };
    int slotOf(const QString& name);

    int m_section;
    QStringList m_fields;
    std::vector<Column> m_columns;
};

// A view of one row of SectionRows: its cells are made when read.
class RowView;

// The loaded rows of one list (SectionRows): one text per list column, as
// FormatCellValue makes it (the hidden local_value column last).
//
// A load packs the field texts of all rows into one buffer (PackedRows) and
// every cell is made from them when it is read, so a list of 100,000 ads
// costs one buffer instead of millions of strings, and a load costs little
// more than reading the query. Rows the ad store adds or rewrites are kept
// as plain string lists beside the packed ones; so is a row somebody asks
// for by a non-const reference (operator[] on a non-const object), which is
// then changed in place.
class SectionRows {
public:
    // What a loader hands over: the texts of `layout`'s fields of every row,
    // row after row, field after field, in UTF-8; ends[k] is where text k
    // ends (ends[0] = 0, one entry per field and row after it).
    struct PackedRows {
        const RowLayout* layout = nullptr;
        std::string text;
        std::vector<quint32> ends{0};
        int rows = 0;
    };

    SectionRows() = default;
    explicit SectionRows(PackedRows&& packed);
    SectionRows(const SectionRows& other);
    SectionRows(SectionRows&&) noexcept = default;
    SectionRows& operator=(const SectionRows& other);
    SectionRows& operator=(SectionRows&&) noexcept = default;
    ~SectionRows();

    int count() const { return static_cast<int>(m_rows.size()); }
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    // The cell's text; "" outside the rows or the row's cells.
    QString cell(int row, int column) const;
    // The number of cells of a row (the list's column count).
    int cellCount(int row) const;
    QStringList row(int row) const;
    // The first row whose cell `column` is `text`; -1 when none. One pass,
    // in which a packed row's plain cell is compared as its stored bytes.
    int findRow(int column, const QString& text) const;

    RowView operator[](std::size_t row) const;
    // The row as a list that can be changed in place (kept unpacked from now on).
    QStringList& operator[](std::size_t row);
    QStringList& front() { return (*this)[0]; }

    void push_back(QStringList cells);
    void insert(int row, QStringList cells);
    void erase(int row);
    void assign(std::size_t count, const QStringList& cells);
    void clear();

    // Positions, for erase(begin() + row).
    struct Position {
        std::size_t index;
        friend Position operator+(Position p, std::ptrdiff_t n) { return {p.index + static_cast<std::size_t>(n)}; }
    };
    Position begin() const { return {0}; }
    Position end() const { return {m_rows.size()}; }
    void erase(Position p) { erase(static_cast<int>(p.index)); }

    bool operator==(const SectionRows& other) const;

    // Bytes held by the rows (the packed buffer, its index and the row table).
    std::size_t memoryUsage() const;

private:
    struct Row {
        int packed = -1;                      // row of the packed buffer
        std::unique_ptr<QStringList> cells;   // or its own cells
    };
    QString packedField(int packedRow, int slot) const;

    std::vector<Row> m_rows;
    std::shared_ptr<const PackedRows> m_packed;
};

class RowView {
public:
    RowView(const SectionRows& rows, int row) : m_rows(&rows), m_row(row) {}
    QString operator[](int column) const { return m_rows->cell(m_row, column); }
    int size() const { return m_rows->cellCount(m_row); }
    QStringList toList() const { return m_rows->row(m_row); }
    operator QStringList() const { return toList(); }
    bool operator==(const QStringList& cells) const { return toList() == cells; }
    bool operator==(const RowView& other) const { return toList() == other.toList(); }

private:
    const SectionRows* m_rows;
    int m_row;
};

inline RowView SectionRows::operator[](std::size_t row) const
{
    return RowView(*this, static_cast<int>(row));
}

template <typename FieldText>
QString RowLayout::cell(int column, FieldText fieldText) const
{
    if (column < 0 || column >= columnCount())
        return QString();
    const Column& c = m_columns[static_cast<std::size_t>(column)];
    if (c.directSlot >= 0)
        return ReadStoredText(fieldText(c.directSlot));
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(c.fieldSlots.size()));
    for (int slot : c.fieldSlots)
        texts.append(fieldText(slot));
    return c.formatter.text(texts);
}

struct SectionState {
    explicit SectionState(int section = 0);
    // Back to the state after the build: one empty row, no sort, no
    // filters, all upload states shown, marks (1, 1).
    void reset();

    int section = 0;
    SectionRows rows;                // SectionRows: the rows as shown, one cell per list column
    QStringList sortList;            // SortLists: the multi-column sort state
    RSort sortOrder;                 // SortOrders
    SqlCondition quickFilter;        // QuickFilters: the quick-search condition
    SqlCondition stateFilter;        // StateFilters: the view-mode condition
    SqlCondition extFilter;          // ExtFilters: the extended-search condition
    QStringList extSearchValues;     // ExtSearchValues: one criterion per visible column
    RowMark rowMark;                 // RowMarks
};

class SectionStates {
public:
    SectionStates();
    SectionState& operator[](int section) { return m_states.at(static_cast<size_t>(section)); }
    const SectionState& operator[](int section) const { return m_states.at(static_cast<size_t>(section)); }
    void reset();

private:
    std::array<SectionState, kSectionCount> m_states;
};

// Runs once at the main window's first show, before any list loads: puts the
// lists' working state in its starting form and reads the column widths the
// main window then applies to its grids. Every other section table is
// constant data and needs no building. Running it again resets the state.
ColumnWidths BuildSectionTables(SectionStates& states, const Settings& settings, const CaptionWidthFn& captionWidth);
ColumnWidths BuildSectionTables(SectionStates& states, const CaptionWidthFn& captionWidth);   // the program's settings file

} // namespace kt
