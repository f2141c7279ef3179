#include "core/widgets/BringForward.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kt {
namespace {

// How many owners stand below the window (the window it is transient for,
// that one's, ...): a modal window is raised after the windows it blocks.
int OwnerDepth(const QWidget* w)
{
    int depth = 0;
    for (const QWindow* h = w->windowHandle(); h && (h = h->transientParent()) && depth < 64;)
        ++depth;
    return depth;
}

} // namespace

void BringForward(QWidget& window, bool activate)
{
    window.raise();
    std::vector<QWidget*> modals;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && w->isModal())
            modals.push_back(w);
    std::stable_sort(modals.begin(), modals.end(),
                     [](const QWidget* a, const QWidget* b) { return OwnerDepth(a) < OwnerDepth(b); });
    QWidget* top = QApplication::activeModalWidget();
    for (QWidget* w : modals)
        if (w != top)
            w->raise();
    if (top && top != &window && top->isVisible())
        top->raise();
    if (activate)
        (top && top->isVisible() ? top : &window)->activateWindow();
}

} // namespace kt
