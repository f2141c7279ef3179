/*
 * Turns the bytes of a stored text into a QString, and prepares texts for that reading. Bytes that
 * are well-formed UTF-8 and do not begin with "&#" are read as plain UTF-8. Well-formed UTF-8 that
 * begins with "&#" goes through DecodeCharRefsUtf8. Any other bytes are read as CP1251 and then go
 * through DecodeCharRefs. IsUtf8 is the validity test that each of these paths shares.
 */
#include "core/text/StoredText.h"

#include "core/text/TextHelpers.h"
#include "platform/TextCodec.h"

#include <cstring>

namespace kt {

namespace {

inline bool Continuation(unsigned char c)
{
    // A continuation byte has 10 as its top two bits (10xxxxxx).
    return (c & 0xC0) == 0x80;
}

// Whether the bytes are well-formed UTF-8 (as IsValidUtf8 judges them), in
// one tight pass: ASCII eight bytes at a time, each longer sequence checked
// where it stands. Every text of every list row passes here.
bool IsUtf8(const char* bytes, std::size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < size) {
        // The word test runs only while eight bytes remain; a word with no high bit set is all
        // ASCII, and the tail falls through to the byte-by-byte checks.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= size || !Continuation(s[i + 1]))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= size || !Continuation(s[i + 1]) || !Continuation(s[i + 2]))
                return false;
            // For example, E0 80 80 would be U+0000 in three bytes, and ED A0 80 would be the
            // surrogate U+D800.
            if ((c == 0xE0 && s[i + 1] < 0xA0) || (c == 0xED && s[i + 1] >= 0xA0))   // overlong, surrogate
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= size || !Continuation(s[i + 1]) || !Continuation(s[i + 2]) || !Continuation(s[i + 3]))
                return false;
            // F4 90 80 80 would be U+110000, past the last code point U+10FFFF.
            if ((c == 0xF0 && s[i + 1] < 0x90) || (c == 0xF4 && s[i + 1] >= 0x90))   // overlong, beyond Unicode
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

QString ReadStoredText(const QString& stored)
{
    return DecodeCharRefs(stored);
}

QString ReadStoredBytes(const char* bytes, qsizetype size)
{
    if (size <= 0)
        return QString();
    if (ReadsAsStoredUtf8(bytes, static_cast<std::size_t>(size)))
        return QString::fromUtf8(bytes, size);
    if (IsUtf8(bytes, static_cast<std::size_t>(size)))
        return DecodeCharRefsUtf8(bytes, size);
    return ReadStoredText(FromCp1251(bytes, size));
}

QString ReadFixedBytes(const char* bytes, qsizetype size)
{
    return TrimBlanksAndControls(ReadStoredBytes(bytes, size));
}

QString StoredFormOfTyped(const QString& typed)
{
    // A typed text is kept as it is unless it begins with "&#" and decoding would change it.
    // Otherwise each code unit is written as "&#<number>;", so "&#65;" becomes
    // "&#38;&#35;&#54;&#53;&#59;".
    if (!typed.startsWith(QLatin1String("&#")) || DecodeCharRefs(typed) == typed)
        return typed;
    QString out;
    out.reserve(typed.size() * 6);
    for (const QChar c : typed) {
        out += QLatin1String("&#");
        out += QString::number(c.unicode());
        out += QLatin1Char(';');
    }
    return out;
}

bool ReadsAsStoredUtf8(const char* bytes, std::size_t size)
{
    // A text that begins with "&#" is not taken as plain UTF-8, so ReadStoredBytes sends it on to
    // DecodeCharRefsUtf8.
    if (size >= 2 && bytes[0] == '&' && bytes[1] == '#')
        return false;
    return IsUtf8(bytes, size);
}

void AppendStoredTextUtf8(std::string& out, const char* bytes, std::size_t size)
{
    if (IsUtf8(bytes, size)) {
        out.append(bytes, size);
        return;
    }
    // Bytes that are not well-formed UTF-8 are taken as CP1251 and converted to UTF-8 before they
    // are appended.
    const QByteArray utf8 = FromCp1251(bytes, static_cast<qsizetype>(size)).toUtf8();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

} // namespace kt
