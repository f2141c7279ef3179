#pragma once
// The windows the start-up makes, in the order it makes them. The main
// window comes first and is made by the program block itself; the list here
// runs from the data module on. A window that is not part of the program yet
// keeps its place in the list with no maker, and gets one when it lands.

#include <span>

class QWidget;

namespace kt {

struct StartupWindow {
    const char* name;         // the form object's name ("FrmMes")
    QWidget* (*create)();     // makes it and sets its global; null: not built yet
    void (*forget)();         // clears its global once it is gone
};

// Made after the main window, before the database is opened.
std::span<const StartupWindow> FirstGroupWindows();
// Made after the structure upgrade has run.
std::span<const StartupWindow> SecondGroupWindows();

// Makes the windows of a group that exist, in order.
void CreateStartupWindows(std::span<const StartupWindow> group);
// Frees every window made so far, the last made first.
void DestroyStartupWindows();

} // namespace kt
