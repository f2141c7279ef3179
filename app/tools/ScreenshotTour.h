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
// fields. The dialog is left as it was shown (the same tab and field in
// focus, no hint), so that its next showing starts afresh. The dialog is
// neither shown nor closed here.
void TourDialog(QDialog& dialog, const QString& name, const PictureTaker& picture);

} // namespace kt::shots
