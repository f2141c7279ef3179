#pragma once
// What the parts of the editor frame share: the presence boxes' names and
// the top of a tab's first row. Only the frame's own files include this.

#include <QString>

namespace kt::editor_frame {

// The first row of fields on a tab.
inline constexpr int kTop = 10;

inline constexpr const char* kPresenceNames[3] = {"rb_present", "rb_ontheway", "rb_byorder"};

// A control's name as the frame keys it: lower case.
inline QString Lower(const char* name)
{
    return QString::fromLatin1(name).toLower();
}

} // namespace kt::editor_frame
