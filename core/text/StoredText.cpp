#include "core/text/StoredText.h"

#include "core/text/TextHelpers.h"
#include "platform/TextCodec.h"

#include <cstring>

namespace kt {

namespace {

// Where the first byte from 0x80 on stands; size when the bytes are ASCII.
std::size_t FirstNonAscii(const char* bytes, std::size_t size)
{
    std::size_t i = 0;
    // Eight bytes at a time while none has its high bit set.
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            break;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return i;
    return size;
}

bool IsUtf8(const char* bytes, std::size_t size)
{
    const std::size_t first = FirstNonAscii(bytes, size);
    return first == size || IsValidUtf8(bytes + first, static_cast<qsizetype>(size - first));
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

QString ReadFixedValue(const QString& stored)
{
    return TrimBlanksAndControls(ReadStoredText(stored));
}

QString StoredFormOfTyped(const QString& typed)
{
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
    const QByteArray utf8 = FromCp1251(bytes, static_cast<qsizetype>(size)).toUtf8();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

} // namespace kt
