/*
 * Forwards the window's list requests to the list engine, the scroll-bar keeper, the search wiring
 * and the dictionary hook. Each call does nothing while its target is absent, so callers can use
 * it before the window is fully wired.
 */
#include "mainwin/lists/ListLink.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListScrollBars.h"
#include "mainwin/lists/ListSearchWiring.h"
#include "mainwin/MainWindowHooks.h"

namespace kt::lists {

// The list engine exists from the main window's first showing on; before
// that there is no list to load or refresh.

void LoadSection(TFrmMain& w, int section)
{
    if (w.Lists)
        w.Lists->LoadSection(section);
}

void ReloadSections(TFrmMain& w, const QString& mode)
{
    if (w.Lists)
        w.Lists->ReloadSections(mode);
}

void FillSectionGrid(TFrmMain& w, int section, int mode)
{
    if (w.Lists)
        w.Lists->FillSectionGrid(section, mode);
}

void UpdateSectionView(TFrmMain& w, int section)
{
    if (w.Lists)
        w.Lists->UpdateSectionView(section);
}

void SetStateFilter(TFrmMain& w, int section, int mode)
{
    if (w.Lists)
        w.Lists->SetStateFilter(section, mode);
}

void TrackCurrentRow(TFrmMain& w, int section, int row)
{
    // Negative rows, the header's -1 for none included, never reach the engine, so the band stays
    // where it was.
    if (w.Lists && row >= 0)
        w.Lists->TrackCurrentRow(section, row);
}

void SyncScrollBars(TFrmMain& w)
{
    // Null until AttachListScrollBars has made the keeper as a direct child named
    // "ListScrollBars".
    if (ListScrollBars* bars = ListScrollBarsOf(w))
        bars->SyncScrollBars();
}

void FitExSearchHeight(TFrmMain& w)
{
    // exSearch() creates the window on first use, so this call can create it; it always fits to
    // CurrentSection.
    if (ListWiring* wiring = ListWiringOf(w))
        wiring->exSearch().FitHeight(CurrentSection);
}

void LoadDictionaries(TFrmMain& w)
{
    // With no hook installed, nothing is loaded.
    if (const auto& hook = MainHooks().loadDictionaries)
        hook(w);
}

} // namespace kt::lists
