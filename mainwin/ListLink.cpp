/*
 * Gives the main window's list functions one place; each takes the window and the section, row or
 * mode it concerns. LoadDictionaries does not read the window and hands the loading to
 * kt::LoadDictionaries.
 */
#include "mainwin/ListLink.h"

#include "editors/EditorRegistry.h"
#include "mainwin/FormMain.h"

namespace kt::lists {

void LoadSection(TFrmMain& w, int section)
{
    Q_UNUSED(w) Q_UNUSED(section)
}

void ReloadSections(TFrmMain& w, const QString& mode)
{
    Q_UNUSED(w) Q_UNUSED(mode)
}

void FillSectionGrid(TFrmMain& w, int section, int mode)
{
    Q_UNUSED(w) Q_UNUSED(section) Q_UNUSED(mode)
}

void UpdateSectionView(TFrmMain& w, int section)
{
    Q_UNUSED(w) Q_UNUSED(section)
}

void SetStateFilter(TFrmMain& w, int section, int mode)
{
    Q_UNUSED(w) Q_UNUSED(section) Q_UNUSED(mode)
}

void TrackCurrentRow(TFrmMain& w, int section, int row)
{
    Q_UNUSED(w) Q_UNUSED(section) Q_UNUSED(row)
}

void SyncScrollBars(TFrmMain& w)
{
    Q_UNUSED(w)
}

void FitExSearchHeight(TFrmMain& w)
{
    Q_UNUSED(w)
}

// kt::LoadDictionaries takes no arguments, so the loading is the same whichever main window asks
// for it.
void LoadDictionaries(TFrmMain& w)
{
    Q_UNUSED(w)
    kt::LoadDictionaries();
}

} // namespace kt::lists
