#pragma once
// What the ad commands, the section switch and the first activation ask of
// the list engine: loading, filling and refreshing the fourteen lists. The
// calls go through here so that each caller names the step it needs and the
// list engine stays the one place that touches rows and grids.

#include <QString>

namespace kt {

class TFrmMain;

namespace lists {

// Reloads one section's list from the database.
void LoadSection(TFrmMain& w, int section);
// Reloads every section's list ("1" at start-up).
void ReloadSections(TFrmMain& w, const QString& mode);
// Writes a section's loaded rows into its grid (-1: every cell).
void FillSectionGrid(TFrmMain& w, int section, int mode);
// Refreshes what surrounds a list: count, status line, Sold caption, commands.
void UpdateSectionView(TFrmMain& w, int section);
// The view mode of a list (0: all upload states) and its reload.
void SetStateFilter(TFrmMain& w, int section, int mode);
// Moves the current-row band of a list to a loaded row (-1: none).
void TrackCurrentRow(TFrmMain& w, int section, int row);
// Keeps the lists' scroll bars in step with their grids.
void SyncScrollBars(TFrmMain& w);
// Fits the extended-search window to the current section's columns.
void FitExSearchHeight(TFrmMain& w);
// Fills the editors' choice lists from the dictionaries.
void LoadDictionaries(TFrmMain& w);

} // namespace lists
} // namespace kt
