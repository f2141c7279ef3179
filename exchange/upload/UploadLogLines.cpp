/*
 * Builds the upload log's lines: a section title only when the section changes, and tab-separated
 * ad lines.
 */
#include "exchange/upload/UploadLogLines.h"

namespace kt {

QStringList SectionHeadings::before(int s, const QString& title)
{
    if (s == m_last)
        return {};
    QStringList lines;
    // m_last starts at -1, so only later headings get a blank line before them.
    if (m_last >= 0)
        lines << QStringLiteral(" ");
    lines << title;
    m_last = s;
    return lines;
}

QString AdLogLine(const QString& id, const QString& what)
{
    return QStringLiteral("\tAd №%1\t\t-\t %2 ").arg(id, what);
}

} // namespace kt
