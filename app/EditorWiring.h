#pragma once
// Puts the ad editors behind the main window's commands: "Create new ad" and
// "Edit current ad" open the section's editor made at start-up, and the first
// activation fills every editor's choice lists from the dictionaries, which
// the list columns' filters show too where they list a table whole. The
// start-up calls it once, with the main window's own work.

namespace kt {

void AttachEditors();

} // namespace kt
