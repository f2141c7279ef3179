#include "exchange/handbook/HandbookLines.h"

namespace kt::handbook {

QString QuotedLine(const QByteArray& line)
{
    return QString::fromUtf8(line.left(480)).left(120).replace(QChar(0), QStringLiteral("\\0"));
}

QString QuotedWords(const QString& words)
{
    constexpr qsizetype kHead = 160;
    constexpr qsizetype kTail = 80;
    if (words.size() <= kHead + kTail + 1)
        return words;
    return words.left(kHead) + QStringLiteral("…") + words.right(kTail);
}

} // namespace kt::handbook
