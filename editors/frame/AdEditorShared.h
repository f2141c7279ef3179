#pragma once
// What the parts of the editor frame share: the presence boxes' names and
// the top of a tab's first row. Only the frame's own files include this.

#include <QString>

namespace kt::editor_frame {

// The first row of fields on a tab.
inline constexpr int kTop = 10;

inline constexpr const char* kPresenceNames[3] = {"rb_present", "rb_ontheway", "rb_byorder"};

// The rooms of the contact fields, and of the contact a New form joins from
// them with a blank between (a pair form: name, e-mail and remark; a single
// form: name and remark). The Edit form's contact field has the joined
// room, so that what a New form wrote can be edited and saved again whole.
inline constexpr int kContactLineRoom = 255;
inline constexpr int kContactMemoRoom = 4096;
inline constexpr int kPairContactRoom = kContactLineRoom + 1 + kContactLineRoom + 1 + kContactMemoRoom;
inline constexpr int kSingleContactRoom = kContactLineRoom + 1 + kContactMemoRoom;

// A control's name as the frame keys it: lower case.
inline QString Lower(const char* name)
{
    return QString::fromLatin1(name).toLower();
}

} // namespace kt::editor_frame
