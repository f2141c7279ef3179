#pragma once
// Wires the main window's work to its controls: the section groups, the
// activation (login, section model, lists, upload offer), the ad
// commands, the menus, the list popup and the send prompts. The program's
// start-up calls it once, before the main window is first shown.

namespace kt {

class TFrmMain;
class TAdCommands;
class TListPopup;
class TMainActivation;
class TMainMenus;
class TSectionGroups;

struct MainWindowWork {
    TSectionGroups* groups = nullptr;
    TMainActivation* activation = nullptr;
    TAdCommands* commands = nullptr;
    TMainMenus* menus = nullptr;
    TListPopup* popup = nullptr;
};

// Makes the pieces (children of the window), connects the buttons and
// menu items, makes the window the ad store's host, and fills the window
// hooks of the activation, the upload offer at close, the restore rules
// and the version restore; a hook already set is kept.
MainWindowWork AttachMainWindowWork(TFrmMain& w);

// The pieces attached to a window (null members when none were).
MainWindowWork MainWorkOf(TFrmMain& w);

} // namespace kt
