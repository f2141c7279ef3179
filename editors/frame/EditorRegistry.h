#pragma once
// The editors the main window opens: every ad editor registers itself when it
// is made (at start-up) and leaves when it is destroyed. The main window's
// commands "Create new ad" and "Edit current ad" go through here, and its
// first activation fills every editor's choice lists with LoadDictionaries.

#include <functional>

class QWidget;

namespace kt {

class TAdEditor;

void RegisterEditor(TAdEditor* editor);
void UnregisterEditor(TAdEditor* editor);

// The section's New form (edit false) or Edit form (edit true); null when
// that editor is not part of the program.
TAdEditor* FindEditor(int section, bool edit);
bool HasEditor(int section, bool edit);

// "Create new ad" (the command has checked the right "adv_add"): fills the
// New form's contact fields and town from the settings and shows it
// modally. False when there is no such editor, or when the form's run is
// still under way (a click queued behind its end: nothing is touched). The
// form's Add checks the right again before it writes anything.
bool OpenNewAdEditor(int section, QWidget* parent = nullptr);

// "Edit current ad": reads the section's current ad once, fills the Edit
// form from it and shows it modally. False when there is no such editor or
// no current ad, or when the form's run is still under way (the form is not
// shown, nor touched).
bool OpenEditAdEditor(int section, QWidget* parent = nullptr);

// Reads every dictionary once into the shared choice-list models (the
// towns are read when a list first shows them) and lets every editor select
// its defaults; the lists that follow another's choice are read as their
// editor is loaded or shown. A dictionary that cannot be read throws
// DbError (the start-up reports it); an empty cars make list is reported to
// the user and the work goes on.
void LoadDictionaries();

// True while LoadDictionaries puts the rows into the lists and lets the
// editors choose their defaults: no list that follows another's choice (a
// make's models, a category's types ...) is read then; an editor reads its
// own when it is next loaded or shown.
bool DictionariesLoading();

// Runs work as LoadDictionaries lets the editors choose their defaults
// (DictionariesLoading() true meanwhile): an editor that shows a
// dictionary read after the load chooses its defaults so.
void AsAfterALoad(const std::function<void()>& work);

} // namespace kt
