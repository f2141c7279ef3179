#pragma once
// Small text routines shared by the lists, the editors, the store and the
// upload: the decoder of character-reference text, the delimited-text
// splitter that it and the list cell formats use, the lookup rule of the
// fixed value lists (shown text <-> stored value), a text repeater, the
// tyre-size splitter, the trimmed read and write of a form's named edit
// field, the dictionary-id tables of the editors' choice lists and the
// bounded quote of a refusal's words.

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

class QObject;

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
// and each non-empty piece becomes the character of its decimal code: one
// beyond the basic plane ("&#128512;", as the upload itself writes it) its
// pair of UTF-16 surrogates, and the two halves of a pair given one after
// the other ("&#55357;&#56832;") that pair. "&#1058;&#1086;" gives "То";
// "&#(65)" and "&#65;&#;" give "A". Any other text comes back unchanged.
// A piece that is not a decimal number ("&#x41;", "&#65;abc"), or whose
// code is no character (0, beyond U+10FFFF, half of a surrogate pair
// alone), leaves the whole text unchanged: it reads as the text it is, never
// as a wrong character, and one malformed text must not stop a list from
// loading or an ad from being sent.
QString DecodeCharRefs(const QString& text);
// The same for a text as the database holds it (bytes that are no UTF-8
// read as windows-1251): DecodeCharRefs(DecodeStoredText(text, size)).
QString DecodeCharRefsUtf8(const char* text, qsizetype size);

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

// s written count times; empty for a count of 0 or less.
QString RepeatString(int count, const QString& s);

// A tyre size as the tyre editors store it: width "/" height "/" radius,
// one blank, the suffix (such as "LT", possibly empty) and one final blank.
// "205/55/16 LT " gives 205, 55, "16 " and LT; "175/70/13 " gives 175, 70,
// "13 " and an empty suffix. Positions count from 1; a missing "/" counts as
// position 0; a part whose bounds are missing or reversed is empty:
//   width  = characters 1 .. p1 - 1          (p1: the first "/")
//   height = characters p1 + 1 .. p2 - 1     (p2: the next "/" after p1)
//   radius = characters p2 + 1 .. b          (b: the first blank, else the length)
//   suffix = characters b + 1 .. length - 1  (the last character never taken)
struct TyreSize {
    QString width;
    QString height;
    QString radius;
    QString suffix;
};
TyreSize SplitTyreSize(const QString& size);

// Text with blanks and control characters (codes 0 to 32) removed at both ends.
QString TrimBlanksAndControls(const QString& text);

// The edit field of `form` named `name` (among all its descendants, the
// name compared without regard to case): GetEditText gives its text
// trimmed by TrimBlanksAndControls, SetEditText sets it to text so trimmed. Anything
// that is not a line edit, or a name nobody has, gives "" and is not set.
QString GetEditText(const QObject* form, const QString& name);
void SetEditText(QObject* form, const QString& name, const QString& text);

// The last index whose entry equals id exactly (case-sensitive) over the
// whole list; def when none does.
int IndexOfId(const QStringList& ids, const QString& id, int def = -1);

// The dictionary ids of a form's choice lists: one block per choice list,
// entry i of a block the id of item i of its list. Blocks grow with their
// lists; there is no size limit.
class ComboIdTable {
public:
    QStringList& block(int index);
    // An empty list for a block never filled.
    const QStringList& block(int index) const;
    void clear() { m_blocks.clear(); }
    // The item index of id in a block (the last match); def when absent.
    int indexOf(int blockIndex, const QString& id, int def = -1) const;

private:
    std::vector<QStringList> m_blocks;
};

// A size in bytes as "2 KB": divided by 1024 while at least 1024 (up to
// "TB"), four significant digits, "," as the decimal separator, a blank and
// the unit ("1000 bytes", "1,5 KB", "1 Mb").
QString SizeToText(double size);

// Words of a refusal quoted in a message (SQLite's words, which may quote a
// statement's token or a constraint's expression whole, a trigger's own),
// bounded: their beginning and their end, with an ellipsis between.
QString QuotedWords(const QString& words);

} // namespace kt
