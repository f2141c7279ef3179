#include "core/text/PackedTexts.h"

#include <limits>

namespace kt {

QString PackedTexts::at(int i) const
{
    const std::size_t r = static_cast<std::size_t>(i);
    const quint32 begin = r == 0 ? 0 : m_ends[r - 1];
    return QString(reinterpret_cast<const QChar*>(m_text.data() + begin), static_cast<qsizetype>(m_ends[r] - begin));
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
    m_text.insert(m_text.end(), units, units + text.size());
    m_ends.push_back(static_cast<quint32>(m_text.size()));
    return true;
}

void PackedTexts::truncate(int count)
{
    if (count < 0 || count >= size())
        return;
    m_ends.resize(static_cast<std::size_t>(count));
    m_text.resize(count == 0 ? 0 : static_cast<std::size_t>(m_ends.back()));
}

void PackedTexts::fit()
{
    m_ends.shrink_to_fit();
    m_text.shrink_to_fit();
}

} // namespace kt
