#pragma once
// The site's reply to a directories request, read as the update needs it.
//
// The reply is base64 text (characters outside the base64 alphabet, line
// breaks among them, are skipped). Decoded, it is text split into lines at
// every CR LF, CR or LF (a final line break starts no empty line); each line
// is UTF-8 when it is valid UTF-8, else windows-1251, whatever the others
// are. The block is the lines
// after the last line that reads "@data_start" in any case (or after the
// first line when there is none) up to the last line that reads exactly
// "@data_end"; there is none unless the end marker comes after the start.
//
// A reply may hold 64 MB: its lines are never copied whole. The markers are
// found in one pass over the decoded bytes, and the block's lines are then
// read one at a time, each one's encoding told and the line converted to
// UTF-8 only when it is read.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

struct HandbookBlock {
    bool block = false;       // whether the reply holds a block
    QByteArray text;          // the decoded reply
    qsizetype from = 0;       // where the block's first line starts in text
    qsizetype to = 0;         // where the end marker starts (the block's lines end before it)
    qsizetype lines = 0;      // the block's lines
};

// Decodes the reply and finds its block. stop (may be empty) is asked
// every million lines; when it answers true the result holds no block.
HandbookBlock ReadHandbookReply(QByteArray reply, const std::function<bool()>& stop = {});

// The block's lines one after another.
class HandbookLineReader {
public:
    explicit HandbookLineReader(const HandbookBlock& block);

    // One line, in UTF-8, and where it stands in the block (from 0). bytes
    // tells its length as the reply holds it (in its own encoding); a line
    // longer than maxBytes so is not converted, and text holds only its
    // beginning. A line that is not UTF-8 and holds
    // a byte windows-1251 leaves undefined is read with U+FFFD in its place:
    // undefinedAt then tells where the first stands in the line (from 0),
    // and undefinedByte which it is.
    struct Line {
        QByteArray text;
        qsizetype bytes = 0;
        bool tooLong = false;
        qsizetype index = -1;
        qsizetype undefinedAt = -1;
        unsigned char undefinedByte = 0;
    };
    // Reads the next line into line; false after the block's last. With
    // skipEmpty, empty lines are passed over (a reply may hold millions).
    bool next(Line& line, qsizetype maxBytes, bool skipEmpty = false);

private:
    const HandbookBlock& m_block;
    qsizetype m_pos;
    qsizetype m_index = 0;   // of the line at m_pos
};

// The block's lines as text (for a caller that wants them all at once).
QStringList HandbookBlockLines(const HandbookBlock& block);

} // namespace kt
