#include "core/text/PackedTexts.h"

#include <QChar>

#include <algorithm>
#include <limits>

namespace kt {

std::atomic<quint64> PackedTexts::s_read{0};
std::atomic<quint64> PackedTexts::s_sorted{0};

namespace {

// A code unit's place in the order of code points: pairs of surrogates
// (the letters beyond the basic plane) after every other unit.
constexpr int Place(char16_t unit)
{
    return unit < 0xD800 ? unit : unit < 0xE000 ? unit + 0x2000 : unit - 0x800;
}

// Texts compared in the order of their code points; a text that begins
// another comes first.
int CompareNames(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return Place(a[i].unicode()) < Place(b[i].unicode()) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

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

// The block's code units, in the order of their places, that match the searched unit.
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
    std::sort(out.begin(), out.end(), [](char16_t a, char16_t b) { return Place(a) < Place(b); });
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

QString PackedTexts::at(int row) const
{
    return view(row).toString();
}

QStringView PackedTexts::view(int row) const
{
    s_read.fetch_add(1, std::memory_order_relaxed);
    return unread(row);
}

QStringView PackedTexts::unread(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    return stored(m_shown.empty() ? r : m_shown[r]);
}

QStringView PackedTexts::stored(std::size_t text) const
{
    const quint32 begin = text == 0 ? 0 : m_ends[text - 1];
    return QStringView(m_text.data() + begin, static_cast<qsizetype>(m_ends[text] - begin));
}

bool PackedTexts::fits(qsizetype characters) const
{
    return m_text.size() + static_cast<std::size_t>(characters) <= std::numeric_limits<quint32>::max();
}

bool PackedTexts::append(QStringView text)
{
    if (!fits(text.size()))
        return false;
    m_text.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    return added();
}

bool PackedTexts::appendAscii(const char* bytes, qsizetype size)
{
    if (!fits(size))
        return false;
    std::copy(bytes, bytes + size, m_text.grow(static_cast<std::size_t>(size)));
    return added();
}

bool PackedTexts::added()
{
    m_order.clear();
    if (!m_shown.empty())
        m_shown.push_back(static_cast<quint32>(m_ends.size()));
    m_ends.push_back(static_cast<quint32>(m_text.size()));
    if (size() > 1 && !ascendsAfter(size() - 2))
        m_stretches.push_back(size() - 1);
    return true;
}

// Whether the text of row + 1 is not below the text of row (no count).
bool PackedTexts::ascendsAfter(int row) const
{
    return CompareNames(unread(row + 1), unread(row)) >= 0;
}

void PackedTexts::truncate(int count)
{
    if (count < 0 || count >= size())
        return;
    if (!m_shown.empty()) {
        // The rows kept, put again in their order: one ascending stretch.
        PackedTexts kept;
        for (int r = 0; r < count; ++r)
            kept.append(unread(r));
        *this = std::move(kept);
        return;
    }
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
    m_shown.shrink_to_fit();
}

std::vector<quint32> PackedTexts::nameOrder() const
{
    // Each text as the places of its next eight units in the order of code
    // points (nothing past its end), how many units it has left (9: more
    // than eight), and its index; sorted so, the texts that share their
    // eight units and go on are sorted again on the units after those
    // they all share.
    struct Entry {
        quint64 high;
        quint64 low;
        quint32 rest;
        quint32 text;
    };
    constexpr qsizetype kUnits = 8;
    const std::size_t n = m_ends.size();
    s_sorted.fetch_add(n, std::memory_order_relaxed);
    std::vector<Entry> entries;
    entries.reserve(n);
    const auto fill = [this](Entry& e, qsizetype depth) {
        const std::size_t t = e.text;
        const quint32 begin = t == 0 ? 0 : m_ends[t - 1];
        const qsizetype left = static_cast<qsizetype>(m_ends[t] - begin) - depth;
        const char16_t* units = m_text.data() + begin + depth;
        quint64 key[2] = {0, 0};
        for (qsizetype j = 0; j < kUnits; ++j)
            key[j / 4] = (key[j / 4] << 16) | (j < left ? static_cast<quint64>(Place(units[j])) : 0);
        e.high = key[0];
        e.low = key[1];
        e.rest = static_cast<quint32>(std::min<qsizetype>(left, kUnits + 1));
    };
    const auto before = [](const Entry& a, const Entry& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        if (a.rest != b.rest)
            return a.rest < b.rest;
        return a.text < b.text;
    };
    const auto same = [](const Entry& a, const Entry& b) {
        return a.high == b.high && a.low == b.low && a.rest == b.rest;
    };
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = entries.emplace_back();
        e.text = static_cast<quint32>(i);
        fill(e, 0);
    }
    struct Run {
        std::size_t begin;
        std::size_t end;
        qsizetype depth;
    };
    std::vector<Run> runs{{0, n, 0}};
    while (!runs.empty()) {
        Run run = runs.back();
        runs.pop_back();
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(run.end);
        if (run.depth > 0) {
            // The units every text of the run shares past its depth (names of
            // one stem share many): sorted on the units after them, at once.
            const QStringView shared = stored(first->text).mid(run.depth);
            qsizetype common = shared.size();
            std::for_each(first, last, [&](Entry& e) {
                const QStringView text = stored(e.text).mid(run.depth);
                qsizetype same = 0;
                const qsizetype most = std::min(common, text.size());
                while (same < most && text[same] == shared[same])
                    ++same;
                common = same;
                fill(e, run.depth);
            });
            if (common >= kUnits) {
                run.depth += common;
                std::for_each(first, last, [&](Entry& e) { fill(e, run.depth); });
            }
        }
        std::sort(first, last, before);
        for (std::size_t i = run.begin; i < run.end;) {
            std::size_t j = i + 1;
            while (j < run.end && same(entries[j], entries[i]))
                ++j;
            if (entries[i].rest == kUnits + 1 && j - i > 1)
                runs.push_back({i, j, run.depth + kUnits});
            i = j;
        }
    }
    std::vector<quint32> order;
    order.reserve(n);
    for (const Entry& e : entries)
        order.push_back(e.text);
    return order;
}

void PackedTexts::showInNameOrder(std::vector<quint32> order)
{
    m_shown = std::move(order);
    m_stretches.clear();
    m_order.clear();
}

void PackedTexts::keepNameOrder()
{
    if (searchedInOrder() && m_order.size() != m_ends.size())
        m_order = nameOrder();
}

RowRanges PackedTexts::startingWith(QStringView prefix, TextMatch how, bool whole) const
{
    RowRanges out;
    const int n = size();
    const bool surrogates = std::any_of(prefix.begin(), prefix.end(), [](QChar c) { return c.isSurrogate(); });
    if (!(how == TextMatch::CaseFolded && surrogates) && searchedInOrder()) {
        if (m_order.size() != static_cast<std::size_t>(n))
            m_order = nameOrder();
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
        return t.size() > depth ? Place(t[depth].unicode()) : -1;
    };
    // The first row of begin..end whose unit at depth is at least the place `unit`.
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
    for (const char16_t candidate : Candidates(prefix[depth].unicode(), how)) {
        const int unit = Place(candidate);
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
