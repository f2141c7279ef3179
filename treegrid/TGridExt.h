#pragma once
// The tree grid (TGridExt) without its widgets: everything the grid knows
// and decides, testable without a window. Views (TGridComplex) show it and
// pass the user's input to it; it tells them what changed through its
// signals, before and after each change, so a table model can follow.
//
// Rows: grid row 0 is the header, rows 1.. are data rows with a TKRow each.
// The master query (MasterSql, completed by the filter, the fixed condition
// and OrderBy) gives one master row per record; the child query (ChildSql
// with "ChildKeyField = key" and the fixed condition) gives the child
// rows of one master, shown below it when it is open. Columns: Columns holds
// every column by Number; ColumnOrder lists the numbers (as text) of all of
// them in header-menu order, VisibleColumns those shown, in display order
// (display position i shows the column whose number stands at index i);
// the grid's column count is VisibleColumns plus one filler column.
// ChildKeyField names a column of the child query's result (the counts are
// grouped by it) that is also a column of its FROM tables (the child rows
// of one master are selected by it).
//
// Speed: the child counts of all masters come from one grouped query, open
// masters are found by hash, Expand and Collapse insert or remove their
// child rows in one batch, and a cell's text is made only when it is read
// (the records are kept packed, GridRecords.h).
//
// SQL: the field names, ORDER BY expressions, Filter and FixedCondition are
// the program's own texts; every value (a master's key) is bound. A query
// error, or a field a column names that the result lacks, throws DbError to
// the caller of Refresh or Expand, with Busy cleared and the cursor reset.

#include "treegrid/GridRecords.h"
#include "treegrid/TKColumn.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kt {

class Database;

// One item of the header menu: a non-fixed column in ColumnOrder order.
struct HeaderMenuItem {
    QString Caption;
    int Number = 0;
    bool Checked = false;
    bool Enabled = true;
    bool operator==(const HeaderMenuItem&) const = default;
};

class TGridExt : public QObject {
    Q_OBJECT
public:
    TGridExt();
    ~TGridExt() override;

    // --- Configuration --------------------------------------------------------------
    QChar ClosedMark, OpenMark, LeafMark;   // tree marks of closed, open and childless masters
    QFont CellFont;                         // carried for the plug-ins that show the grid
    // The sort marks: image 0 descending, image 1 ascending; not owned.
    // Null: the view's own marks.
    const QList<QPixmap>* SortImages = nullptr;
    Database* Connection = nullptr;         // not owned
    QString MasterSql;                      // master SELECT without WHERE and ORDER BY
    QString ChildSql;                       // child SELECT without WHERE
    QString Filter;                         // optional condition of the master WHERE
    QString DefaultSortField;               // ORDER BY when no column is sorted
    int TreeColWidth = 20;                  // width of fixed columns
    QString ChildKeyField, MasterKeyField;  // child field compared with the master's key field
    QString MasterIdField, ChildIdField;    // read into MasterId / RowId
    QString MasterExtra1Field, MasterExtra2Field, ChildExtra1Field, ChildExtra2Field;
    QString FixedCondition;                 // joined into the master and child WHERE
    // Carried for the plug-ins: the section's tables and where the column layout is kept.
    QString AdTable, HistoryTable, LayoutTable, LayoutColumn;
    int LayoutRowId = 0;

    // --- Events (called with this grid only when assigned) -----------------------
    std::function<void(TGridExt* sender, int maxValue, int curValue)> OnProgress;
    std::function<void(TGridExt* sender)> OnActivate;
    std::function<void(TGridExt* sender)> OnDeActivate;
    std::function<void(TGridExt* sender, int newRow, int oldRow)> OnCursorPosChange;

    // --- State ---------------------------------------------------------------------
    bool Active = false;         // Activate of the last Refresh
    bool TreeMode = false;       // column 0 is the fixed tree column
    bool Busy = false;           // Refresh, Expand or Collapse runs; views ignore the mouse
    bool Dragging = false;
    bool NoDrop = false;         // the dragged header is over a fixed column
    bool SuppressMove = false;   // set by Refresh; a drop moves a column only after it was cleared
    int DragOverCol = -1;
    int DragOrigin = -1;
    QString OrderBy;             // "" or " ORDER BY " + the sort list
    std::vector<std::unique_ptr<TKColumn>> Columns;
    QStringList ColumnOrder;
    QStringList VisibleColumns;
    QStringList SortColumns;     // numbers of the sorted columns in the order they were clicked
    int ColumnCount() const { return int(Columns.size()); }

    // --- Columns -------------------------------------------------------------------
    TKColumn* AddColumn();
    TKColumn* InsertColumn(int index);
    TKColumn* ColumnByNumber(int number) const;
    // The column shown at a display position; null for the filler and beyond.
    TKColumn* ColumnAt(int position) const;
    // Display position of a shown column; -1 when it is hidden.
    int PositionOf(const TKColumn* column) const;
    // Grid columns: the shown ones plus the filler.
    int ColCount() const { return int(VisibleColumns.size()) + 1; }
    int FixedColumnCount() const;
    void SetTreeMode(bool value);
    void ShowColumn(TKColumn* column);
    void HideColumn(TKColumn* column);
    int ShowPosition(const TKColumn* column) const;
    void RegisterColumn(TKColumn* column);
    void ApplyColumnWidth(TKColumn* column);

    // --- Sorting -------------------------------------------------------------------
    void SetDefaultSortField(const QString& field);
    void SetOrderBy(const QString& text);
    void BuildOrderBy();
    // A click on the header at a display position; ctrl: Ctrl was held.
    void SortClick(int position, bool ctrl);

    // --- Rows ----------------------------------------------------------------------
    // Header plus data rows (1 before the first refresh).
    int RowCount() const { return int(m_rows.size()) + 1; }
    // The row state of data row `row` (1..RowCount()-1); null outside.
    const TKRow* Row(int row) const;
    // The current row (1.. ; 0 when the grid has no data rows) and column.
    int CurrentRow() const { return m_currentRow; }
    int CurrentCol() const { return m_currentCol; }
    void Refresh(bool activate);
    void Expand(int row);
    void Collapse(int row);
    // Row navigation from a child row: its master's row (the nearest master
    // row above it), and the first master row at or below it. -1 for a
    // master row, a row outside the grid, or when there is none.
    int PriorMasterRow(int row) const;
    int NextMasterRow(int row) const;
    // After new versions of an ad were written: the child records of the
    // master of child row `row` whose ChildIdField is above that of its last
    // child row shown are added after that row, in the order the child query
    // gives them, and the master's own record is read again. Returns the
    // number of rows added (0 also when `row` is no child row).
    int LoadNewChildRows(int row);
    // The SQL texts the grid runs; "?" stands for the bound master key. The
    // master text sorts the master query's result: "SELECT * FROM (<master
    // query and its conditions>) ORDER BY ...".
    QString MasterSelectText() const;
    QString ChildSelectText() const;
    QString ChildCountText() const;

    // --- Cell texts ----------------------------------------------------------------
    QString ApplyValueMap(const TKColumn& column, const QString& raw) const;
    // The text a stored value shows as in a line of the column (line1: line
    // 1, else line 2) of a master row (mode 0) or a child row (mode 1): ""
    // when the column names no field there; kind 0 through the value map,
    // kind 1 a day count in the line's date format ("" when it is no
    // number), any other kind "".
    QString FormatCellValue(const QString& value, const TKColumn& column, bool line1, int mode) const;
    // Line 1 / line 2 of a cell (row 0: the caption and "").
    QString Lines1(const TKColumn& column, int row) const;
    QString Lines2(const TKColumn& column, int row) const;
    // Line 1 of the cell at a display position.
    QString CellText(int position, int row) const;
    // The tree mark of a row ("" for child rows and the placeholder).
    QString TreeMark(int row) const;

    // --- Interaction rules ---------------------------------------------------------
    // Whether the cell may become current; a new row fires OnCursorPosChange.
    bool SelectCell(int col, int row);
    std::vector<HeaderMenuItem> HeaderMenuItems() const;
    void HeaderMenuClick(int number, bool checked);
    bool BeginColumnDrag(int origin);
    // The mouse is over a display position while a header is dragged; true
    // when the header row needs repainting.
    bool DragMove(int position);
    // A dragged header is dropped; true when the column moved.
    bool EndColumnDrag(int origin, int destination);
    // A double click ends any drag state.
    void ResetDragState();
    // The user gave a display position this width; returns the width the
    // grid column keeps (fixed columns keep TreeColWidth).
    int ColumnResized(int position, int width);

    // Bytes held by the rows and their records.
    std::size_t memoryUsage() const;

signals:
    void rowsAboutToBeReset();
    void rowsReset();
    void rowsAboutToBeInserted(int first, int last);   // grid rows
    void rowsInserted();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void rowChanged(int row);
    void columnAboutToBeInserted(int position);
    void columnInserted();
    void columnAboutToBeRemoved(int position);
    void columnRemoved();
    void columnAboutToBeMoved(int from, int to);
    void columnMoved();
    void columnWidthChanged(int position, int width);
    void headerChanged();
    void currentRowMoved(int row);

private:
    friend class TKColumn;
    struct BusyScope;
    QStringList MasterFields() const;
    QStringList ChildFields() const;
    void LoadChildren(GridStatement& statement, qint64 key, qint64 masterId, GridRecords& records,
                      std::vector<TKRow>& out);
    // Appends the child rows the statement (already bound) steps through.
    void ReadChildRows(GridStatement& statement, qint64 masterId, GridRecords& records, std::vector<TKRow>& out);
    QString Line(const TKColumn& column, int row, bool second) const;

    std::vector<TKRow> m_rows;   // grid row r is m_rows[r - 1]
    GridRecords m_masterRecords;
    GridRecords m_childRecords;
    int m_currentRow = 0;
    int m_currentCol = 0;
};

} // namespace kt
