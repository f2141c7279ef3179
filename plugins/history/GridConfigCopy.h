#pragma once
// The viewer builds its own grid from the program's history grid
// configuration and keeps nothing of the program's object past the copy.

namespace kt {
class TGridExt;
}

namespace kt::history {

// Copies the settings of `from` into the freshly made grid `to`: the
// queries, the tree column, the key and id fields, the default sort, the
// layout store, the section's tables, the sort images, the tree marks, the
// extra fields, the fixed condition, the font; then one column for every
// column of `from` after its tree column, with its fields, caption,
// alignments, kinds, width, visibility, date formats and value map. The
// events and the connection are left to the caller.
void CopyGridConfig(const TGridExt& from, TGridExt& to);

} // namespace kt::history
