#pragma once
// The lines of a directory's statements, one at a time, from a reply's
// block or from a list, and the beginning of a line as a refusal quotes it.

#include "core/text/TextHelpers.h"
#include "exchange/handbook/HandbookReply.h"
#include "exchange/handbook/HandbookUpdate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kt::handbook {

// The lines of a table's statements, one at a time.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual bool next(HandbookLineReader::Line& line) = 0;
};

class BlockLines : public LineSource {
public:
    explicit BlockLines(const HandbookBlock& block) : m_reader(block) {}
    bool next(HandbookLineReader::Line& line) override { return m_reader.next(line, kHandbookLineBytes, true); }

private:
    HandbookLineReader m_reader;
};

class ListLines : public LineSource {
public:
    explicit ListLines(const QStringList& lines) : m_lines(lines) {}
    bool next(HandbookLineReader::Line& line) override
    {
        if (m_next >= m_lines.size())
            return false;
        line.index = m_next;
        line.text = m_lines[m_next++].toUtf8();
        line.bytes = line.text.size();
        line.tooLong = line.bytes > kHandbookLineBytes;
        return true;
    }

private:
    const QStringList& m_lines;
    qsizetype m_next = 0;
};

// The beginning of a line as a refusal quotes it (a NUL byte shown as "\0").
// Words of a refusal that may quote the line (SQLite's words quote a token
// of it whole, the authorizer's a name) are bounded as the quote of the line
// is, by QuotedWords (core/text/TextHelpers.h).
QString QuotedLine(const QByteArray& line);

} // namespace kt::handbook
