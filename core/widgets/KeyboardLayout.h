#pragma once
// Switching the keyboard layout when the user enters a field that expects
// Russian (or Latin) text. The switching itself is the system's: an
// interface with the active layout and "activate the next layout". The
// Linux implementation does nothing (the desktop owns the layouts there);
// tests install a fake.

#include <QtGlobal>

namespace kt {

// The layout handle of Russian.
inline constexpr quint64 kRussianLayout = 0x04190419;

class KeyboardLayouts {
public:
    virtual ~KeyboardLayouts() = default;
    virtual quint64 ActiveLayout() const = 0;
    virtual void ActivateNextLayout() = 0;
};

// The system's layouts (on Linux: active layout 0, switching does nothing).
KeyboardLayouts& SystemKeyboardLayouts();
// Replaces the layouts used by the functions below; null = the system's.
void SetKeyboardLayouts(KeyboardLayouts* layouts);

// Activates the next layout unless Russian is active.
void SelectRussianLayout();
// Activates the next layout when Russian is active.
void LeaveRussianLayout();

} // namespace kt
