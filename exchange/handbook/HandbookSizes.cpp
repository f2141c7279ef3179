/*
 * Puts a byte count in words, using MB or KB only when the count divides evenly: 2097152 gives "2
 * MB", 1536 gives "1536 bytes".
 */
#include "exchange/handbook/HandbookSizes.h"

namespace kt::handbook {

QString SizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace kt::handbook
