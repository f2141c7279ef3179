#pragma once
// A plug-in's skin: the program hands over the path of its skin file; the
// plug-in loads it by the file's extension and gives the look to its own
// windows only (the program's windows keep theirs).

#include "platform/Skin.h"

#include <QString>

class QWidget;

namespace kt::plug {

// How the extension is compared with "ini" and "skn".
enum class SkinExtMatch { IgnoreCase, ExactCase };

enum class SkinLoad {
    Loaded,           // the skin is in skin
    OtherExtension,   // not a skin file: the window keeps the program's look
    Failed            // a skin file that cannot be read as a skin
};
// Loads the skin file into skin: an "ini" extension as the skin text, "skn"
// as the compressed text. Unless it is Loaded, skin is unchanged.
SkinLoad LoadPlugSkin(const QString& path, SkinExtMatch match, SkinData& skin);

// Gives the window (and the dialogs it owns) the skin's style sheet,
// palette and font. A skin not loaded changes nothing.
void ApplyPlugSkin(QWidget& window, const SkinData& skin);

} // namespace kt::plug
