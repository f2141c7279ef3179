#pragma once
// The steps of KtScreenshots that its tests run too: the reading of its
// command line, the small windows a picture shows over a window, the opening
// of a choice list, and the tour of one dialog (tab by tab, the price hint,
// every list open, a New form after a refused save). Pictures are taken by
// a function the caller gives, so that a test can look at each moment
// instead of writing files.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QDialog;
class QTableView;
class QWidget;

namespace kt::shots {

// What the command line asks for ("KtScreenshots [FOLDER [DATABASE]]").
struct ToolArguments {
    bool help = false;     // --help or -h: the usage, nothing else
    QString error;         // not empty: an unknown option or too many arguments
    QString folder = QStringLiteral("screenshots");
    QString database;      // empty: the demo database
};
// `arguments` without the program's name.
ToolArguments ReadToolArguments(const QStringList& arguments);
QString ToolUsage();

// The windows shown over `window` that belong in its picture: an open
// drop-down list, a hint.
std::vector<QWidget*> WindowsOver(const QWidget* window);

// Opens the list as a click on it does: the chosen item highlighted (none
// when nothing is chosen) and in view.
void OpenList(QComboBox* combo);

// Takes one picture of `window` named `name`.
using PictureTaker = std::function<void(QWidget* window, const QString& name)>;

// Every picture of one dialog that the program shows through its modal
// runner: each tab; an ad editor also with the price hint, with each of its
// lists open, and a New form again after the refused save of its empty
// fields. The price typed for the hint is taken back after its picture, so
// that the other pictures show the form's own price. The dialog is left as
// it was shown (the same tab and field in focus, no hint), so that its next
// showing starts afresh. The dialog is
// neither shown nor closed here.
void TourDialog(QDialog& dialog, const QString& name, const PictureTaker& picture);

// A grid wider than its window: the rest of its columns, a page at a time
// ("<name>-columns-2", ...). The first page is pictured by the caller.
void PictureColumnPages(QWidget& window, QTableView& grid, const QString& name, const PictureTaker& picture);

// A window that fills a grid of its own once it shows (the History viewer),
// caught by a timer while the window's own loop runs: pictured with its
// rows, then the rest of its columns. Not while it is still filling the grid
// (the hourglass is up, or its progress window is shown): the grid lets
// timer events through while it loads, and a picture taken then would wait
// for rows that come only after it. What came of it:
enum class GridShot {
    Later,      // the window is still filling its grid: catch it at a later tick
    Pictured,
    NoRows,     // no row came within rowsWithinMs: nothing pictured
};
GridShot PictureGridWindow(QDialog& window, const QString& name, const PictureTaker& picture, int rowsWithinMs = 5000);

} // namespace kt::shots
