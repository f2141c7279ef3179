#pragma once
// Texts kept one after another in one block, each made into a string when
// asked for: a million names take about what their characters take (a list
// of strings takes several times that, a header and an allocation each).

#include <QString>
#include <QtGlobal>

#include <vector>

namespace kt {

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

private:
    std::vector<quint32> m_ends;   // where each text ends in m_text
    std::vector<char16_t> m_text;
};

} // namespace kt
