#pragma once
// A settings file that cannot be written (read-only file or program folder)
// costs the user a remembered choice, never the work at hand: the failure is
// shown once per file and process, "Unable to write to <file>", and the
// caller goes on.

#include "platform/IniFile.h"

#include <functional>

namespace kt {

// Shows the failure, unless it was shown for this file already.
void ReportSettingsWriteFailure(const IniWriteError& e);

// Runs write; an IniWriteError it throws is reported as above and goes no
// further. Returns whether the write went through.
bool WriteSettingsOrReport(const std::function<void()>& write);

} // namespace kt
