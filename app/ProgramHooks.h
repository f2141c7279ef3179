#pragma once
// The program's hooks into the lower libraries that no window installs by
// itself: the editors' photo viewer and the plug-ins' "refresh the lists".
// Installed once the main window exists (the start-up's first group).

namespace kt {

void InstallProgramHooks();

} // namespace kt
