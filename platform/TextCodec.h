#pragma once
// Text conversions between the program's UTF-8 and the windows-1251 code
// page that older files and the site use.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kt {

// True when the bytes are well-formed UTF-8 (ASCII included).
bool IsValidUtf8(const char* data, qsizetype size);
inline bool IsValidUtf8(const QByteArray& bytes) { return IsValidUtf8(bytes.constData(), bytes.size()); }

// Decodes windows-1251 bytes.
QString FromCp1251(const char* data, qsizetype size);
inline QString FromCp1251(const QByteArray& bytes) { return FromCp1251(bytes.constData(), bytes.size()); }

// Where the first byte that windows-1251 leaves undefined (0x98) stands
// in the bytes, or -1 when there is none.
qsizetype FirstUndefinedCp1251(const char* data, qsizetype size);

// Encodes to windows-1251; a character the code page lacks becomes the
// decimal character reference "&#N;".
QByteArray ToCp1251(const QString& text);
// The same, appended to out.
void AppendCp1251(QByteArray& out, QStringView text);
// A text as the site is to read it, appended to out: windows-1251 as
// AppendCp1251 writes it, and every "&" that begins "&#" and a decimal
// digit written as the reference "&#38;", since the site reads "&#N;" as a
// character: a text "&#1041;" reaches the site as those seven characters,
// not as one. Any other "&" goes as it is.
void AppendSiteText(QByteArray& out, QStringView text);

// Decodes stored text: UTF-8 when it is valid UTF-8, else windows-1251
// (files carried over from the original platform).
QString DecodeStoredText(const char* data, qsizetype size);
inline QString DecodeStoredText(const QByteArray& bytes) { return DecodeStoredText(bytes.constData(), bytes.size()); }

} // namespace kt
