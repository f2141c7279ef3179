#pragma once
// The small rules every ad editor applies, kept apart from the widgets so
// that one table test covers them for all forms: first-letter type-ahead in
// a choice list, the price hint text, the year list, the option-box bits and
// the edition switch. The character filters of the input fields are the
// entry rule every field of the program applies (core/text/EntryRule.h).

#include "core/text/EntryRule.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

// --- Type-ahead ----------------------------------------------------------------

// The item a typed character selects in a choice list of these items whose
// selected index is `current` (-1 none): the next item after the selection
// whose first character equals the key in either letter case, searching to
// the end and then from the top; on the last item the search begins at that
// item itself. -1 when nothing matches (the selection stays).
int FireCharIndex(const QStringList& items, int current, QChar key);
// The same over `count` items whose texts itemText gives, each asked for
// only when the search reaches it (a list's items are not copied first).
int FireCharIndex(int count, const std::function<QString(int)>& itemText, int current, QChar key);
// The same where nextMatch(from) gives the first item at or after from
// whose first character matches the key (-1 when none): a list that can
// find it without reading each item.
int FireCharIndex(int count, int current, const std::function<int(int)>& nextMatch);

// --- Price hint ------------------------------------------------------------------

// The price as the hint shows it: the number (decimal comma; 0 when the text
// is not a number) with thousands grouping and exactly two decimals, a blank
// and the currency's text: "1 500,50 USD".
QString PriceHintText(const QString& price, const QString& currency);

// --- Years and option bits ---------------------------------------------------------

inline constexpr int kFirstListedYear = 1970;
// The years from currentYear down to 1970, newest first.
QStringList YearItems(int currentYear);
// The current calendar year (the editors' year lists end with it).
int CurrentYear();

// Option box n (1-based: "w01" is 1) stands for the bit 2^(n-1) of the mask.
inline constexpr int kOptionCount = 20;
constexpr int OptionBit(int n) { return 1 << (n - 1); }
// The name of option box n ("w01".."w20").
QString OptionBoxName(int n);

// --- Edition -----------------------------------------------------------------------

// The edition this build is ("EN"); the "JP" edition hides the Russian-market
// fields of the cars editors. Tests may switch it.
QString EditionCode();
void SetEditionCode(const QString& code);

} // namespace kt
