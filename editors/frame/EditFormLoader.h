#pragma once
// Filling an Edit form from the current ad of its section's list: the ad's
// row is read once (every column, texts decoded) and each column reaches its
// control by the form's column table (text, dictionary id, year, item index,
// option bits, condition, presence, ...).

#include "editors/frame/AdEditor.h"

namespace kt {

class Database;

// The row of the ad with this id in the section's ad table; empty when there
// is no such row. Column names in lower case, values decoded by
// DecodeCharRefs. Throws DbError when the table cannot be read.
RowValues ReadAdRow(Database& db, int section, qint64 adId);

// Fills the form from the section's current ad. False (with a message when
// the row cannot be read, naming the file as in use by another program when
// that program's lock kept it from being read) when there is no current ad
// or no row.
bool LoadEditForm(TAdEditor& form);

} // namespace kt
