// The JPEG check and thumbnail on any file: the check answers, the size
// reads or not, and the thumbnail and a view decode or throw PhotoError,
// within the bound of what a decode may take.
#include "core/photos/PhotoFiles.h"
#include "fuzz/FuzzSupport.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kt;
    fuzz::EnsureApplication();
    const QString path = fuzz::Folder() + QStringLiteral("/fuzz.jpg");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    if (CheckJpegFile(path) != 1)
        return 0;
    JpegImageSize(path);
    try {
        JpegThumbnail(60, 80, path);
    } catch (const PhotoError&) {
    }
    try {
        DecodeJpegCovering(path, QSize(400, 300));
    } catch (const PhotoError&) {
    }
    return 0;
}
