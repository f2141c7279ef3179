#pragma once
// The one rule every field applies to the text that comes into it, whatever
// way it comes in (typed, pasted by Ctrl+V, Shift+Insert or the field's
// menu, dropped, the middle button's paste of the X selection, an input
// method's text): what each kind of field takes of a typed character, and
// of an inserted text. Kept apart from the widgets so that one table test
// covers it; core/widgets/FieldEntry.h puts it on a line edit.

#include <QChar>
#include <QString>

namespace kt {

// What a field accepts of the characters typed into it. Keys that are not
// printable characters (Backspace, Esc, arrows, shortcuts) are never filtered.
enum class KeyFilter : unsigned char {
    None,               // everything
    FreeText,           // everything but "|"
    WholeNumber,        // digits only
    Decimal,            // "." typed becomes ","; digits and ","
    DecimalNoConvert,   // digits and ","; "." refused
    DecimalOneComma,    // as Decimal, and a second "," is refused
};

// The text a typed character puts into the field: the character itself,
// "," for a "." the filter converts, or "" when the key is dropped.
// currentText: the field's text before the key; selected: how many of its
// characters the key replaces; maxLength: typed input limit (0: none).
QString FilterTypedChar(KeyFilter filter, QChar ch, const QString& currentText, int selected, int maxLength);

// Whether the filter is a number field's (digits, and a decimal comma).
bool IsNumberFilter(KeyFilter filter);

// The part of a pasted or dropped text the field takes: its characters one
// after the other as if typed, control characters left out (a memo keeps its
// line breaks; in one line a tab or a line break is one blank), and no more
// than fits in maxLength. keptText: the field's
// text that stays (without the selection the insertion replaces).
// A number field takes a number whole or nothing: its blanks are left out
// (a grouped "2 000"), and so are line breaks and tabs at its ends (one cell
// copied from a spreadsheet ends with one), but a text of which the field
// would drop anything else, or that does not fit, would become another
// number ("1.5e3" 1,53; two cells "12", "34" 1234): it gives "" and
// *refused is set.
QString FilterInsertedText(KeyFilter filter, const QString& inserted, const QString& keptText, int maxLength,
                           bool multiLine, bool* refused = nullptr);

// How a field takes the text that comes into it.
struct EntryRule {
    KeyFilter filter = KeyFilter::None;
    int room = 0;                    // the characters the field holds at most (0: no bound)
    bool multiLine = false;          // a memo: keeps its line breaks
    // A search: a line break, a tab or another control character at the ends
    // of an inserted text is left out (a copied cell or line ends with one),
    // so that the search looks for what was copied.
    bool insertedEndsTrimmed = false;
};

// The text of a search or a filter: one line, a copied line's end left out.
inline constexpr EntryRule kSearchEntry{KeyFilter::None, 0, false, true};

// What the field takes of an inserted text (FilterInsertedText under the
// rule). keptText: the field's text that stays; *refused as there.
QString TakeInsertedText(const EntryRule& rule, const QString& inserted, const QString& keptText,
                         bool* refused = nullptr);

} // namespace kt
