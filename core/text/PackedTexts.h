#pragma once
// Texts kept one after another in one block, each made into a string when
// asked for: a million names take about what their characters take (a list
// of strings takes several times that, a header and an allocation each).
// The block notes where its texts stop ascending (by their UTF-16 code
// units), so that the texts beginning with some letters are found by binary
// searches in each ascending stretch, reading a few texts, not all: a
// sorted list of a million names is one stretch. A large block of many
// stretches (a table in the order of its file) is searched through the
// order of its texts, made at its first search and kept with it.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <utility>
#include <vector>

namespace kt {

// How a searched text's characters match a block's.
enum class TextMatch : unsigned char {
    Exact,        // the same UTF-16 code unit
    CaseFolded,   // equal once case-folded, as QString's case-insensitive comparisons have it
    KeyLetter,    // a character whose upper or lower case is the searched one (a typed key)
};

// Whether text begins with prefix (whole: is prefix), its characters
// matched as how says.
bool TextMatches(QStringView text, QStringView prefix, TextMatch how, bool whole);

// Ascending, disjoint ranges of rows [first, second).
using RowRanges = std::vector<std::pair<int, int>>;

class PackedTexts {
public:
    int size() const { return static_cast<int>(m_ends.size()); }
    bool empty() const { return m_ends.empty(); }
    QString at(int i) const;
    // Whether a text of this many characters can be added: the block holds
    // at most 4 G characters.
    bool fits(qsizetype characters) const;
    // Adds a text at the end; false, and nothing added, when it does not fit.
    bool append(const QString& text);
    // Keeps the first count texts alone.
    void truncate(int count);
    // Gives back what the filling reserved beyond the texts.
    void fit();

    // The rows whose text begins with prefix, matched as `how` says; with
    // whole, the rows whose text is prefix. Reads about 2 log2(n) texts per
    // letter of prefix and per way it is written in the block (upper or
    // lower case ...), in each ascending stretch of the block, or, in a
    // block of 4,096 texts or more and of more than 16 stretches, once in
    // the order of its texts (4 bytes a text, made at the first search by
    // sorting, which counts no text read); a smaller block of many short
    // stretches is read through once.
    RowRanges startingWith(QStringView prefix, TextMatch how, bool whole = false) const;
    // The first row at or after from in ranges; -1 when none.
    static int firstFrom(const RowRanges& ranges, int from);

    // How many texts all blocks have made or looked into so far (tests
    // count what a search reads).
    static quint64 textsRead() { return s_read.load(std::memory_order_relaxed); }

private:
    QStringView view(int i) const;
    QStringView unread(int i) const;   // as view, not counted
    bool ascendsAfter(int i) const;
    bool searchedInOrder() const;
    void descend(int begin, int end, int depth, QStringView prefix, TextMatch how, bool whole, const quint32* order,
                 RowRanges& out) const;

    std::vector<quint32> m_ends;   // where each text ends in m_text
    std::vector<char16_t> m_text;
    std::vector<int> m_stretches;   // the rows after the first that are below the text before them
    // The rows in the ascending order of (text, row), where searchedInOrder,
    // once searched (the lists live in the program's one thread).
    mutable std::vector<quint32> m_order;
    static std::atomic<quint64> s_read;
};

} // namespace kt
