#include "plugins/common/PlugSkin.h"

#include "platform/RegularFile.h"
#include "platform/TextCodec.h"

#include <QFileInfo>
#include <QWidget>

namespace kt::plug {

SkinLoad LoadPlugSkin(const QString& path, SkinExtMatch match, SkinData& skin)
{
    const QString suffix = QFileInfo(path).suffix();
    const Qt::CaseSensitivity cs = match == SkinExtMatch::IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool text = suffix.compare(QLatin1String("ini"), cs) == 0;
    const bool packed = suffix.compare(QLatin1String("skn"), cs) == 0;
    if (!text && !packed)
        return SkinLoad::OtherExtension;
    // Through the door, as the program's own skin: no pipe waited on, no
    // file larger than any skin read.
    QByteArray bytes;
    QString why;
    if (ReadWholeRegularFile(path, SkinData::kMaxSkinFileBytes, &bytes, &why) != WholeFileRead::Read)
        return SkinLoad::Failed;
    if (packed) {
        // The size header bounds the unpacked text, as the program's own skin's does.
        if (bytes.size() < 4)
            return SkinLoad::Failed;
        const quint32 claimed = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
                                | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
        if (claimed > SkinData::kMaxSkinTextBytes)
            return SkinLoad::Failed;
        bytes = qUncompress(bytes);
        if (bytes.isEmpty())
            return SkinLoad::Failed;
    }
    SkinData loaded;
    if (!loaded.loadFromText(DecodeStoredText(bytes)))
        return SkinLoad::Failed;
    skin = loaded;
    return SkinLoad::Loaded;
}

void ApplyPlugSkin(QWidget& window, const SkinData& skin)
{
    if (!skin.isLoaded())
        return;
    window.setPalette(skin.palette());
    window.setFont(skin.font(window.font()));
    window.setStyleSheet(skin.styleSheet());
}

} // namespace kt::plug
