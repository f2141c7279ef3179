#include "exchange/handbook/HandbookReply.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace kt {

namespace {

// The end of the line that starts at pos (its line break, or n), and where
// the next line starts.
qsizetype LineEnd(const char* p, qsizetype pos, qsizetype n, qsizetype* next)
{
    qsizetype end = pos;
    while (end < n && p[end] != '\r' && p[end] != '\n')
        ++end;
    *next = end;
    if (end < n)
        *next = (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ? end + 2 : end + 1;
    return end;
}

bool IsStartMarker(const char* p, qsizetype length)
{
    static const char kMarker[] = "@data_start";
    if (length != qsizetype(sizeof(kMarker) - 1))
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kMarker[i])
            return false;
    }
    return true;
}

bool IsEndMarker(const char* p, qsizetype length)
{
    static const char kMarker[] = "@data_end";
    return length == qsizetype(sizeof(kMarker) - 1) && std::memcmp(p, kMarker, sizeof(kMarker) - 1) == 0;
}

} // namespace

HandbookBlock ReadHandbookReply(QByteArray reply, const std::function<bool()>& stop)
{
    HandbookBlock b;
    b.text = QByteArray::fromBase64(reply);
    reply = QByteArray();   // the decoded text is all that is kept
    const char* p = b.text.constData();
    const qsizetype n = b.text.size();
    qsizetype line = 0;
    qsizetype start = 0;         // the start marker's line (0 when there is none)
    qsizetype end = 0;           // the end marker's line (0 when there is none)
    qsizetype afterStart = -1;   // where the line after the start marker starts
    qsizetype afterFirst = 0;    // where the second line starts
    qsizetype endAt = 0;         // where the end marker starts
    for (qsizetype pos = 0; pos < n; ++line) {
        if ((line & 0xfffff) == 0 && line > 0 && stop && stop())
            return HandbookBlock();
        qsizetype next = 0;
        const qsizetype lineEnd = LineEnd(p, pos, n, &next);
        if (line == 0)
            afterFirst = next;
        if (IsStartMarker(p + pos, lineEnd - pos)) {
            start = line;
            afterStart = next;
        } else if (IsEndMarker(p + pos, lineEnd - pos)) {
            end = line;
            endAt = pos;
        }
        pos = next;
    }
    b.block = end > start;
    if (b.block) {
        b.from = afterStart >= 0 ? afterStart : afterFirst;
        b.to = endAt;
        b.lines = end - start - 1;
    } else {
        b.text = QByteArray();
    }
    return b;
}

HandbookLineReader::HandbookLineReader(const HandbookBlock& block)
    : m_block(block)
    , m_pos(block.from)
{
}

bool HandbookLineReader::next(Line& line, qsizetype maxBytes, bool skipEmpty)
{
    if (!m_block.block)
        return false;
    const char* p = m_block.text.constData();
    if (skipEmpty) {
        // A line break at m_pos ends an empty line.
        while (m_pos < m_block.to && (p[m_pos] == '\r' || p[m_pos] == '\n')) {
            m_pos += (p[m_pos] == '\r' && m_pos + 1 < m_block.to && p[m_pos + 1] == '\n') ? 2 : 1;
            ++m_index;
        }
    }
    if (m_pos >= m_block.to)
        return false;
    line.index = m_index++;
    qsizetype next = 0;
    const qsizetype end = LineEnd(p, m_pos, m_block.to, &next);
    const qsizetype length = end - m_pos;
    line.bytes = length;
    line.tooLong = length > maxBytes;
    // The beginning of a line too long to run (it names the line).
    const qsizetype taken = line.tooLong ? std::min<qsizetype>(length, 480) : length;
    // The line's own encoding (one line in windows-1251 leaves the others as they are).
    line.undefinedAt = -1;
    line.undefinedByte = 0;
    if (IsValidUtf8(p + m_pos, length)) {
        line.text.resize(taken);   // a line's buffer serves the next one
        std::memcpy(line.text.data(), p + m_pos, static_cast<size_t>(taken));
    } else {
        line.undefinedAt = FirstUndefinedCp1251(p + m_pos, taken);
        if (line.undefinedAt >= 0)
            line.undefinedByte = static_cast<unsigned char>(p[m_pos + line.undefinedAt]);
        line.text = FromCp1251(p + m_pos, taken).toUtf8();
    }
    m_pos = next;
    return true;
}

QStringList HandbookBlockLines(const HandbookBlock& block)
{
    QStringList lines;
    HandbookLineReader reader(block);
    HandbookLineReader::Line line;
    while (reader.next(line, block.text.size()))
        lines << QString::fromUtf8(line.text);
    return lines;
}

} // namespace kt
