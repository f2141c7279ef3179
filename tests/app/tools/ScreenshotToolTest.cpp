// KtScreenshots: its command line, started as a real process in a folder of
// its own; the opening of a list as the program opens it; and the tour of
// the real editors of the running program, New then Edit, as the tool takes
// its pictures.

#include "app/tools/ScreenshotTour.h"
#include "core/Section.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorCombo.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace kt::test {
namespace {

// --- the command line --------------------------------------------------------------

struct CommandLineCase {
    QStringList arguments;
    int exitCode;
    const char* says;    // in its output (standard output for the usage asked for, else its errors)
};

TEST(ScreenshotTool, HelpAndUnknownOptionsPrintTheUsageAndWriteNothing)
{
    const CommandLineCase cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: KtScreenshots [FOLDER [DATABASE]]"},
        {{QStringLiteral("-h")}, 0, "Usage: KtScreenshots [FOLDER [DATABASE]]"},
        {{QStringLiteral("pictures"), QStringLiteral("--help")}, 0, "Usage: KtScreenshots"},
        {{QStringLiteral("--folder=x")}, 2, "unknown option --folder=x"},
        {{QStringLiteral("-x"), QStringLiteral("pictures")}, 2, "unknown option -x"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2, "too many arguments"},
    };
    for (const CommandLineCase& c : cases) {
        const QString what = c.arguments.join(QLatin1Char(' '));
        QTemporaryDir work;
        QProcess tool;
        tool.setWorkingDirectory(work.path());
        tool.start(QStringLiteral(KT_SCREENSHOTS_FILE), c.arguments);
        ASSERT_TRUE(tool.waitForStarted()) << what.toStdString();
        if (!tool.waitForFinished(120000)) {
            tool.kill();
            tool.waitForFinished();
            ADD_FAILURE() << what.toStdString() << ": still running";
            continue;
        }
        const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << what.toStdString();
        EXPECT_EQ(tool.exitCode(), c.exitCode) << what.toStdString();
        const QString& said = c.exitCode == 0 ? out : err;
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.says))) << what.toStdString() << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("Usage: KtScreenshots"))) << what.toStdString();
        EXPECT_TRUE(QDir(work.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << what.toStdString() << ": " << QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    }
}

// --- an open list ------------------------------------------------------------------------

// An open list's current row (-1 for none), its highlighted (selected)
// rows, and whether the current row is in view.
struct OpenState {
    int current = -1;
    QList<int> selected;
    bool inView = false;
};

OpenState StateOf(const QComboBox& combo)
{
    OpenState s;
    const QAbstractItemView* view = combo.view();
    s.current = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
        s.selected << i.row();
    if (view->currentIndex().isValid())
        s.inView = view->viewport()->rect().intersects(view->visualRect(view->currentIndex()));
    return s;
}

TEST(ScreenshotTool, AListOpensWithTheChosenItemHighlightedAndInView)
{
    for (const bool editors : {false, true}) {
        for (const int chosen : {-1, 0, 1, 5, 27}) {
            QWidget window;
            QComboBox* combo = editors ? new TEditorCombo(&window) : new QComboBox(&window);
            for (int i = 0; i < 30; ++i)
                combo->addItem(QStringLiteral("item %1").arg(i));
            combo->setCurrentIndex(chosen);
            window.show();
            shots::OpenList(combo);
            ASSERT_TRUE(combo->view()->isVisible());
            // The highlight is the selection; with nothing chosen nothing is highlighted.
            const OpenState s = StateOf(*combo);
            EXPECT_EQ(s.selected, chosen < 0 ? QList<int>() : QList<int>{chosen}) << editors << " " << chosen;
            if (chosen >= 0) {
                EXPECT_EQ(s.current, chosen) << editors << " " << chosen;
                EXPECT_TRUE(s.inView) << editors << " " << chosen;
            }
            combo->hidePopup();
        }
    }
}

// --- the editors' tours ------------------------------------------------------------------

// One picture as the tour takes it.
struct Picture {
    int pass = 0;            // 0 the New form, 1 the Edit form
    QString name;
    bool hint = false;       // a hint window over the form
    bool listOpen = false;
    OpenState open;          // of the open list
    int chosen = -1;         // the open list's chosen item
};

// Every section's editor toured by the tool's own steps as New, then as
// Edit on the demo's first ad: a form shows the hint only in its price
// picture (the New pass leaves none for the Edit pass), and every open list
// highlights the item chosen in it.
TEST(ScreenshotTool, EditorToursLeaveNoHintBehindAndOpenEachListOnItsChoice)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    std::vector<Picture> pictures;
    int pass = 0;
    const shots::PictureTaker take = [&](QWidget* window, const QString& name) {
        QCoreApplication::processEvents();
        Picture p;
        p.pass = pass;
        p.name = name;
        for (const QWidget* over : shots::WindowsOver(window))
            p.hint = p.hint || over->windowType() == Qt::ToolTip;
        for (const QComboBox* combo : window->findChildren<QComboBox*>())
            if (combo->view()->isVisible()) {
                p.listOpen = true;
                p.open = StateOf(*combo);
                p.chosen = combo->currentIndex();
            }
        pictures.push_back(p);
    };
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (!qobject_cast<TAdEditor*>(&d))
            return int(mrNo);
        d.show();
        shots::TourDialog(d, d.objectName(), take);
        d.reject();
        d.hide();
        return 0;
    };
    run.waitForLists = true;
    run.onReady = [&] {
        const MainWindowHooks& hooks = MainHooks();
        for (int s = 0; s < kSectionCount; ++s) {
            QTableView* grid = FrmMain->SectionGrid(s);
            if (!hooks.hasAdEditor || !hooks.hasAdEditor(s, false) || !grid || grid->model()->rowCount() == 0)
                continue;
            pass = 0;
            hooks.openAdEditor(*FrmMain, s, false);
            grid->setCurrentIndex(grid->model()->index(0, 1));
            pass = 1;
            hooks.openAdEditor(*FrmMain, s, true);
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    int editPictures = 0, openLists = 0, hints = 0;
    for (const Picture& p : pictures) {
        const std::string what = p.name.toStdString();
        editPictures += p.pass;
        if (p.name.endsWith(QLatin1String("-price-hint"))) {
            hints += p.hint;
            continue;
        }
        EXPECT_FALSE(p.hint) << (p.pass ? "Edit " : "New ") << what;
        if (p.name.contains(QLatin1String("-open-"))) {
            ++openLists;
            EXPECT_TRUE(p.listOpen) << what;
            EXPECT_EQ(p.open.selected, p.chosen < 0 ? QList<int>() : QList<int>{p.chosen}) << what;
            if (p.chosen >= 0) {
                EXPECT_EQ(p.open.current, p.chosen) << what;
                EXPECT_TRUE(p.open.inView) << what;
            }
        }
    }
    // The tours ran: Edit forms, lists and price hints were pictured.
    EXPECT_GT(editPictures, 100);
    EXPECT_GT(openLists, 100);
    EXPECT_GT(hints, 10);
}

} // namespace
} // namespace kt::test
