#pragma once
// Keys typed into an open list choose the item whose text begins with the
// letters typed in a row, as a list's own type-ahead does, with one
// difference: "in a row" is told by when the keys were typed (the window
// system's time of each key), not by when the window got to them. Keys
// typed while a search, or anything else, held the window are taken in
// order as one typed text; a list's own type-ahead took each such key as
// the start of a search of its own, of that letter alone. Where keys carry
// no time, a key counts as typed in a row when it comes within the interval
// of the end of the last key's search. The item is found from the one
// chosen, round the list, by the model's search (a dictionary's searches its
// names): what reading the list in its order finds.

class QAbstractItemView;

namespace kt {

// Takes the keys typed into the view so (once for a view).
void SearchTypedText(QAbstractItemView* view);

} // namespace kt
