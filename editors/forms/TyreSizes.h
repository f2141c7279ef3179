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
class QLineEdit;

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

// --- What the three tyre forms share -------------------------------------------

// Loads a stored size into the width, height and radius lists; the suffix
// goes into `suffix` unless the radius item found already carries it, so
// that a save writes it back.
void LoadTyreSize(const QString& stored, QComboBox* width, QComboBox* height, QComboBox* radius, QLineEdit* suffix);
// The size to store from the three lists and the suffix field.
QString TyreSizeOf(const QComboBox* width, const QComboBox* height, const QComboBox* radius, const QLineEdit* suffix);

// The completeness list ("-", "Split pair", "2" .. "5"): the value stored
// for its shown text, and the item of a stored value (compared trimmed: the
// store trims " - " to "-"); no item when none matches.
QString CompletenessValue(const QComboBox* count);
void SelectCompleteness(QComboBox* count, const QString& stored);
// "-|Split pair|2|3|4|5": the list's items as a field table takes them.
const char* CompletenessItems();

// Whether a save writes the rim width typed in `width`: only what the user
// typed since the form last set the field (never a text the form put
// there); in add mode only when it is not empty.
bool RimWidthWritten(const QLineEdit* width, bool addMode);

} // namespace kt
