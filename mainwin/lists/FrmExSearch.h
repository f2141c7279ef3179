#pragma once
// The extended search window: every filterable column of the current
// section at once, one row per column (its caption and an edit or a
// drop-down), filled with the section's criteria. "Find" stores the rows as
// the criteria and applies them, "Clear" empties the rows, "Close" leaves
// without change. The rows are made each time the window opens and removed
// when it closes; the criteria are those of the in-grid filter editors.

#include "mainwin/lists/QuickSearch.h"
#include "sections/SectionState.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kt {

class Database;

class TFrmExSearch : public QDialog {
    Q_OBJECT
public:
    TFrmExSearch(SectionStates& states, Database& db, LoadSectionFn loadSection, QWidget* parent = nullptr);

    // Outer height 25 x (captions of the section) + 110.
    void FitHeight(int section);
    // Builds the rows of the section and shows the window modally (through
    // the modal runner). No answer, and nothing touched, while the window's
    // run is under way.
    std::optional<int> ShowExSearch(int section);
    // Makes and fills the rows of the section (ShowExSearch does it).
    void buildRows(int section);
    void removeRows();

    QLineEdit* rowEdit(const QString& column) const;
    QComboBox* rowCombo(const QString& column) const;

    QWidget* spSkinPanel1 = nullptr;
    QPushButton* spSkinButton1 = nullptr;   // Clear
    QPushButton* Src_btn = nullptr;         // Find
    QPushButton* spSkinButton2 = nullptr;   // Close

    void Src_btnClick();
    void spSkinButton1Click();
    void spSkinButton2Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    // Outer height with a frame of that height.
    void FitHeight(int section, int frame);

    SectionStates& m_states;
    Database& m_db;
    LoadSectionFn m_load;
    int m_section = -1;
};

} // namespace kt
