#include "app/tools/ScreenshotTour.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

namespace kt::shots {

ToolArguments ReadToolArguments(const QStringList& arguments)
{
    ToolArguments result;
    QStringList plain;
    for (const QString& a : arguments) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            result.help = true;
            return result;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            result.error = QStringLiteral("unknown option %1").arg(a);
            return result;
        }
        plain << a;
    }
    if (plain.size() > 2) {
        result.error = QStringLiteral("too many arguments");
        return result;
    }
    if (!plain.isEmpty())
        result.folder = plain[0];
    if (plain.size() > 1)
        result.database = plain[1];
    return result;
}

QString ToolUsage()
{
    return QStringLiteral(
        "Usage: KtScreenshots [FOLDER [DATABASE]]\n"
        "Runs the program offscreen on a copy of DATABASE (default: the demo database),\n"
        "opens every window and ad editor it has and saves a PNG picture of each\n"
        "into FOLDER (default: ./screenshots).\n"
        "  -h, --help  shows this text and writes nothing\n");
}

std::vector<QWidget*> WindowsOver(const QWidget* window)
{
    std::vector<QWidget*> over;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top != window && top->isVisible() && (type == Qt::Popup || type == Qt::ToolTip))
            over.push_back(top);
    }
    return over;
}

void OpenList(QComboBox* combo)
{
    // What a click on the box calls: the list highlights the chosen item and
    // scrolls to it; nothing else is moved, so the picture shows the list
    // as the user sees it.
    combo->showPopup();
}

namespace {

// The dialog's own command button with one of these captions (not one on a tab).
QPushButton* CommandButton(QDialog& d, const QStringList& captions)
{
    for (QPushButton* b : d.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (captions.contains(b->text()) && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

void PictureTabs(QDialog& d, const QString& name, const PictureTaker& picture)
{
    auto* tabs = d.findChild<QTabWidget*>();
    if (!tabs) {
        picture(&d, name);
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        picture(&d, name + QLatin1Char('-') + QString::number(i + 1) + QLatin1Char('-') + tabs->tabText(i));
    }
    tabs->setCurrentIndex(0);
}

// Every drop-down list of the dialog's tabs open in turn (the first one
// over the price hint, which it takes away), one picture each.
void PictureOpenLists(QDialog& d, const QString& name, const PictureTaker& picture)
{
    auto* tabs = d.findChild<QTabWidget*>();
    for (int t = 0; tabs && t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        for (QComboBox* combo : tabs->widget(t)->findChildren<QComboBox*>())
            if (combo->isVisible() && combo->count() > 1) {
                OpenList(combo);
                picture(&d, name + combo->objectName());
                combo->hidePopup();
            }
    }
    if (tabs)
        tabs->setCurrentIndex(0);
}

} // namespace

void TourDialog(QDialog& d, const QString& name, const PictureTaker& picture)
{
    // The field in focus when the form was shown: the tour puts the focus
    // into the price and the refused save into the first empty field, and
    // a form that is shown again (one form serves New and Edit) would
    // otherwise open there, with the price hint of its loaded price.
    const QPointer<QWidget> focused = d.focusWidget();
    PictureTabs(d, name, picture);
    if (!d.findChild<QTabWidget*>())
        return;
    // The price hint, shown while the price is entered. The form gets its
    // own price back afterwards (nothing is saved), so that the pictures
    // after this one show the ad's price, not the one typed for the hint.
    for (QLineEdit* price : d.findChildren<QLineEdit*>())
        if (price->objectName().startsWith(QLatin1String("fPRICE"), Qt::CaseInsensitive) && price->isVisible()) {
            const QString own = price->text();
            price->setFocus();
            price->setText(QStringLiteral("777000"));
            picture(&d, name + QStringLiteral("-price-hint"));
            price->setText(own);
            break;
        }
    PictureOpenLists(d, name + QStringLiteral("-open-"), picture);
    if (QPushButton* add = CommandButton(d, {QStringLiteral("Add")})) {
        add->click();   // an empty New form: the save is refused
        PictureTabs(d, name + QStringLiteral("-not-filled"), picture);
    }
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
    else if (QWidget* now = d.focusWidget())
        now->clearFocus();
}

void PictureColumnPages(QWidget& window, QTableView& grid, const QString& name, const PictureTaker& picture)
{
    if (!grid.isVisible())
        return;
    QScrollBar* across = grid.horizontalScrollBar();
    for (int page = 2; across->value() < across->maximum(); ++page) {
        across->setValue(across->value() + across->pageStep());
        picture(&window, name + QStringLiteral("-columns-") + QString::number(page));
    }
}

namespace {

// Whether the window is in the middle of filling its grid: the hourglass is
// up, or a window of its own stands over it (the viewer's progress window).
// The grid lets paint and timer events through while it loads, so a timer
// that catches windows can run halfway through the load: the rows would not
// come while the catcher waits (the load goes on only once it returns), or
// would come without being laid out in the picture.
bool StillFilling(const QDialog& d)
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (cursor && cursor->shape() == Qt::WaitCursor)
        return true;
    for (const QDialog* own : d.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (own->isVisible())
            return true;
    return false;
}

} // namespace

GridShot PictureGridWindow(QDialog& d, const QString& name, const PictureTaker& picture, int rowsWithinMs)
{
    if (StillFilling(d))
        return GridShot::Later;
    const auto rows = [&d] {
        const auto* g = d.findChild<QTableView*>();
        return g && g->model() && g->model()->rowCount() > 0;
    };
    QElapsedTimer clock;
    clock.start();
    while (!rows() && clock.elapsed() < rowsWithinMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!rows())
        return GridShot::NoRows;
    QTableView* grid = d.findChild<QTableView*>();
    picture(&d, name);
    PictureColumnPages(d, *grid, name, picture);
    return GridShot::Pictured;
}

} // namespace kt::shots
