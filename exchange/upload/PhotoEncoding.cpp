#include "exchange/upload/PhotoEncoding.h"

#include "core/photos/PhotoFiles.h"

#include <QFile>
#include <QImage>

#include <cfenv>
#include <cmath>

namespace kt {

int ScaledPhotoHeight(int width, int height, int newWidth)
{
    if (width <= 0)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double h = std::nearbyint(static_cast<double>(height) * newWidth / width);
    std::fesetround(saved);
    return static_cast<int>(h);
}

QByteArray ScalePhoto(int newWidth, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    const QSize full = JpegImageSize(fileName);
    if (!full.isValid() || full.width() <= newWidth)
        return bytes;
    const QSize target(newWidth, qMax(1, ScaledPhotoHeight(full.width(), full.height(), newWidth)));
    try {
        const QImage decoded = DecodeJpegData(bytes, JpegScaleFor(full, target));
        if (decoded.isNull())
            return bytes;
        const QImage scaled = decoded.size() == target
                                  ? decoded
                                  : decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return EncodeJpeg(scaled, 90);
    } catch (const PhotoError&) {
        return bytes;
    }
}

void EncodeStreamBase64(const QByteArray& input, QByteArray& output, const std::function<void(qint64)>& blockRead)
{
    if (input.isEmpty())
        return;
    // A block is a whole number of 3-byte groups, so encoding the input in
    // one piece gives the same characters as block by block.
    const QByteArray text = input.toBase64();
    const qsizetype lineChars = kBase64LineBytes / 3 * 4;   // 76
    const bool endsWithBreak = input.size() % kBase64BlockBytes == 0;
    output.reserve(output.size() + text.size() + text.size() / lineChars * 2 + 2);
    for (qsizetype at = 0; at < text.size(); at += lineChars) {
        const qsizetype n = qMin(lineChars, text.size() - at);
        output.append(text.constData() + at, n);
        if (at + n < text.size() || endsWithBreak)
            output.append("\r\n", 2);
    }
    if (blockRead)
        for (qsizetype at = kBase64BlockBytes; at < input.size(); at += kBase64BlockBytes)
            blockRead(qMin<qsizetype>(kBase64BlockBytes, input.size() - at));
}

} // namespace kt
