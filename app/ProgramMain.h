#pragma once

#include <functional>

namespace kt {

// The program block: from the process entry to the end of the program.
int ProgramMain(int argc, char** argv);

// The program block on an application object that exists already: the
// settings read, the skin check, the single-instance check, the windows,
// the database, the structure upgrade, the message loop and the stop.
// Returns the exit code: 0 for a run the user ended (a cancel at the login
// included, and a second copy that handed over to the first), 1 for a start
// that failed (damaged settings; a database missing, unreadable, locked by
// another program or not the program's; a refused login or right to view
// ads), 2 for a skin file missing or unreadable.
int RunProgramBlock();

// The program block, calling `ready` once when the main window's start is
// done and the window takes input (for the tools that drive the running
// program); `ready` usually closes the main window.
int RunProgramBlockThen(const std::function<void()>& ready);

// Registers the plug-in host and sets what it reads of the main window for
// a run (the current ad, the current group, the history grid).
void ConnectPlugHost();

// The name of the single-instance lock and of the first copy's socket.
inline constexpr const char* kInstanceName = "Torvane_Offline_3.1.0";

} // namespace kt
