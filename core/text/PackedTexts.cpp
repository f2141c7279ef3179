#include "core/text/PackedTexts.h"

#include <QChar>

#include <algorithm>
#include <compare>
#include <limits>

namespace kt {

std::atomic<quint64> PackedTexts::s_read{0};

namespace {

// The code units each code unit stands for under a way of matching, as
// (searched unit, block unit) pairs sorted: made once, for all 65,536 units.
using UnitPairs = std::vector<std::pair<char16_t, char16_t>>;

UnitPairs MakePairs(TextMatch how)
{
    UnitPairs pairs;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c(static_cast<char16_t>(u));
        if (how == TextMatch::CaseFolded) {
            pairs.emplace_back(c.toCaseFolded().unicode(), c.unicode());
        } else {
            pairs.emplace_back(c.toUpper().unicode(), c.unicode());
            if (c.toLower() != c.toUpper())
                pairs.emplace_back(c.toLower().unicode(), c.unicode());
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// The block's code units, ascending, that match the searched unit.
std::vector<char16_t> Candidates(char16_t unit, TextMatch how)
{
    if (how == TextMatch::Exact)
        return {unit};
    static const UnitPairs folded = MakePairs(TextMatch::CaseFolded);
    static const UnitPairs keys = MakePairs(TextMatch::KeyLetter);
    const UnitPairs& pairs = how == TextMatch::CaseFolded ? folded : keys;
    const char16_t key = how == TextMatch::CaseFolded ? QChar(unit).toCaseFolded().unicode() : unit;
    std::vector<char16_t> out;
    for (auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(key, char16_t(0)));
         it != pairs.end() && it->first == key; ++it)
        out.push_back(it->second);
    return out;
}

bool UnitsMatch(char16_t block, char16_t searched, TextMatch how)
{
    switch (how) {
    case TextMatch::Exact:
        return block == searched;
    case TextMatch::CaseFolded:
        return QChar(block).toCaseFolded() == QChar(searched).toCaseFolded();
    case TextMatch::KeyLetter:
        return QChar(block).toUpper() == QChar(searched) || QChar(block).toLower() == QChar(searched);
    }
    return false;
}

} // namespace

bool TextMatches(QStringView text, QStringView prefix, TextMatch how, bool whole)
{
    if (text.size() < prefix.size() || (whole && text.size() != prefix.size()))
        return false;
    if (how == TextMatch::CaseFolded)   // pairs of surrogates folded whole, as QString does
        return text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (!UnitsMatch(text[i].unicode(), prefix[i].unicode(), how))
            return false;
    return true;
}

QString PackedTexts::at(int i) const
{
    return view(i).toString();
}

QStringView PackedTexts::view(int i) const
{
    s_read.fetch_add(1, std::memory_order_relaxed);
    return unread(i);
}

QStringView PackedTexts::unread(int i) const
{
    const std::size_t r = static_cast<std::size_t>(i);
    const quint32 begin = r == 0 ? 0 : m_ends[r - 1];
    return QStringView(m_text.data() + begin, static_cast<qsizetype>(m_ends[r] - begin));
}

bool PackedTexts::fits(qsizetype characters) const
{
    return m_text.size() + static_cast<std::size_t>(characters) <= std::numeric_limits<quint32>::max();
}

bool PackedTexts::append(const QString& text)
{
    if (!fits(text.size()))
        return false;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    m_order.clear();
    m_text.insert(m_text.end(), units, units + text.size());
    m_ends.push_back(static_cast<quint32>(m_text.size()));
    if (size() > 1 && !ascendsAfter(size() - 2))
        m_stretches.push_back(size() - 1);
    return true;
}

// Whether text i + 1 is not below text i (both in the block; no count).
bool PackedTexts::ascendsAfter(int i) const
{
    const std::size_t r = static_cast<std::size_t>(i);
    const char16_t* a = m_text.data() + (r == 0 ? 0 : m_ends[r - 1]);
    const char16_t* b = m_text.data() + m_ends[r];
    const char16_t* c = m_text.data() + m_ends[r + 1];
    return !std::lexicographical_compare(b, c, a, b);
}

void PackedTexts::truncate(int count)
{
    if (count < 0 || count >= size())
        return;
    m_order.clear();
    m_ends.resize(static_cast<std::size_t>(count));
    m_text.resize(count == 0 ? 0 : static_cast<std::size_t>(m_ends.back()));
    m_stretches.erase(std::lower_bound(m_stretches.begin(), m_stretches.end(), count), m_stretches.end());
}

void PackedTexts::fit()
{
    m_ends.shrink_to_fit();
    m_text.shrink_to_fit();
    m_stretches.shrink_to_fit();
}

RowRanges PackedTexts::startingWith(QStringView prefix, TextMatch how, bool whole) const
{
    RowRanges out;
    const int n = size();
    const bool surrogates = std::any_of(prefix.begin(), prefix.end(), [](QChar c) { return c.isSurrogate(); });
    if (!(how == TextMatch::CaseFolded && surrogates) && searchedInOrder()) {
        if (m_order.size() != static_cast<std::size_t>(n)) {
            m_order.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                m_order[static_cast<std::size_t>(i)] = static_cast<quint32>(i);
            std::sort(m_order.begin(), m_order.end(), [this](quint32 a, quint32 b) {
                const QStringView x = unread(static_cast<int>(a));
                const QStringView y = unread(static_cast<int>(b));
                const auto c = std::lexicographical_compare_three_way(x.utf16(), x.utf16() + x.size(), y.utf16(),
                                                                      y.utf16() + y.size());
                return c != 0 ? c < 0 : a < b;
            });
        }
        RowRanges places;   // in the order
        descend(0, n, 0, prefix, how, whole, m_order.data(), places);
        std::vector<int> rows;
        for (const auto& [begin, end] : places)
            for (int p = begin; p < end; ++p)
                rows.push_back(static_cast<int>(m_order[static_cast<std::size_t>(p)]));
        std::sort(rows.begin(), rows.end());
        for (const int r : rows) {
            if (!out.empty() && out.back().second == r)
                ++out.back().second;
            else
                out.emplace_back(r, r + 1);
        }
        return out;
    }
    // Stretches of a few texts each: reading every text costs less than
    // searching each stretch. A folded search for a letter beyond the basic
    // plane compares it whole, by reading.
    if ((how == TextMatch::CaseFolded && surrogates) || m_stretches.size() * 8 > static_cast<std::size_t>(n)) {
        for (int i = 0; i < n; ++i)
            if (TextMatches(view(i), prefix, how, whole)) {
                if (!out.empty() && out.back().second == i)
                    ++out.back().second;
                else
                    out.emplace_back(i, i + 1);
            }
        return out;
    }
    int begin = 0;
    for (std::size_t s = 0; s <= m_stretches.size(); ++s) {
        const int end = s < m_stretches.size() ? m_stretches[s] : n;
        descend(begin, end, 0, prefix, how, whole, nullptr, out);
        begin = end;
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool PackedTexts::searchedInOrder() const
{
    constexpr int kOrderedFrom = 4096;
    constexpr std::size_t kStretchesSearched = 16;
    return size() >= kOrderedFrom && m_stretches.size() >= kStretchesSearched;
}

// Texts begin..end (rows, or places in order where given) ascend and share
// their first `depth` code units, which match prefix's.
void PackedTexts::descend(int begin, int end, int depth, QStringView prefix, TextMatch how, bool whole,
                          const quint32* order, RowRanges& out) const
{
    if (begin >= end)
        return;
    // The code unit of a text at depth; -1 for a text that ends before it
    // (such texts come first among texts that share what is before).
    const auto unitAt = [this, depth, order](int place) {
        const QStringView t = view(order ? static_cast<int>(order[place]) : place);
        return t.size() > depth ? int(t[depth].unicode()) : -1;
    };
    // The first row of begin..end whose unit at depth is at least unit.
    const auto lowerBound = [&unitAt](int lo, int hi, int unit) {
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (unitAt(mid) < unit)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (depth == prefix.size()) {
        const int last = whole ? lowerBound(begin, end, 0) : end;
        if (begin < last)
            out.emplace_back(begin, last);
        return;
    }
    int from = begin;
    for (const char16_t unit : Candidates(prefix[depth].unicode(), how)) {
        const int lo = lowerBound(from, end, unit);
        if (lo == end)
            break;
        if (unitAt(lo) != unit) {   // no text has it here
            from = lo;
            continue;
        }
        const int hi = lowerBound(lo + 1, end, unit + 1);
        descend(lo, hi, depth + 1, prefix, how, whole, order, out);
        from = hi;
    }
}

int PackedTexts::firstFrom(const RowRanges& ranges, int from)
{
    const auto it = std::lower_bound(ranges.begin(), ranges.end(), from,
                                     [](const std::pair<int, int>& r, int row) { return r.second <= row; });
    return it == ranges.end() ? -1 : std::max(it->first, from);
}

} // namespace kt
