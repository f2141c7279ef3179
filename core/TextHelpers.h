#pragma once
// Small text routines shared by the lists, the editors, the store and the
// upload: the decoder of character-reference text, the delimited-text
// splitter that it and the list cell formats use, and the lookup rule of
// the fixed value lists (shown text <-> stored value).

#include <QString>
#include <QStringList>

#include <string_view>

namespace kt {

// Splits text into items at `delimiter`, the way the program has always read
// delimited lists:
// - blanks and control characters (codes 1 to 32) before an item are skipped;
// - an item that begins with a double quote runs to the matching closing
//   quote; the quotes go, and two double quotes inside stand for one (an
//   unclosed quote runs to the end of the text);
// - any other item ends at the delimiter or at the first blank or control
//   character, so a blank also separates items;
// - after an item, blanks are skipped; a delimiter that follows is passed
//   over with the blanks after it, and when it is the very last character
//   one empty item is added at the end;
// - a NUL character ends the text.
// So " a + \"# #\" + b" split at '+' gives "a", "# #", "b"; "x+" gives "x", "";
// "+x" gives "", "x"; an empty or all-blank text gives no item.
QStringList SplitDelimited(const QString& text, QChar delimiter);

// A stored text that begins with "&#" is a run of decimal character
// references (the site writes texts outside its code page this way): every
// "&" and ";" is removed, the rest is split at "#" (and at blanks) by
// SplitDelimited, the characters ( ) [ ] $ ^ * are removed from each piece,
// and each non-empty piece becomes the UTF-16 unit of its decimal code taken
// modulo 65536. "&#1058;&#1086;" gives "То"; "&#(65)" and "&#65;&#;" give "A".
// Any other text comes back unchanged.
// A piece that is not a decimal number ("&#x41;", "&#65;abc") leaves the
// whole text unchanged: one malformed text must not stop a list from
// loading or an ad from being sent.
QString DecodeCharRefs(const QString& text);

// The lookup rule of the fixed value lists: every entry, from the first to
// the last, is compared with `text` by one of its fields, both upper-cased;
// the last matching entry wins and its other field is the result, or the
// empty text when no entry matches. `compared` and `returned` are pointers
// to std::string_view members of the entry type (UTF-8).
// True when the upper-cased entry field equals `upperText` (already upper-cased).
bool EqualsUpperCased(const QString& upperText, std::string_view entryField);

template <typename Entries, typename Entry>
QString LastMatchMap(const QString& text, const Entries& entries,
                     std::string_view Entry::*compared, std::string_view Entry::*returned)
{
    const QString upper = text.toUpper();
    const Entry* match = nullptr;
    for (const Entry& e : entries)
        if (EqualsUpperCased(upper, e.*compared))
            match = &e;
    if (!match)
        return QString();
    const std::string_view r = match->*returned;
    return QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()));
}

} // namespace kt
