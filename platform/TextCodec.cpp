/*
 * Converts between Qt strings and windows-1251 bytes using one 128-entry table for the high bytes,
 * from which a reverse table for U+0400..U+045F is built at compile time. Decoding maps each byte
 * to one UTF-16 unit, with U+FFFD for unassigned bytes. Encoding writes one byte per character and
 * turns any character the code page lacks into an "&#N;" reference. AppendSiteText adds escaping
 * of existing "&#<digit>" text on top of AppendCp1251, and DecodeStoredText picks UTF-8 or
 * windows-1251 by validating the bytes first.
 */
#include "platform/TextCodec.h"

#include <array>

namespace kt {
namespace {

// Unicode code points of the bytes 0x80..0xFF of windows-1251 (0 = unassigned).
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The windows-1251 bytes of U+0400..U+045F (0: the code page lacks it), the
// Cyrillic letters that make up nearly all non-ASCII text sent.
constexpr std::array<unsigned char, 0x60> kCyrillicBytes = [] {
    // Slots that no table entry maps to stay 0, which Cp1251Byte reports as a character the code
    // page lacks.
    std::array<unsigned char, 0x60> t{};
    for (int i = 0; i < 128; ++i)
        if (kCp1251High[i] >= 0x0400 && kCp1251High[i] < 0x0460)
            t[kCp1251High[i] - 0x0400] = static_cast<unsigned char>(0x80 + i);
    return t;
}();

// The windows-1251 byte of a character from U+0080 on; 0 when the code page lacks it.
unsigned char Cp1251Byte(char16_t u)
{
    // The common Cyrillic range is a direct index; every other character falls back to a linear
    // search of the 128 high entries.
    if (u >= 0x0400 && u < 0x0460)
        return kCyrillicBytes[u - 0x0400];
    for (int i = 0; i < 128; ++i)
        if (kCp1251High[i] == u)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

} // namespace

bool IsValidUtf8(const char* data, qsizetype size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) { ++i; continue; }
        int extra;
        char32_t cp;
        // The lead byte sets how many continuation bytes follow and which payload bits it holds; a
        // stray continuation byte (10xxxxxx) or any byte from 0xF8 up is rejected.
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // The sequence needs bytes i..i+extra, so one cut off by the end of the data fails.
        if (i + extra >= size) return false;
        // Example: C0 80 gives cp 0 with one extra byte, which the check below rejects as
        // overlong; F4 90 80 80 gives 0x110000, which is beyond Unicode.
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are invalid.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

QString FromCp1251(const char* data, qsizetype size)
{
    QString out;
    // Sized up front because every byte becomes exactly one UTF-16 unit, since each table entry
    // fits in a char16_t.
    out.resize(size);
    QChar* d = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80)
            d[i] = QChar(c);
        else {
            const char16_t u = kCp1251High[c - 0x80];
            // Unassigned bytes become U+FFFD instead of being dropped, so output positions still
            // match input positions.
            d[i] = u ? QChar(u) : QChar(0xFFFD);
        }
    }
    return out;
}

qsizetype FirstUndefinedCp1251(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 && kCp1251High[c - 0x80] == 0)
            return i;
    }
    return -1;
}

void AppendCp1251(QByteArray& out, QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    if (n == 0)
        return;
    // One byte per character written in place, as long as the code page has them.
    const qsizetype start = out.size();
    // In the first pass, out grows by n and is filled in place; the first character without a byte
    // stops the pass at index i.
    out.resize(start + n);
    char* d = out.data() + start;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t u = s[i];
        const unsigned char b = u < 0x80 ? static_cast<unsigned char>(u) : Cp1251Byte(u);
        // Cp1251Byte uses 0 to mean the byte is missing, so a real U+0000 is told apart by u and
        // written as a 0 byte.
        if (b == 0 && u != 0)
            break;
        d[i] = static_cast<char>(b);
    }
    if (i == n)
        return;
    // From the first character it lacks on, one character at a time.
    out.resize(start + i);
    for (; i < n; ++i) {
        const char16_t u = s[i];
        const unsigned char b = u < 0x80 ? static_cast<unsigned char>(u) : Cp1251Byte(u);
        if (b != 0 || u == 0) {
            out.append(static_cast<char>(b));
            continue;
        }
        char32_t cp = u;
        // A valid surrogate pair becomes one reference to the combined code point, and a lone
        // surrogate is referenced by its own value; for example, U+4E2D is written as "&#20013;".
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            cp = QChar::surrogateToUcs4(u, s[i + 1]);
            ++i;
        }
        out.append("&#").append(QByteArray::number(static_cast<qulonglong>(cp))).append(';');
    }
}

void AppendSiteText(QByteArray& out, QStringView text)
{
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u"&#"); at >= 0; at = text.indexOf(u"&#", at + 1)) {
        // Only "&#" followed by a decimal digit is escaped; "&#" at the very end or before a
        // non-digit passes through unchanged.
        if (at + 2 >= text.size() || text[at + 2] < u'0' || text[at + 2] > u'9')
            continue;
        AppendCp1251(out, text.mid(from, at - from));
        out.append("&#38;");
        // Setting from to at + 1 keeps the "#" and the digits for the next chunk, so "a&#1041;" is
        // written as "a", "&#38;", "#1041;".
        from = at + 1;
    }
    AppendCp1251(out, text.mid(from));
}

QByteArray ToCp1251(const QString& text)
{
    QByteArray out;
    // Reserves one byte per character, which is the exact size when no reference is needed.
    out.reserve(text.size());
    AppendCp1251(out, text);
    return out;
}

QString DecodeStoredText(const char* data, qsizetype size)
{
    // ASCII-only data is valid UTF-8 and takes this branch, where both decodings give the same
    // result.
    if (IsValidUtf8(data, size))
        return QString::fromUtf8(data, size);
    return FromCp1251(data, size);
}

} // namespace kt
