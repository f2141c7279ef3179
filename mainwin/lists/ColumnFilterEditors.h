#pragma once
// The in-grid filter editors: a small editor opened right under a list
// header cell, an edit ("PP") for text columns or a drop-down ("PP1") for
// columns whose values come from a dictionary or a fixed list. Enter in the
// edit, or a pick in the drop-down, stores the column's criterion and
// re-applies every criterion of the section. At most one editor exists in
// the whole main window; opening another replaces it. "Clear" removes the
// quick search and every criterion of the current section.

#include "mainwin/lists/QuickSearch.h"
#include "sections/SectionState.h"

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTableView;

namespace kt {

class Database;

// The choices of a combo column, the "any" text first: the lookup table's
// column (decoded) in the order the database returns it, or the fixed
// list's texts (YesNoArray: its no text, then its yes text). A lookup that
// fails gives the "any" text alone.
QStringList FilterChoices(Database& db, int section, int column);
// Shows those choices in the combo box, through a model of its own that
// holds a dictionary's names once; a lookup table whose names the program
// holds whole already (MainWindowHooks::heldDictionary) is shown as held,
// not read again: in the order the editors' lists show it, or the file's
// order for a table no editor's list shows whole (the makes of every kind).
void SetFilterChoices(QComboBox* combo, Database& db, int section, int column);
// The criterion stored for a combo text: "" for the "any" text, the stored
// value for an NTCBArray or LikeArray text, else the text itself.
QString CriterionOfChoice(int section, int column, const QString& text);
// The combo text that shows a criterion (the reverse of CriterionOfChoice).
QString ChoiceOfCriterion(int section, int column, const QString& criterion);

class ColumnFilterEditors : public QObject {
    Q_OBJECT
public:
    using GridFn = std::function<QTableView*(int section)>;

    ColumnFilterEditors(SectionStates& states, Database& db, GridFn grid, LoadSectionFn loadSection,
                        QObject* parent = nullptr);
    ~ColumnFilterEditors() override;

    // Opens the editor of a filterable column under its header cell; a
    // column without a filter editor leaves everything as it is.
    void OpenFilterEditor(int section, int column);
    void CloseFilterEditor();
    bool isOpen() const { return m_open; }
    int filterSection() const { return m_section; }
    int filterColumn() const { return m_column; }
    QLineEdit* edit() const { return m_edit; }
    QComboBox* combo() const { return m_combo; }

    // A press or release somewhere in the program: closes the editor unless
    // it went to the editor itself or to its drop-down list.
    void closeOnClick(QObject* target);

    // The criteria are re-applied after an edit or a pick (ApplyFilterRow).
    void applyFilterRow(int section);
    // Empties the find box text given back through clearFindBox, the quick
    // search and every criterion of the section, and loads its list; an
    // open editor of the section then shows its column as unfiltered.
    void ClearSearch(int section, const std::function<void()>& clearFindBox = {});
    // An open editor of the section shows its column's criterion as stored
    // now (after the criteria were changed elsewhere: the extended search).
    void showCriterion(int section);

    // True while the open editor is an edit that should keep the focus.
    bool wantsFocus() const;

private:
    void showStoredCriterion();
    void editEntered();
    void comboPicked();

    SectionStates& m_states;
    Database& m_db;
    GridFn m_grid;
    LoadSectionFn m_load;
    QPointer<QLineEdit> m_edit;
    QPointer<QComboBox> m_combo;
    bool m_open = false;
    int m_section = -1;
    int m_column = -1;
};

} // namespace kt
