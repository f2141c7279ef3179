/*
 * Fills a new grid with another grid's configuration. It first assigns the grid-level settings one
 * by one, some through setters such as SetTreeMode and SetDefaultSortField. It then appends a
 * fresh column for each copied source column and fills that column's settings the same way.
 */
#include "plugins/history/GridConfigCopy.h"

#include "treegrid/TGridExt.h"

namespace kt::history {

void CopyGridConfig(const TGridExt& from, TGridExt& to)
{
    to.MasterSql = from.MasterSql;
    to.ChildSql = from.ChildSql;
    to.SetTreeMode(from.TreeMode);
    to.TreeColWidth = from.TreeColWidth;
    to.MasterIdField = from.MasterIdField;
    to.ChildIdField = from.ChildIdField;
    to.SetDefaultSortField(from.DefaultSortField);
    to.LayoutTable = from.LayoutTable;
    to.LayoutColumn = from.LayoutColumn;
    to.LayoutRowId = from.LayoutRowId;
    to.AdTable = from.AdTable;
    to.HistoryTable = from.HistoryTable;
    to.SortImages = from.SortImages;
    to.ClosedMark = from.ClosedMark;
    to.OpenMark = from.OpenMark;
    to.LeafMark = from.LeafMark;
    to.MasterExtra1Field = from.MasterExtra1Field;
    to.MasterExtra2Field = from.MasterExtra2Field;
    to.ChildExtra1Field = from.ChildExtra1Field;
    to.ChildExtra2Field = from.ChildExtra2Field;
    to.FixedCondition = from.FixedCondition;
    to.CellFont = from.CellFont;
    to.ChildKeyField = from.ChildKeyField;
    to.MasterKeyField = from.MasterKeyField;

    // Column 0 of the program's grid is its tree column; ours made its own.
    const int first = from.TreeMode ? 1 : 0;
    for (int i = first; i < from.ColumnCount(); ++i) {
        const TKColumn& source = *from.ColumnByNumber(i);
        // AddColumn appends to `to`, so the copies follow any columns it already has, in source
        // number order.
        TKColumn* c = to.AddColumn();
        c->SetMasterField(source.MasterField);
        c->Caption = source.Caption;
        c->TitleAlignment = source.TitleAlignment;
        c->Alignment = source.Alignment;
        c->ChildField = source.ChildField;
        c->ValueKind = source.ValueKind;
        c->SetWidth(source.Width);
        c->MasterField2 = source.MasterField2;
        c->ChildField2 = source.ChildField2;
        c->SetVisible(source.Visible);
        c->ValueKind2 = source.ValueKind2;
        c->DateFormat = source.DateFormat;
        c->DateFormat2 = source.DateFormat2;
        c->ValueMap = source.ValueMap;
    }
}

} // namespace kt::history
