// The skin reader on any file, packed (".skn") and plain (".ini"): it
// loads or refuses, and a loaded skin gives its palette and style rules.
#include "fuzz/FuzzSupport.h"
#include "platform/Skin.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kt;
    fuzz::EnsureApplication();
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const char* name : {"/fuzz.skn", "/fuzz.ini"}) {
        const QString path = fuzz::Folder() + QLatin1String(name);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            f.write(bytes);
        }
        SkinData skin;
        if (skin.loadFromFile(path) == SkinData::LoadError::None) {
            skin.palette();
            skin.styleSheet();
            skin.color(QStringLiteral("Colors"), QStringLiteral("Window"), Qt::black);
            skin.number(QStringLiteral("Skin"), QStringLiteral("Version"), 0);
        }
    }
    return 0;
}
