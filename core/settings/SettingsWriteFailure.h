#pragma once
// A settings file that cannot be written (a full disk, a read-only file,
// folder or file system, another user's folder) costs the user a
// remembered choice, never the work at hand: the file keeps every byte
// (platform/IniFile.h), the program goes on with the settings as the file
// holds them, and the failure is shown once per file and process, naming
// the file and the system's reason.

#include "platform/IniFile.h"

#include <functional>

namespace kt {

// Shows the failure, unless it was shown for this file already. From a
// thread other than the window thread it is shown there, once that thread
// is free to.
void ReportSettingsWriteFailure(const IniWriteError& e);

// What the user is told of it.
QString SettingsWriteFailureText(const IniWriteError& e);

// Runs write; an IniWriteError it throws is reported as above and goes no
// further. Returns whether the write went through.
bool WriteSettingsOrReport(const std::function<void()>& write);

} // namespace kt
