/*
 * Gives every section grid one shared context menu, which is cleared and rebuilt on each request.
 * The items come from the section's popup groups, chosen by the column of the grid's current cell.
 * The menu opens only if it got items. A CopyAdCode item puts the section letter and the row's
 * column-0 text on the clipboard.
 */
#include "mainwin/lists/ListPopup.h"

#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTableView>

namespace kt {

TListPopup::TListPopup(TFrmMain& window)
    : QObject(&window)
    , w(window)
{
    setObjectName(QStringLiteral("ListPopup"));
    PopupMenu = new QMenu(&w);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (int s = 0; s < kSectionCount; ++s) {
        QTableView* grid = w.SectionGrid(s);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda captures the section index, so the handler knows which grid asked.
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, s](const QPoint& pos) { PopupMenuPopup(s, pos); });
    }
}

void TListPopup::PopupMenuPopup(int section, const QPoint& pos)
{
    QTableView* grid = w.SectionGrid(section);
    // Requests from grids of sections not on screen are ignored.
    if (section != CurrentSection || !grid)
        return;
    BuildGridPopup(grid, pos);
    // A popup without items stays closed.
    if (!PopupMenu->actions().isEmpty())
        PopupMenu->popup(grid->viewport()->mapToGlobal(pos));
}

void TListPopup::BuildGridPopup(QTableView* grid, const QPoint& pos)
{
    PopupMenu->clear();
    const QModelIndex under = grid->indexAt(pos);
    const auto& groups = PopupGroups(CurrentSection);
    // The current cell's column is used, not the column under pos.
    const int column = grid->currentIndex().column();
    // Only a data row in a column that has a group of its own (the right
    // button acts as the left one, so the current cell is the clicked one).
    if (groups.empty() || !under.isValid() || column < 0 || column + 1 >= static_cast<int>(groups.size()))
        return;
    // Group 0 is shared, and column c's group sits at c+1: column 0 uses groups[1], which the
    // guard above keeps within size.
    const Rup& group = groups[static_cast<size_t>(column + 1)];
    const auto add = [this](const Rup& g) {
        for (const Rup_item& item : g.Items) {
            QAction* action = PopupMenu->addAction(ToQString(item.Caption));
            if (item.OnClick == PopupAction::CopyAdCode)
                connect(action, &QAction::triggered, this, &TListPopup::CopyAdCode);
        }
    };
    // "all" adds the shared group's items first and "self" only the column's own; any other name
    // leaves the menu empty, so it does not open.
    if (group.Name == "all")
        add(groups[0]);
    if (group.Name == "all" || group.Name == "self")
        add(group);
}

void TListPopup::CopyAdCode()
{
    const QTableView* grid = w.SectionGrid(CurrentSection);
    if (!grid || !grid->model())
        return;
    const int row = grid->currentIndex().row();
    if (row < 0)
        return;
    // The ad number is the display text of column 0 in the current row.
    const QString number = grid->model()->index(row, 0).data(Qt::DisplayRole).toString();
    // For example, letter 'A' and number "12345" give "A12345".
    QGuiApplication::clipboard()->setText(QChar::fromLatin1(SectionLetters[CurrentSection]) + number);
}

} // namespace kt
