#pragma once
// The program's hooks into the lower libraries that no window installs by
// itself: the editors' photo viewer, the plug-ins' "refresh the lists" and
// what the window thread shows while it waits for another program's lock
// on the database. Installed once the main window exists (the start-up's
// first group), before the database is opened.

namespace kt {

void InstallProgramHooks();
// The wait's notice gone and no longer shown (the windows are going).
void RemoveProgramHooks();

} // namespace kt
