#pragma once
// The lists' popup menu: built anew for the clicked cell each time it
// opens. A right click on the site-number column of an ad offers "Copy to
// clipboard", which puts the section's letter and the ad's site number on
// the clipboard ("A" followed by the number in the cars list); anywhere
// else the popup has no item and does not open.

#include <QObject>

class QMenu;
class QPoint;
class QTableView;

namespace kt {

class TFrmMain;

class TListPopup : public QObject {
    Q_OBJECT
public:
    // Gives every list grid of the window the popup menu.
    explicit TListPopup(TFrmMain& window);

    QMenu* PopupMenu = nullptr;

    // Rebuilds the popup's items for the cell of the current section's grid
    // at `pos` (grid viewport coordinates).
    void BuildGridPopup(QTableView* grid, const QPoint& pos);
    // "Copy to clipboard".
    void CopyAdCode();

private:
    void PopupMenuPopup(int section, const QPoint& pos);

    TFrmMain& w;
};

} // namespace kt
