#pragma once
// The history grid of a section: a tree grid configured to show the
// section's ads (master rows, its full view) with their saved versions
// (child rows, its history query, joined by par_id), one column per history
// template of the section. The program never shows or fills it: it hands
// the configuration to the change-history plug-in (data block slot 8), which
// builds its own grid on the program's connection from it.
//
// What the plug-in reads of it: of the grid MasterSql, ChildSql, TreeMode,
// TreeColWidth, MasterIdField, ChildIdField, DefaultSortField, the layout
// store (LayoutTable, LayoutColumn, LayoutRowId), AdTable, HistoryTable,
// SortImages, the three marks, the four extra-field names, CellFont,
// ChildKeyField, MasterKeyField and FixedCondition; of each column from
// number 1 on (0 is the tree column, which the plug-in's grid makes itself)
// its fields and value map.

#include "treegrid/TGridExt.h"

#include <QList>
#include <QPixmap>

#include <memory>

namespace kt {

class Database;

// The configuration of section `section` (0-13; std::out_of_range outside).
// LayoutRowId is the id of the first s_debris row whose value_ is the
// section's site mode (0 when there is none or the look-up fails); no other
// statement runs. sortImages: the program's sort marks (not owned).
std::unique_ptr<TGridExt> BuildHistoryGrid(int section, Database& db, const QList<QPixmap>* sortImages = nullptr);

// The configuration handed to a plug-in: built as above and kept until the
// program ends, because a plug-in may hold it for as long as it stays
// loaded. A section whose configuration would not change gets the one
// handed over before.
const TGridExt* HandOverHistoryGrid(int section, Database& db, const QList<QPixmap>* sortImages = nullptr);

} // namespace kt
