#pragma once
// Texts kept one after another in one block, each made into a string when
// asked for: a million names take about what their characters take (a list
// of strings takes several times that, a header and an allocation each).
//
// Texts are ordered by their code points, as SQLite orders UTF-8 texts
// (its BINARY collation): UTF-16 code units in that order but for the
// units of pairs of surrogates, which come after every other unit. A text
// that begins another comes before it.
//
// The block notes where its texts stop ascending, so that the texts
// beginning with some letters are found by binary searches in each
// ascending stretch, reading a few texts, not all: a sorted list of a
// million names is one stretch. A large block of many stretches (a table in
// the order of its file) is searched through the order of its texts, which
// its reader makes as it reads (keepNameOrder), or else its first search.
// A block can also be shown sorted by name (showInNameOrder): its rows are
// then its texts in their order, the texts staying where they were put.

#include "core/text/GrowingArray.h"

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
    // Rows: the texts in the order they were added, or in the order of
    // their names once shown so.
    int size() const { return static_cast<int>(m_ends.size()); }
    bool empty() const { return m_ends.empty(); }
    QString at(int row) const;
    // Whether a text of this many characters can be added: the block holds
    // at most 4 G characters.
    bool fits(qsizetype characters) const;
    // Adds a text at the end; false, and nothing added, when it does not fit.
    bool append(QStringView text);
    // The same for a text of ASCII bytes (each below 0x80), widened as it is added.
    bool appendAscii(const char* bytes, qsizetype size);
    // Keeps the first count texts alone (a block in the order it was filled).
    void truncate(int count);
    // Gives back what the filling reserved beyond the texts.
    void fit();

    // The texts, as the indexes they were added at, in the order of their
    // names; texts of one name in the order they were added (as SQLite's
    // sort keeps rows of one value in the order it read them). One sort of
    // 24 bytes a text on the texts' first eight letters, then again among the
    // texts that share them on the next ones; counts no text read.
    std::vector<quint32> nameOrder() const;
    // Shows the texts in the order of their names: row r is the text added
    // r-th in nameOrder(), given here (the reader that sorted keeps its ids
    // in it too). 4 bytes a text; the block is then one ascending stretch.
    void showInNameOrder(std::vector<quint32> order);
    // Makes the order of the texts that a search of a large block of many
    // stretches needs (see startingWith), now rather than at the first
    // search: a reader makes it with the texts' read. Nothing for a block
    // searched by its stretches.
    void keepNameOrder();

    // The rows whose text begins with prefix, matched as `how` says; with
    // whole, the rows whose text is prefix. Reads about 2 log2(n) texts per
    // letter of prefix and per way it is written in the block (upper or
    // lower case ...), in each ascending stretch of the block, or, in a
    // block of 4,096 texts or more and of more than 16 stretches, once in
    // the order of its texts (4 bytes a text, made by keepNameOrder or at
    // the first search); a smaller block of many short stretches is read
    // through once.
    RowRanges startingWith(QStringView prefix, TextMatch how, bool whole = false) const;
    // The first row at or after from in ranges; -1 when none.
    static int firstFrom(const RowRanges& ranges, int from);

    // How many texts all blocks have made or looked into so far (tests
    // count what a search reads).
    static quint64 textsRead() { return s_read.load(std::memory_order_relaxed); }
    // How many texts all blocks have put in the order of their names so far
    // (tests count when a list's name order is made).
    static quint64 textsSorted() { return s_sorted.load(std::memory_order_relaxed); }

private:
    QStringView view(int row) const;
    QStringView unread(int row) const;   // as view, not counted
    QStringView stored(std::size_t text) const;
    bool added();   // notes the stretch a new last text begins
    bool ascendsAfter(int row) const;
    bool searchedInOrder() const;
    void descend(int begin, int end, int depth, QStringView prefix, TextMatch how, bool whole, const quint32* order,
                 RowRanges& out) const;

    GrowingArray<quint32> m_ends;   // where each text ends in m_text, in the order added
    GrowingArray<char16_t> m_text;
    std::vector<int> m_stretches;   // the rows after the first that are below the text before them
    // The texts shown as rows, in the order of their names (empty: in the
    // order they were added).
    std::vector<quint32> m_shown;
    // The rows in the order of (text, row), where searchedInOrder: made by
    // keepNameOrder or at the first search (the lists live in the program's
    // one thread).
    mutable std::vector<quint32> m_order;
    static std::atomic<quint64> s_read;
    static std::atomic<quint64> s_sorted;
};

} // namespace kt
