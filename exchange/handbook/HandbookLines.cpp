/*
 * Quotes a line's start: 480 bytes at most, then 120 characters, with each NUL shown as "\0".
 */
#include "exchange/handbook/HandbookLines.h"

namespace kt::handbook {

QString QuotedLine(const QByteArray& line)
{
    return QString::fromUtf8(line.left(480)).left(120).replace(QChar(0), QStringLiteral("\\0"));
}

} // namespace kt::handbook
