#pragma once
// The column layout of the history viewer's grid as a short text, and its
// store: one row of a table names the text (for the history grid the
// column grid_res_info of the section's s_debris row).
//
// The text holds one entry per column, by column number, each
// "<state>Z<number>I<order>O<shown position>V<width>H" with every number in
// upper-case hexadecimal: state is the byte of header alignment (3 bits),
// visibility (2 bits) and cell alignment (3 bits), order the column number
// that stands at this place of ColumnOrder. A text that does not describe
// every column of the grid, with an order that is a permutation of them
// (and, in a tree grid, the tree column first and shown) is not applied:
// a damaged text never loses a column.

#include <QString>

namespace kt {
class TGridExt;
}

namespace kt::history {

// "0"/"1" text to a byte: each character shifts the value left (8 bits
// kept) and adds 1 for "1"; any other character counts as 0.
unsigned char BitsToByte(const QString& bits);
// The byte as eight "0"/"1" characters, most significant first.
QString ByteToBits(unsigned char value);

QString LayoutToText(const TGridExt& grid);
// Applies the text's order, alignments, widths and visibility; false (and
// nothing changed) for an empty or damaged text.
bool TextToLayout(TGridExt& grid, const QString& text);

// The store: the text of LayoutToText into LayoutColumn of LayoutTable in
// the row LayoutRowId, on the grid's connection. Nothing is stored when the
// names are unset or no plain identifiers, or the row id is above the
// table's largest id. Failures are not reported: false.
bool SaveLayout(const TGridExt& grid);
// Reads the stored text and applies it; false when nothing was applied
// (no store, no row, a damaged text, any failure).
bool LoadLayout(TGridExt& grid);

} // namespace kt::history
