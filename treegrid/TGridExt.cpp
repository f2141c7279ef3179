/*
 * TGridExt keeps the columns, rows and packed record stores behind the tree grid, and the rules
 * for using them. Columns live in Columns, indexed by their Number. ColumnOrder holds every number
 * as text, hidden ones included; VisibleColumns holds the shown numbers in display order. Rows are
 * numbered from 1, with row 0 the header. Refresh rebuilds all rows from the master query, one
 * grouped child-count query and the children of masters that were open, then swaps everything in
 * between rowsAboutToBeReset and rowsReset. Expand, Collapse and LoadNewChildRows change rows in
 * place with insert or remove signals. BusyScope marks each such operation so that re-entry
 * returns early.
 */
#include "treegrid/TGridExt.h"

#include "core/db/Database.h"
#include "core/db/NumberText.h"
#include "core/db/TextFunctions.h"
#include "core/text/StoredText.h"
#include "core/text/TextHelpers.h"
#include "treegrid/DayCountFormat.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QCursor>
#include <QGuiApplication>

#include <sqlite3.h>

#include <algorithm>

namespace kt {
namespace {

bool IsFixed(const TKColumn* c)
{
    // A null column is never fixed; a column counts as fixed while either its current or its saved
    // state is 2.
    return c && (c->State == 2 || c->SavedState == 2);
}

// Lets waiting paint and timer events through; user input waits, so nothing
// the user does can reach the grid (or close its window) halfway through.
void ProcessPending()
{
    // Without an application object there are no events to process.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void AddField(QStringList& fields, const QString& field)
{
    // Empty names are skipped, and names equal apart from case are kept once, in order of first
    // appearance, so each field gets one slot.
    if (field.isEmpty())
        return;
    for (const QString& f : std::as_const(fields))
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return;
    fields << field;
}

} // namespace

// Busy and the hourglass from construction to destruction, also when an
// exception leaves the operation.
struct TGridExt::BusyScope {
    TGridExt& grid;
    bool cursor;
    // The wait cursor is only used when the application can show one, and it is restored only if
    // it was set.
    explicit BusyScope(TGridExt& g)
        : grid(g)
        , cursor(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        grid.Busy = true;
        if (cursor)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyScope()
    {
        if (cursor)
            QGuiApplication::restoreOverrideCursor();
        // Busy is cleared even when an exception unwinds the operation.
        grid.Busy = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// --- TKColumn --------------------------------------------------------------------------

void TKColumn::SetVisible(bool value)
{
    // The grid updates VisibleColumns before Visible changes; ShowPosition only weighs the columns
    // before this one in ColumnOrder.
    if (m_grid) {
        if (value)
            m_grid->ShowColumn(this);
        else
            m_grid->HideColumn(this);
    }
    Visible = value;
}

void TKColumn::SetWidth(int value)
{
    Width = value;
    // The new width reaches the view only when the column is currently shown.
    if (m_grid)
        m_grid->ApplyColumnWidth(this);
}

void TKColumn::SetMasterField(const QString& value)
{
    MasterField = value;
    // RegisterColumn adds the number to ColumnOrder only if it is missing, so columns made by
    // AddColumn are unaffected.
    if (m_grid)
        m_grid->RegisterColumn(this);
}

void TKColumn::SetState(unsigned char value)
{
    // State 1 or 2 sets both State and SavedState. State 0 clears only State, keeps SavedState,
    // and calls RestoreState on every other shown column. Repeating the current state, or any
    // other value, does nothing.
    if ((value == 1 || value == 2) && value != State) {
        State = value;
        SavedState = value;
    } else if (value == 0 && State != 0) {
        State = 0;
        if (m_grid)
            for (const QString& n : std::as_const(m_grid->VisibleColumns))
                if (TKColumn* other = m_grid->ColumnByNumber(n.toInt()); other && other != this)
                    other->RestoreState();
    }
}

QString TKColumn::Lines1(int row) const
{
    // Without a grid, only the header row (0) has text: the caption.
    return m_grid ? m_grid->Lines1(*this, row) : (row == 0 ? Caption : QString());
}

QString TKColumn::Lines2(int row) const
{
    return m_grid ? m_grid->Lines2(*this, row) : QString();
}

// --- TGridExt: columns ------------------------------------------------------------------

TGridExt::TGridExt() = default;
TGridExt::~TGridExt() = default;

TKColumn* TGridExt::AddColumn()
{
    auto column = std::make_unique<TKColumn>();
    column->m_grid = this;
    // The new number equals the column's index in Columns, which ColumnByNumber relies on.
    column->Number = ColumnCount();
    ColumnOrder << QString::number(column->Number);
    Columns.push_back(std::move(column));
    return Columns.back().get();
}

TKColumn* TGridExt::InsertColumn(int index)
{
    // An index past the end appends; a negative index is treated as 0.
    if (index >= ColumnCount())
        return AddColumn();
    index = std::max(index, 0);
    auto column = std::make_unique<TKColumn>();
    column->m_grid = this;
    TKColumn* result = column.get();
    Columns.insert(Columns.begin() + index, std::move(column));
    // Every column is renumbered so that Number again equals its index in Columns.
    for (int i = 0; i < ColumnCount(); ++i)
        Columns[std::size_t(i)]->Number = i;
    return result;
}

TKColumn* TGridExt::ColumnByNumber(int number) const
{
    if (number < 0 || number >= ColumnCount())
        return nullptr;
    return Columns[std::size_t(number)].get();
}

TKColumn* TGridExt::ColumnAt(int position) const
{
    // VisibleColumns holds numbers as text, so a display position is turned into a column through
    // its number.
    if (position < 0 || position >= VisibleColumns.size())
        return nullptr;
    return ColumnByNumber(VisibleColumns[position].toInt());
}

int TGridExt::PositionOf(const TKColumn* column) const
{
    // A null or hidden column gives -1.
    return column ? int(VisibleColumns.indexOf(QString::number(column->Number))) : -1;
}

int TGridExt::FixedColumnCount() const
{
    int n = 0;
    // Only State 2 is counted here, unlike IsFixed, which also accepts SavedState.
    for (int i = 0; i < ColumnOrder.size(); ++i)
        if (const TKColumn* c = ColumnByNumber(i); c && c->State == 2)
            ++n;
    return n;
}

void TGridExt::SetTreeMode(bool value)
{
    TreeMode = value;
    if (!value)
        return;
    // Inserted at index 0, the tree column takes number 0. State 2 makes it fixed, and it is shown
    // at TreeColWidth.
    TKColumn* tree = InsertColumn(0);
    tree->ValueKind = 0;
    tree->SetState(2);
    tree->TitleAlignment = 2;
    tree->Alignment = 2;
    tree->SetVisible(true);
    tree->SetWidth(TreeColWidth);
}

// Walks ColumnOrder up to and including this column and keeps the display position of the last
// shown column met. For example, with order 0, 1, 2, 3 and visible "0", "1", "3", showing 2 gives
// 1, so ShowColumn puts it at position 2. With no shown column before it, the result is -1 and the
// column goes first.
int TGridExt::ShowPosition(const TKColumn* column) const
{
    int result = -1;
    const QString own = QString::number(column->Number);
    for (const QString& n : ColumnOrder) {
        const TKColumn* c = ColumnByNumber(n.toInt());
        if (c && c->Visible) {
            const int index = int(VisibleColumns.indexOf(n));
            if (index >= 0)
                result = index;
        }
        if (n == own)
            break;
    }
    return result;
}

void TGridExt::ShowColumn(TKColumn* column)
{
    const QString number = QString::number(column->Number);
    if (VisibleColumns.contains(number))
        return;
    const int position = std::min(ShowPosition(column) + 1, int(VisibleColumns.size()));
    emit columnAboutToBeInserted(position);
    VisibleColumns.insert(position, number);
    emit columnInserted();
    // The width follows the insertion so the view can size the new section.
    emit columnWidthChanged(position, column->Width);
}

void TGridExt::HideColumn(TKColumn* column)
{
    const QString number = QString::number(column->Number);
    const int index = int(VisibleColumns.indexOf(number));
    if (index < 0)
        return;
    // A hidden column loses its sort (2 is the unsorted order). OrderBy is not rebuilt here.
    column->SortOrder = 2;
    SortColumns.removeAll(number);
    emit columnAboutToBeRemoved(index);
    VisibleColumns.removeAt(index);
    emit columnRemoved();
}

void TGridExt::RegisterColumn(TKColumn* column)
{
    const QString number = QString::number(column->Number);
    if (!ColumnOrder.contains(number))
        ColumnOrder.insert(std::clamp(column->Number, 0, int(ColumnOrder.size())), number);
}

void TGridExt::ApplyColumnWidth(TKColumn* column)
{
    const int position = PositionOf(column);
    if (position >= 0)
        emit columnWidthChanged(position, column->Width);
}

// --- Sorting ----------------------------------------------------------------------------

void TGridExt::SetDefaultSortField(const QString& field)
{
    DefaultSortField = field;
    // The default only sets an order when none exists yet.
    if (OrderBy.isEmpty())
        SetOrderBy(field + QStringLiteral(" asc"));
}

void TGridExt::SetOrderBy(const QString& text)
{
    const QString order = QStringLiteral(" ORDER BY ");
    // OrderBy keeps its leading " ORDER BY "; with a default field, an empty text falls back to
    // that field.
    if (!DefaultSortField.isEmpty())
        OrderBy = order + (text.isEmpty() ? DefaultSortField : text);
    else
        // Without a default the sorted columns still decide, so the marks
        // never show an order the rows do not have.
        OrderBy = text.isEmpty() ? QString() : order + text;
    // Only an active grid reloads, so configuring a grid before it is shown runs no query.
    if (Active)
        Refresh(true);
}

void TGridExt::BuildOrderBy()
{
    QString list;
    // Produces text such as "A desc ,B asc  " for columns A (order 0) and B (order 1). A number
    // that names no column is skipped.
    for (int k = 0; k < SortColumns.size(); ++k) {
        const TKColumn* c = ColumnByNumber(SortColumns[k].toInt());
        if (!c)
            continue;
        // A text column sorts by the text it shows (character references
        // decoded); a date column by its stored day count.
        list += (c->ValueKind == 0 ? ShownColumn(c->MasterField) : c->MasterField) + QLatin1Char(' ');
        if (c->SortOrder == 0)
            list += QStringLiteral("desc");
        else if (c->SortOrder == 1)
            list += QStringLiteral("asc");
        list += QLatin1Char(' ');
        list += k + 1 < SortColumns.size() ? QLatin1Char(',') : QLatin1Char(' ');
    }
    // An empty list falls back to the default order in SetOrderBy.
    SetOrderBy(list);
}

void TGridExt::SortClick(int position, bool ctrl)
{
    TKColumn* c = ColumnAt(position);
    if (!c || IsFixed(c))
        return;
    // A sort the rows cannot take leaves the marks and the order as they were.
    const QStringList sortColumns = SortColumns;
    std::vector<unsigned char> sortOrders;
    for (const auto& column : Columns)
        sortOrders.push_back(column->SortOrder);
    const QString orderBy = OrderBy;
    // Each click cycles unsorted (2), then descending (0), then ascending (1), then back to
    // unsorted.
    const unsigned char next = c->SortOrder == 2 ? 0 : (c->SortOrder == 0 ? 1 : 2);
    // A plain click clears the sort of every column first; Ctrl adds to or changes the existing
    // multi-column sort.
    if (!ctrl) {
        SortColumns.clear();
        for (int i = 0; i < ColumnOrder.size(); ++i)
            if (TKColumn* other = ColumnByNumber(i))
                other->SortOrder = 2;
    }
    c->SortOrder = next;
    const QString number = QString::number(c->Number);
    if (next == 2)
        SortColumns.removeAll(number);
    else if (!SortColumns.contains(number))
        SortColumns << number;
    // The marks change before the reload. On failure they are put back, the header repaints again,
    // and the error is rethrown to the caller.
    emit headerChanged();
    try {
        BuildOrderBy();
    } catch (...) {
        SortColumns = sortColumns;
        for (std::size_t i = 0; i < Columns.size(); ++i)
            Columns[i]->SortOrder = sortOrders[i];
        OrderBy = orderBy;
        emit headerChanged();
        throw;
    }
}

// --- Rows -------------------------------------------------------------------------------

const TKRow* TGridExt::Row(int row) const
{
    // Row 0 (the header) and rows past the end give null.
    if (row < 1 || row > int(m_rows.size()))
        return nullptr;
    return &m_rows[std::size_t(row - 1)];
}

QString TGridExt::MasterSelectText() const
{
    const bool filter = !Filter.trimmed().isEmpty();
    const bool fixed = !FixedCondition.trimmed().isEmpty();
    const QString where = QStringLiteral("WHERE ");
    QString select = MasterSql;
    // Filter and FixedCondition are each wrapped in parentheses when both apply, so an "or" in one
    // cannot widen the other; MasterSql must not already end in a WHERE clause.
    if (filter && fixed)
        select += QStringLiteral("WHERE (") + Filter + QStringLiteral(") and (") + FixedCondition + QStringLiteral(") ");
    else if (filter)
        select += where + Filter + QLatin1Char(' ');
    else if (fixed)
        select += where + FixedCondition + QLatin1Char(' ');
    if (OrderBy.isEmpty())
        return select;
    // The order names fields the grid reads: columns of the master query's
    // result. Sorted outside it, a name that several joined tables have
    // ("name") still means the one result column.
    return QStringLiteral("SELECT * FROM (") + select + QLatin1Char(')') + OrderBy;
}

QString TGridExt::ChildSelectText() const
{
    // The one parameter is the master's key value, rebound for each master.
    if (FixedCondition.trimmed().isEmpty())
        return ChildSql + QStringLiteral(" WHERE ") + ChildKeyField + QStringLiteral(" = ?");
    return ChildSql + QStringLiteral(" WHERE (") + ChildKeyField + QStringLiteral(" = ?)") + QStringLiteral(" and (")
           + FixedCondition + QLatin1Char(')');
}

QString TGridExt::ChildCountText() const
{
    QString inner = ChildSql;
    if (!FixedCondition.trimmed().isEmpty())
        inner += QStringLiteral(" WHERE (") + FixedCondition + QLatin1Char(')');
    // Gives one row per key with its child count, grouped over the child query with the fixed
    // condition applied.
    return QStringLiteral("SELECT ") + ChildKeyField + QStringLiteral(", COUNT(*) FROM (") + inner
           + QStringLiteral(") GROUP BY ") + ChildKeyField;
}

QStringList TGridExt::MasterFields() const
{
    QStringList fields;
    // Fields follow column order, then the two extras; these become the slots of the master store.
    for (const auto& c : Columns) {
        AddField(fields, c->MasterField);
        AddField(fields, c->MasterField2);
    }
    AddField(fields, MasterExtra1Field);
    AddField(fields, MasterExtra2Field);
    return fields;
}

QStringList TGridExt::ChildFields() const
{
    QStringList fields;
    for (const auto& c : Columns) {
        AddField(fields, c->ChildField);
        AddField(fields, c->ChildField2);
    }
    AddField(fields, ChildExtra1Field);
    AddField(fields, ChildExtra2Field);
    return fields;
}

void TGridExt::LoadChildren(GridStatement& statement, qint64 key, qint64 masterId, GridRecords& records,
                            std::vector<TKRow>& out)
{
    // Rebinding resets the statement, so one prepared statement serves every master in a refresh.
    statement.rebind({key});
    ReadChildRows(statement, masterId, records, out);
}

void TGridExt::ReadChildRows(GridStatement& statement, qint64 masterId, GridRecords& records, std::vector<TKRow>& out)
{
    // Columns are looked up on each call because the statement may differ; a missing id or field
    // throws before any row is read.
    const int idColumn = statement.column(ChildIdField);
    records.bind(statement);
    const int extra1 = records.slot(ChildExtra1Field);
    const int extra2 = records.slot(ChildExtra2Field);
    while (statement.step()) {
        TKRow row;
        row.Kind = 1;
        row.MasterId = masterId;
        row.RowId = statement.integer(idColumn);
        row.m_record = records.append(statement);
        // Extras are turned into QString once, here; a slot of -1 gives "".
        row.Extra1 = records.text(row.m_record, extra1);
        row.Extra2 = records.text(row.m_record, extra2);
        out.push_back(std::move(row));
    }
}

void TGridExt::Refresh(bool activate)
{
    // The check comes before OnActivate, so a blocked refresh has no side effects at all.
    if (Busy)
        return;   // a refresh never runs inside another grid operation
    const bool wasActive = Active;
    if (!wasActive && OnActivate)
        OnActivate(this);
    // Pending events run before Busy is set, while the view still shows the old rows.
    ProcessPending();
    BusyScope busy(*this);
    // After a refresh, a column drag must pass over a new column (which clears this in DragMove)
    // before EndColumnDrag will move it.
    SuppressMove = true;
    // The open state of the masters now shown; the first entry of an id wins.
    QHash<qint64, bool> openRows;
    openRows.reserve(qsizetype(m_rows.size()));
    for (const TKRow& r : m_rows)
        if (r.Kind == 0 && !openRows.contains(r.MasterId))
            openRows.insert(r.MasterId, r.Open == 1);

    // Without a usable connection or query nothing is replaced, and Active keeps its old value.
    if (!Connection || !Connection->isOpen() || MasterSql.isEmpty())
        return;
    Active = activate;
    sqlite3* db = Connection->handle();

    // The master records, read once into the packed store.
    GridRecords masters;
    masters.reset(MasterFields());
    std::vector<TKRow> masterRows;
    {
        GridStatement statement(db, MasterSelectText());
        masters.bind(statement);
        const int idColumn = statement.column(MasterIdField);
        const int keyColumn = statement.column(MasterKeyField);
        const int extra1 = masters.slot(MasterExtra1Field);
        const int extra2 = masters.slot(MasterExtra2Field);
        while (statement.step()) {
            TKRow row;
            // MasterId (from the id field) identifies the master across refreshes, while m_key
            // (from the key field) is the value children are joined on.
            row.MasterId = row.RowId = statement.integer(idColumn);
            row.m_key = statement.integer(keyColumn);
            row.m_record = masters.append(statement);
            row.Extra1 = masters.text(row.m_record, extra1);
            row.Extra2 = masters.text(row.m_record, extra2);
            masterRows.push_back(std::move(row));
        }
    }

    // Every master's child count from one grouped query.
    QHash<qint64, int> counts;
    // Counts are keyed by the child key, matching each master's m_key; masters with no entry get
    // 0.
    if (!masterRows.empty() && !ChildSql.isEmpty()) {
        GridStatement statement(db, ChildCountText());
        while (statement.step())
            counts.insert(statement.integer(0), int(sqlite3_column_int64(statement.handle(), 1)));
    }

    GridRecords children;
    children.reset(ChildFields());
    std::vector<TKRow> rows;
    rows.reserve(masterRows.size());
    const int n = int(masterRows.size());
    std::unique_ptr<GridStatement> childStatement;
    {
        // With no masters, one placeholder row of kind 2 is shown, which the texts and tree mark
        // leave blank.
        if (n == 0) {
            TKRow placeholder;
            placeholder.Kind = 2;
            rows.push_back(placeholder);
            if (!wasActive && OnProgress)
                OnProgress(this, 1, 1);
        }
        for (int i = 0; i < n; ++i) {
            // Progress is only reported when the refresh started with the grid inactive.
            if (!wasActive && OnProgress)
                OnProgress(this, n, i + 1);
            TKRow& master = masterRows[std::size_t(i)];
            master.ChildCount = counts.value(master.m_key, 0);
            const bool wasOpen = openRows.value(master.MasterId, false);
            const std::size_t at = rows.size();
            rows.push_back(std::move(master));
            if (TreeMode && wasOpen && rows[at].ChildCount > 0) {
                // The child statement is prepared once, the first time it is needed, with a dummy
                // key that LoadChildren rebinds.
                if (!childStatement)
                    childStatement = std::make_unique<GridStatement>(db, ChildSelectText(), SqlParams{qint64(0)});
                const std::size_t before = rows.size();
                // Indexes are used rather than references because appending the children to rows
                // can reallocate it.
                LoadChildren(*childStatement, rows[at].m_key, rows[at].MasterId, children, rows);
                // The count is what was loaded, so the row and its mark agree.
                rows[at].ChildCount = int(rows.size() - before);
                rows[at].Open = rows[at].ChildCount > 0 ? 1 : 0;
            }
        }
    }

    // The new state is swapped in only between these two signals, so the model never reads
    // half-replaced rows.
    emit rowsAboutToBeReset();
    m_rows = std::move(rows);
    m_masterRecords = std::move(masters);
    m_childRecords = std::move(children);
    // The current row is kept within 1 and the row count; rows always has at least one entry here.
    if (m_currentRow < 1)
        m_currentRow = 1;
    m_currentRow = std::min(m_currentRow, int(m_rows.size()));
    emit rowsReset();
    ProcessPending();
    if (!wasActive && OnDeActivate)
        OnDeActivate(this);
}

void TGridExt::Expand(int row)
{
    const TKRow* master = Row(row);
    // Only a closed master row opens, and never while another operation runs.
    if (!master || master->Kind != 0 || master->Open || Busy)
        return;
    BusyScope busy(*this);
    if (!Connection || !Connection->isOpen())
        return;
    // The child store is reset only when it is empty, so record indices of children already shown
    // stay valid and new records are appended.
    if (m_childRecords.count() == 0)
        m_childRecords.reset(ChildFields());
    GridStatement statement(Connection->handle(), ChildSelectText(), {master->m_key});
    std::vector<TKRow> children;
    LoadChildren(statement, master->m_key, master->MasterId, m_childRecords, children);
    const int count = int(children.size());
    // The count is set even when zero, so a master found to have no children shows the leaf mark.
    m_rows[std::size_t(row - 1)].ChildCount = count;
    if (count > 0) {
        // Children take grid rows row + 1 to row + count, which is vector index row onward.
        emit rowsAboutToBeInserted(row + 1, row + count);
        m_rows.insert(m_rows.begin() + row, std::make_move_iterator(children.begin()),
                      std::make_move_iterator(children.end()));
        m_rows[std::size_t(row - 1)].Open = 1;
        // A current row below the master moves down by the number of inserted rows.
        if (m_currentRow > row)
            m_currentRow += count;
        emit rowsInserted();
    }
    emit rowChanged(row);
}

void TGridExt::Collapse(int row)
{
    const TKRow* master = Row(row);
    if (!master || master->Kind != 0 || !master->Open || Busy)
        return;
    BusyScope busy(*this);
    // The master's children are the run of kind 1 rows directly after it. For example, a master at
    // 4 with children at 5 to 7 gives end 8 and removed 3.
    int end = row + 1;
    while (end < RowCount() && m_rows[std::size_t(end - 1)].Kind == 1)
        ++end;
    const int removed = end - row - 1;
    const int oldRow = m_currentRow;
    const bool onChild = m_currentRow > row && m_currentRow < end;
    if (removed > 0) {
        emit rowsAboutToBeRemoved(row + 1, end - 1);
        m_rows.erase(m_rows.begin() + row, m_rows.begin() + (end - 1));
        // In that example, a current row of 6 moves to the master at 4, and a current row of 10
        // moves to 7.
        if (onChild)
            m_currentRow = row;
        else if (m_currentRow >= end)
            m_currentRow -= removed;
        emit rowsRemoved();
    }
    m_rows[std::size_t(row - 1)].Open = 0;
    emit rowChanged(row);
    // Only when the current row was a removed child is the move announced, so the view reselects
    // the master.
    if (onChild) {
        if (OnCursorPosChange)
            OnCursorPosChange(this, row, oldRow);
        emit currentRowMoved(row);
    }
}

int TGridExt::PriorMasterRow(int row) const
{
    const TKRow* r = Row(row);
    if (!r || r->Kind != 1)
        return -1;
    // Only a child row has a master above it; the first row above it that is not a child is that
    // master.
    for (int m = row - 1; m >= 1; --m)
        if (m_rows[std::size_t(m - 1)].Kind != 1)
            return m;
    return -1;
}

int TGridExt::NextMasterRow(int row) const
{
    const TKRow* r = Row(row);
    if (!r || r->Kind != 1)
        return -1;
    // The first row after the child run that is not a child; -1 when the run reaches the end.
    for (int m = row; m < RowCount(); ++m)
        if (m_rows[std::size_t(m - 1)].Kind != 1)
            return m;
    return -1;
}

int TGridExt::LoadNewChildRows(int row)
{
    const int m = PriorMasterRow(row);
    if (m < 1 || Busy || !Connection || !Connection->isOpen())
        return 0;
    BusyScope busy(*this);
    sqlite3* db = Connection->handle();
    const qint64 key = m_rows[std::size_t(m - 1)].m_key;
    const qint64 masterId = m_rows[std::size_t(m - 1)].MasterId;
    const int next = NextMasterRow(row);
    // The new children go after the last child now shown; only children whose id is above that
    // child's id are read.
    const int last = (next > 0 ? next : RowCount()) - 1;   // the master's last child row shown
    const qint64 lastId = m_rows[std::size_t(last - 1)].RowId;

    // A second parameter is needed for the id bound, so ChildSelectText cannot be used.
    QString text = ChildSql + QStringLiteral(" WHERE (") + ChildKeyField + QStringLiteral(" = ?) AND (") + ChildIdField
                   + QStringLiteral(" > ?)");
    if (!FixedCondition.trimmed().isEmpty())
        text += QStringLiteral(" and (") + FixedCondition + QLatin1Char(')');
    // As in Expand, the store is only reset when empty so existing child records stay valid.
    if (m_childRecords.count() == 0)
        m_childRecords.reset(ChildFields());
    std::vector<TKRow> added;
    {
        GridStatement statement(db, text, {key, lastId});
        ReadChildRows(statement, masterId, m_childRecords, added);
    }
    const int count = int(added.size());
    if (count == 0)
        return 0;

    // The master's record as it is now (the restore has rewritten the ad).
    {
        // The master is read again by id without Filter or FixedCondition; its new record is
        // appended, and if no row comes back the old one stays.
        GridStatement statement(db, MasterSql + QStringLiteral(" WHERE ") + MasterIdField + QStringLiteral(" = ?"),
                                {masterId});
        if (statement.step()) {
            m_masterRecords.bind(statement);
            TKRow& master = m_rows[std::size_t(m - 1)];
            master.m_record = m_masterRecords.append(statement);
            master.Extra1 = m_masterRecords.text(master.m_record, m_masterRecords.slot(MasterExtra1Field));
            master.Extra2 = m_masterRecords.text(master.m_record, m_masterRecords.slot(MasterExtra2Field));
        }
    }

    // The new rows take grid rows last + 1 to last + count.
    emit rowsAboutToBeInserted(last + 1, last + count);
    m_rows.insert(m_rows.begin() + last, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    m_rows[std::size_t(m - 1)].ChildCount += count;
    // A current row below the inserted rows moves down with them.
    if (m_currentRow > last)
        m_currentRow += count;
    emit rowsInserted();
    emit rowChanged(m);
    return count;
}

// --- Cell texts -------------------------------------------------------------------------

QString TGridExt::ApplyValueMap(const TKColumn& column, const QString& raw) const
{
    // A mapped value is a fixed value: it is compared as one reads, without
    // the blanks and control characters at its ends (" 1" is "1").
    const QString fixed = column.ValueMap.isEmpty() ? raw : TrimBlanksAndControls(raw);
    // Entries read "stored|shown". Entries without a bar are skipped, and the first whose left
    // part matches (ignoring case) wins; no match returns the raw text untrimmed. For example,
    // "1|Yes" turns " 1" into "Yes".
    for (const QString& entry : column.ValueMap) {
        const int bar = int(entry.indexOf(QLatin1Char('|')));
        if (bar < 0)
            continue;
        if (QStringView(entry).left(bar).compare(fixed, Qt::CaseInsensitive) == 0)
            return entry.mid(bar + 1);
    }
    return raw;
}

QString TGridExt::FormatCellValue(const QString& value, const TKColumn& column, bool line1, int mode) const
{
    const QString* field = nullptr;
    // Mode 0 reads master fields and mode 1 child fields; any other mode, or an empty field, gives
    // "".
    if (mode == 0)
        field = line1 ? &column.MasterField : &column.MasterField2;
    else if (mode == 1)
        field = line1 ? &column.ChildField : &column.ChildField2;
    if (!field || field->isEmpty())
        return QString();
    const unsigned char kind = line1 ? column.ValueKind : column.ValueKind2;
    // Kind 0 is text, decoded and then mapped; kind 1 is a day count shown with the line's date
    // format; other kinds show nothing.
    if (kind == 0)
        return ApplyValueMap(column, ReadStoredText(value));
    if (kind == 1) {
        // A date that is empty or no number shows nothing.
        double days = 0;
        return TextToReal(value, &days) ? FormatDayCount(days, line1 ? column.DateFormat : column.DateFormat2)
                                        : QString();
    }
    return QString();
}

QString TGridExt::Line(const TKColumn& column, int row, bool second) const
{
    if (row == 0)
        return second ? QString() : column.Caption;
    const TKRow* r = Row(row);
    // The placeholder row (kind 2) shows no text.
    if (!r || r->Kind > 1)
        return QString();
    const bool master = r->Kind == 0;
    const QString& field = master ? (second ? column.MasterField2 : column.MasterField)
                                  : (second ? column.ChildField2 : column.ChildField);
    if (field.isEmpty())
        return QString();
    const GridRecords& records = master ? m_masterRecords : m_childRecords;
    // The slot is found by name on each call, a linear search over the store's fields.
    return FormatCellValue(records.text(r->m_record, records.slot(field)), column, !second, master ? 0 : 1);
}

QString TGridExt::Lines1(const TKColumn& column, int row) const
{
    return Line(column, row, false);
}

QString TGridExt::Lines2(const TKColumn& column, int row) const
{
    return Line(column, row, true);
}

QString TGridExt::CellText(int position, int row) const
{
    const TKColumn* c = ColumnAt(position);
    return c ? Lines1(*c, row) : QString();
}

QString TGridExt::TreeMark(int row) const
{
    const TKRow* r = Row(row);
    if (!r || r->Kind != 0)
        return QString();
    // A master without children shows the leaf mark, otherwise the open or closed mark; an unset
    // mark gives "".
    const QChar mark = r->ChildCount == 0 ? LeafMark : (r->Open ? OpenMark : ClosedMark);
    return mark.isNull() ? QString() : QString(mark);
}

// --- Interaction rules ------------------------------------------------------------------

bool TGridExt::SelectCell(int col, int row)
{
    // Positions from ColCount() - 1 on are refused, as are fixed columns in tree mode.
    if (col < 0 || col >= ColCount() - 1)
        return false;
    if (TreeMode && IsFixed(ColumnAt(col)))
        return false;
    // OnCursorPosChange sees the new and old rows before m_currentRow changes, and only when the
    // row really changes; the column is always stored.
    if (row != m_currentRow) {
        const int old = m_currentRow;
        if (OnCursorPosChange)
            OnCursorPosChange(this, row, old);
        m_currentRow = row;
    }
    m_currentCol = col;
    return true;
}

std::vector<HeaderMenuItem> TGridExt::HeaderMenuItems() const
{
    // Shown non-fixed columns are counted so the last one cannot be unchecked: its item is
    // disabled while it is the only one shown.
    int shown = 0;
    for (const QString& n : VisibleColumns)
        if (const TKColumn* c = ColumnByNumber(n.toInt()); c && !IsFixed(c))
            ++shown;
    std::vector<HeaderMenuItem> items;
    for (const QString& n : ColumnOrder) {
        const TKColumn* c = ColumnByNumber(n.toInt());
        if (!c || IsFixed(c))
            continue;
        HeaderMenuItem item;
        item.Caption = c->Caption;
        item.Number = c->Number;
        item.Checked = c->Visible;
        item.Enabled = !(item.Checked && shown == 1);
        items.push_back(item);
    }
    return items;
}

void TGridExt::HeaderMenuClick(int number, bool checked)
{
    // Fixed columns can neither be hidden nor shown from the menu.
    if (TKColumn* c = ColumnByNumber(number); c && !IsFixed(c)) {
        c->SetVisible(checked);
        emit headerChanged();
    }
}

bool TGridExt::BeginColumnDrag(int origin)
{
    DragOverCol = -1;
    DragOrigin = origin;
    // Position 0 is never dragged, and neither is a column whose saved state is 2.
    TKColumn* c = origin >= 1 ? ColumnAt(origin) : nullptr;
    if (!c || c->SavedState == 2)
        return false;
    Dragging = true;
    c->Pressed = true;
    emit headerChanged();
    return true;
}

bool TGridExt::DragMove(int position)
{
    NoDrop = false;
    // A fixed column under the cursor marks NoDrop. Moving onto a new column clears SuppressMove
    // and sets that column's state to 0, which restores the others.
    if (!Dragging || position < 0 || position >= ColCount() - 1)
        return false;
    TKColumn* c = ColumnAt(position);
    bool repaint = false;
    if (IsFixed(c)) {
        NoDrop = true;
        repaint = true;
    } else if (position != DragOverCol) {
        SuppressMove = false;
        c->SetState(0);
        repaint = true;
    }
    DragOverCol = position;
    if (repaint)
        emit headerChanged();
    return repaint;
}

void TGridExt::ResetDragState()
{
    for (const QString& n : std::as_const(VisibleColumns))
        if (TKColumn* c = ColumnByNumber(n.toInt())) {
            c->RestoreState();
            c->Pressed = false;
        }
    emit headerChanged();
}

bool TGridExt::EndColumnDrag(int origin, int destination)
{
    Dragging = false;
    DragOverCol = -1;
    DragOrigin = origin;
    const TKColumn* target = ColumnAt(destination);
    const TKColumn* moving = ColumnAt(origin);
    const bool allowed = target && !IsFixed(target) && moving && !IsFixed(moving) && !SuppressMove;
    // Columns left at state 0 by the drag are restored, and every press mark is cleared.
    for (const QString& n : std::as_const(VisibleColumns))
        if (TKColumn* c = ColumnByNumber(n.toInt())) {
            if (c->State == 0)
                c->RestoreState();
            c->Pressed = false;
        }
    bool moved = false;
    if (allowed && origin != destination) {
        emit columnAboutToBeMoved(origin, destination);
        // Visible "0", "1", "2", "3" with origin 1 and destination 3 becomes "0", "2", "3", "1".
        // In ColumnOrder, "1" is then placed right after "3".
        const QString number = VisibleColumns.takeAt(origin);
        VisibleColumns.insert(destination, number);
        // In ColumnOrder (which holds the hidden columns too) the column goes
        // right after the shown column that now stands before it.
        ColumnOrder.removeAll(number);
        const int after = destination > 0 ? int(ColumnOrder.indexOf(VisibleColumns[destination - 1])) : -1;
        ColumnOrder.insert(after + 1, number);
        emit columnMoved();
        moved = true;
    }
    emit headerChanged();
    return moved;
}

int TGridExt::ColumnResized(int position, int width)
{
    TKColumn* c = ColumnAt(position);
    if (!c)
        return width;
    // Fixed columns always keep TreeColWidth; the returned width is the one the view must show.
    if (IsFixed(c))
        width = TreeColWidth;
    c->Width = width;
    return width;
}

std::size_t TGridExt::memoryUsage() const
{
    // A capacity-based estimate: the texts held inside each TKRow (such as Extra1 and Extra2) are
    // not counted.
    return m_rows.capacity() * sizeof(TKRow) + m_masterRecords.memoryUsage() + m_childRecords.memoryUsage();
}

} // namespace kt
