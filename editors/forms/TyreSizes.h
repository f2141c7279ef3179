#pragma once
// The tyre size as the tyre editors store it and read it back (column
// tr_size): width "/" height "/" radius, and after one blank an optional
// suffix such as "LT": "205/55/16", "205/70/15 LT". The store trims what it
// writes, so a size is read tolerantly: blanks around every part are
// dropped, rows written with trailing blanks ("205/55/16  ") read like the
// rest, and a missing part is empty. Decimal commas stay as they are
// ("10,5/8/16" gives the width "10,5"); the look-up of a part in its list
// swaps the separator when the text itself is not an item.
//
// The wheel and tyre-on-wheel editors use the same helpers.

#include <QString>

class QComboBox;

namespace kt {

struct TyreSizeParts {
    QString width;
    QString height;
    QString radius;
    QString suffix;
};

// The parts of a stored size.
TyreSizeParts ParseTyreSize(const QString& size);

// The stored size of these parts: "w/h/r", and " SUFFIX" when there is one.
QString ComposeTyreSize(const TyreSizeParts& parts);

// Selects the item of combo equal to text with its decimal separator swapped
// ("," for "." and back); nothing changes when text has neither or no item
// matches. Letter case is ignored. True when an item was selected.
bool SelectBySwappedDecimal(const QString& text, QComboBox* combo);

// Selects the item equal to text (letter case ignored), else the one the
// swapped separator finds. With neither, the list is left without a choice
// and shows nothing, so that its rule asks for one (never the previous ad's
// size). True when an item was selected.
bool SelectSizeItem(const QString& text, QComboBox* combo);

// The radius item to look for: the radius with its "LT" suffix when the
// suffix is "LT" (any letter case), else the radius alone.
QString RadiusLookupText(const TyreSizeParts& parts);

} // namespace kt
