#pragma once
// What a stored value reads as, and how a typed text is stored so that it
// reads back as typed. Every reader of a stored value goes through the one
// reading: the list's cells (both the packed first read and the rows the
// store reads again), the quick search, the column filters, the extended
// search and the sort (through the SQL functions of core/db/TextFunctions.h,
// which call the functions below), the editors, History and the upload.
//
// The reading of a stored text:
//   - bytes that are not valid UTF-8 are windows-1251 (files carried over
//     from the original platform); valid UTF-8 is UTF-8;
//   - a text that begins with "&#" is a run of decimal character references
//     (the site and the older files write texts outside the code page so)
//     and is decoded by DecodeCharRefs;
//   - a fixed value (the fixed value lists: completeness, condition, sold)
//     is read without the blanks and control characters at its ends, so a
//     completeness stored " 1", "\t1\t" or "&#49;" reads "1" everywhere.
//
// The writing of a typed text: a text the reading would take for character
// references (a typed "&#1041;") is stored as references, one per UTF-16
// unit ("&#38;&#35;&#49;..."), which the reading gives back as the typed
// text; any other text is stored as it is, so that the older files'
// spelling keeps reading as it always has.

#include <QString>

#include <string>

namespace kt {

// The text a stored text reads as, from the text as the row reader gives it
// (bytes already decoded as UTF-8 or windows-1251): references decoded.
QString ReadStoredText(const QString& stored);
// The same from the stored bytes themselves.
QString ReadStoredBytes(const char* bytes, qsizetype size);

// A fixed value as it reads from its stored bytes: ReadStoredBytes without
// the blanks and control characters (codes 0 to 32) at its ends. (A text
// already read is trimmed by TrimBlanksAndControls, as the list's fixed
// value lists and History's value maps do.)
QString ReadFixedBytes(const char* bytes, qsizetype size);

// The text to store for a text the user typed: the same text, unless the
// reading would not give it back (it reads like character references),
// then every UTF-16 unit of it as a decimal reference.
QString StoredFormOfTyped(const QString& typed);

// True when the bytes read as themselves in UTF-8: valid UTF-8 that does not
// begin with "&#". The common case, which the readers pass through untouched.
bool ReadsAsStoredUtf8(const char* bytes, std::size_t size);

// Appends the stored bytes to out as UTF-8 text: valid UTF-8 as it stands,
// anything else read as windows-1251. References are left for the reading
// of the cell (they decide nothing about the bytes' code page).
void AppendStoredTextUtf8(std::string& out, const char* bytes, std::size_t size);

} // namespace kt
