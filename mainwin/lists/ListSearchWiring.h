#pragma once
// Wires the lists' own controls to the list engine: the header clicks that
// sort and open the column filter editors, the column sizing rules, and on
// every page the find box (Enter), "Find", "Clear", "Extended search" and
// the view-mode box. It also fills the main window's hooks for the grids'
// events, the clicks that close a filter editor, the idle step that keeps
// the focus in an open filter edit, and the release of the editors at close
// (each chained after the hook another owner may have set).
//
// Made by the main window's first showing, once the list engine exists.

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

#include "core/Section.h"

namespace kt {

class ColumnFilterEditors;
class ListHeaderInput;
class TFrmExSearch;
class TFrmMain;

class ListWiring : public QObject {
    Q_OBJECT
public:
    explicit ListWiring(TFrmMain& window);
    ~ListWiring() override;

    // Sorts a section's list after a click on a column's header (shift:
    // Shift was held); a sort the list cannot be loaded with is not kept.
    bool SortByColumn(int section, int column, bool shift);
    // The text of the section's find box searched over its columns.
    void QuickSearch(int section);
    // "Clear": the find box, the quick search and every criterion of the current section.
    void ClearSearch();
    // "Extended search" of a section's page.
    void ShowExSearch(int section);
    // The view mode of a section: 0 all, 1 not sent.
    void SetStateFilter(int section, int mode);

    ColumnFilterEditors& editors() { return *m_editors; }
    TFrmExSearch& exSearch();
    ListHeaderInput& headerInput(int section) { return *m_inputs[static_cast<std::size_t>(section)]; }

    // The grid hook: true swallows the event.
    bool gridMessage(int section, QObject* target, QEvent* event);
    // A left-button press or release anywhere in the program.
    void closeFilterEditorOnClick(QObject* target);
    // The idle step: an open filter edit takes the focus back from its grid.
    void idle();
    // At close.
    void releaseFilterEditors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool load(int section);
    void connectPage(int section);

    TFrmMain& w;
    std::unique_ptr<ColumnFilterEditors> m_editors;
    QPointer<TFrmExSearch> m_exSearch;
    std::array<ListHeaderInput*, kSectionCount> m_inputs{};
};

// Makes the wiring of the window (once) and fills the hooks.
ListWiring* AttachListWiring(TFrmMain& window);
// The wiring of a window; null before its first showing.
ListWiring* ListWiringOf(TFrmMain& window);

} // namespace kt
