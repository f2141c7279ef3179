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

// Loads the skin file into skin: an "ini" extension as the skin text, "skn"
// as the compressed text. False (skin unchanged) for any other extension
// or a file that cannot be read as a skin; the window then keeps the
// program's look.
bool LoadPlugSkin(const QString& path, SkinExtMatch match, SkinData& skin);

// Gives the window (and the dialogs it owns) the skin's style sheet,
// palette and font. A skin not loaded changes nothing.
void ApplyPlugSkin(QWidget& window, const SkinData& skin);

} // namespace kt::plug
