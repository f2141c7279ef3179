// KtScreenshots: its command line, started as a real process in a folder of
// its own; the opening of a list as the program opens it; and the tour of
// the real editors of the running program, New then Edit, as the tool takes
// its pictures.

#include "app/ProgramMain.h"
#include "app/tools/ScreenshotTour.h"
#include "core/db/Database.h"
#include "core/plugins/PlugHost.h"
#include "core/Section.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorCombo.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "tests/app/ProgramRun.h"
#include "tests/plugins/ProgramWithPlugIn.h"
#include "tests/support/TestSupport.h"
#include "treegrid/GridDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QAction>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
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

// On a database whose user has a password the tool cannot log in: it says
// that it stopped at the login and fails, whatever it pictured before.
TEST(ScreenshotTool, AUserWithAPasswordStopsTheToolAtTheLoginAsAFailure)
{
    QTemporaryDir work;
    const QString database = work.filePath(QStringLiteral("locked.kdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_PROGRAM_DEMO_DB), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    {
        Database db;
        db.open(database);
        db.exec(QStringLiteral("update users set pass = 'secret'"));
    }
    QProcess tool;
    tool.setWorkingDirectory(work.path());
    tool.start(QStringLiteral(KT_SCREENSHOTS_FILE), {work.filePath(QStringLiteral("pictures")), database});
    ASSERT_TRUE(tool.waitForStarted());
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        FAIL() << "still running";
    }
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(tool.exitCode(), 0);
    EXPECT_TRUE(err.contains(QLatin1String("stopped at the login"))) << err.toStdString();
}

// A folder that cannot be written: the tool says so and fails before it
// starts the program, and never that it wrote pictures there.
TEST(ScreenshotTool, AFolderThatCannotBeWrittenFailsTheRunAtOnce)
{
    QTemporaryDir work;
    QFile file(work.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = work.filePath(QStringLiteral("a-file/pictures"));
    QProcess tool;
    tool.setWorkingDirectory(work.path());
    tool.start(QStringLiteral(KT_SCREENSHOTS_FILE), {folder});
    ASSERT_TRUE(tool.waitForStarted());
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        FAIL() << "still running";
    }
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_FALSE(out.contains(QLatin1String("pictures in"))) << out.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("cannot write into the folder ") + folder)) << err.toStdString();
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
    int section = -1;
    QString form;            // the dialog's name
    QString price;           // the text of its price field
};

// Every section's editor toured by the tool's own steps as New, then as
// Edit on the demo's first ad: a form shows the hint only in its price
// picture (the New pass leaves none for the Edit pass), every open list
// highlights the item chosen in it, and every picture but the price hint's
// shows the form's own price, not the one typed for the hint.
TEST(ScreenshotTool, EditorToursLeaveNoHintBehindAndOpenEachListOnItsChoice)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    std::vector<Picture> pictures;
    int pass = 0;
    int section = -1;
    const shots::PictureTaker take = [&](QWidget* window, const QString& name) {
        QCoreApplication::processEvents();
        Picture p;
        p.pass = pass;
        p.name = name;
        p.section = section;
        p.form = window->objectName();
        for (const QLineEdit* field : window->findChildren<QLineEdit*>())
            if (field->objectName().startsWith(QLatin1String("fPRICE"), Qt::CaseInsensitive))
                p.price = field->text();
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
            section = s;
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

    int editPictures = 0, openLists = 0, hints = 0, editPrices = 0;
    std::map<std::tuple<int, int, QString>, QString> ownPrice;   // a form's price in its first picture
    for (const Picture& p : pictures) {
        const std::string what = p.name.toStdString();
        editPictures += p.pass;
        const QString& own = ownPrice.try_emplace({p.pass, p.section, p.form}, p.price).first->second;
        if (p.name.endsWith(QLatin1String("-price-hint"))) {
            hints += p.hint;
            EXPECT_EQ(p.price, QStringLiteral("777000")) << what;
            continue;
        }
        EXPECT_EQ(p.price, own) << (p.pass ? "Edit " : "New ") << what;
        editPrices += p.pass && !p.price.isEmpty();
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
    EXPECT_GT(editPrices, 10);   // Edit forms with a price of their own
}

#ifdef KT_HISTORY_FILE
// --- the History viewer ------------------------------------------------------------

// The History viewer on the program's current ad, caught by a timer that
// fires at every chance, as the tool's catcher may (the viewer's grid lets
// timer events through while it loads): it is pictured once filled, its
// first picture with the current ad's row painted in the current row's
// colour, then the rest of its columns. The viewer lists every ad of the
// section, each with its versions: the current ad, which has none (nothing
// changed it since the demo was made), is pictured all the same.
TEST(ScreenshotTool, TheHistoryViewerIsPicturedWithItsRows)
{
    ProgramWithPlugIn program(QStringLiteral(KT_HISTORY_FILE), QStringLiteral("History.ktp"));
    ASSERT_TRUE(program.copied);
    const PlugHostHooks savedPlugHooks = PlugHooks();
    ConnectPlugHost();
    MessageRecorder messages(mrNo);

    struct Shot {
        QString name;
        int rows = 0;
        bool currentRowPainted = false;
    };
    std::vector<Shot> shots;
    std::vector<shots::GridShot> results;
    int currentVersions = -1;
    const shots::PictureTaker take = [&](QWidget* window, const QString& name) {
        QCoreApplication::processEvents();
        Shot shot;
        shot.name = name;
        if (auto* grid = window->findChild<QTableView*>()) {
            shot.rows = grid->model()->rowCount();
            const QImage image = grid->viewport()->grab().toImage();
            for (int y = 0; y < image.height() && !shot.currentRowPainted; y += 2)
                shot.currentRowPainted = image.pixel(image.width() / 2, y) == kCurrentRowColor;
        }
        shots.push_back(shot);
    };
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        QTimer catcher;
        QObject::connect(&catcher, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || (!results.empty() && results.back() != shots::GridShot::Later))
                return;
            results.push_back(shots::PictureGridWindow(*d, QStringLiteral("History"), take, 3000));
            if (results.back() != shots::GridShot::Later)
                d->reject();
        });
        catcher.start(0);
        currentVersions = SecondConnection(program.folder.dbPath())
                              .count(QStringLiteral("select id from autobase_res where par_id = %1")
                                         .arg(AdStore::Program().currentAdId(CurrentSection)));
        FrmMain->N6->trigger();
        catcher.stop();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    PlugHooks() = savedPlugHooks;
    program.Restore();

    ASSERT_TRUE(result.ready);
    EXPECT_EQ(currentVersions, 0);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), shots::GridShot::Pictured);
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots[0].name, QStringLiteral("History"));
    EXPECT_GT(shots[0].rows, 0);
    EXPECT_TRUE(shots[0].currentRowPainted);
    EXPECT_GT(shots.size(), 1u);   // the columns past the first page
}
#endif

} // namespace
} // namespace kt::test
