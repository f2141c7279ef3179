#pragma once
// The section groups of the main window: the six group buttons, the
// sub-section combo beside the group's caption, and the switch that makes
// the chosen section current (CurrentSection, CurrentGroup, PreviousGroup
// are written here and nowhere else). The constructors section shows
// "Move data" in place of the four ad commands.

#include <QObject>

namespace kt {

class TFrmMain;

class TSectionGroups : public QObject {
    Q_OBJECT
public:
    // Connects the group buttons and the sub-section combo of the window.
    explicit TSectionGroups(TFrmMain& window);

    // Makes the section chosen by the group buttons and the sub-section
    // combo current, and shows its list and commands.
    void SwitchSection();
    // The group's caption (with "/" when it has sub-sections) and the combo
    // placed right after it.
    void LayoutSectionCaption();

    // Handlers.
    void GroupButtonClick(int group);
    // The user chose sub-section `index` in the combo.
    void MainBoxCloseUp(int index);

    // The group button of a page (-1: the page has none).
    static int GroupOfPage(int section);

protected:
    // The combo takes no keys: it is changed with the mouse only.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The section of the group's own list when there is no section model yet.
    static int FallbackSection(int group);

    TFrmMain& w;
    // The watched box as a plain object: events reach the filter while the
    // main window is being destroyed, when nothing of it may be read.
    const QObject* m_mainBox = nullptr;
};

} // namespace kt
