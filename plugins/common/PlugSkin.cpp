#include "plugins/common/PlugSkin.h"

#include "platform/TextCodec.h"

#include <QFile>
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SkinLoad::Failed;
    QByteArray bytes = file.readAll();
    if (packed) {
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
