#pragma once
// One column of the tree grid (TKColumn) and one grid row's state (TKRow).
//
// A column names the fields it shows: line 1 and line 2 of a cell, for
// master rows and for child rows, each line with its kind (0 text through
// the value map, 1 date-time from a day count) and date format. Its texts
// are made from the grid's records when they are read (Lines1, Lines2), so
// no cell text is kept. The setters that change the grid (SetVisible,
// SetWidth, SetMasterField) act through the grid that owns the column; a
// column without grid only stores the value.

#include <QString>
#include <QStringList>

namespace kt {

class TGridExt;

class TKColumn {
public:
    unsigned char TitleAlignment = 2;   // header text: 0 left, 1 right, 2 centre
    unsigned char Alignment = 0;        // data cells
    QStringList ValueMap;               // "raw|shown": a raw text equal to raw (case ignored) shows as shown
    QString MasterField;                // line 1 of master rows; also the column's ORDER BY expression
    QString ChildField;                 // line 1 of child rows
    QString Caption;
    QString MasterField2;               // line 2 of master rows; "" = one-line cells there
    QString ChildField2;                // line 2 of child rows
    bool Visible = false;
    int Number = 0;                     // index in the grid's Columns
    unsigned char ValueKind = 0;        // line 1: 0 text, 1 day-count date-time
    QString DateFormat;
    int Width = 0;
    unsigned char State = 1;            // 0 drop target of a header drag, 1 normal, 2 fixed
    bool Pressed = false;               // its header is being dragged
    unsigned char SortOrder = 2;        // 0 descending, 1 ascending, 2 not sorted
    unsigned char SavedState = 1;       // what State returns to after a drag
    QString DateFormat2;
    unsigned char ValueKind2 = 0;

    // Shows or hides the column in its grid, then stores the value.
    void SetVisible(bool value);
    // Stores the width; a shown column's grid column takes it at once.
    void SetWidth(int value);
    // Stores the field and gives the column its place in the grid's ColumnOrder.
    void SetMasterField(const QString& value);
    void SetSortOrder(unsigned char value) { SortOrder = value; }
    // 1 or 2: the column's normal state (also SavedState). 0: the column
    // becomes the one drop target; every other shown column returns to its
    // saved state.
    void SetState(unsigned char value);
    void RestoreState() { State = SavedState; }

    // The texts of grid row `row` (row 0 is the header: Caption and "").
    QString Lines1(int row) const;
    QString Lines2(int row) const;

    TGridExt* Grid() const { return m_grid; }

private:
    friend class TGridExt;
    TGridExt* m_grid = nullptr;
};

// A grid row's state; one per data row (grid rows 1..).
struct TKRow {
    unsigned char Open = 0;     // master rows: 1 when its child rows are shown below it
    unsigned char Kind = 0;     // 0 master, 1 child, 2 placeholder (the master query found nothing)
    int ChildCount = 0;         // master rows: child records found; 0 = leaf, cannot open
    qint64 MasterId = 0;        // master rows: MasterIdField; child rows: their master's MasterId
    qint64 RowId = -1;          // master rows: MasterIdField; child rows: ChildIdField
    QString Extra1;             // MasterExtra1Field or ChildExtra1Field ("" when no field is named)
    QString Extra2;

private:
    friend class TGridExt;
    qint64 m_key = 0;           // master rows: MasterKeyField, which selects the child records
    int m_record = -1;          // the row's record in the grid's master or child records
};

} // namespace kt
