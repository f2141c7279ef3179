// Every command acts on the ad the user chose, whatever the lists do
// meanwhile: the whole program, in this process, on a copy of the demo
// database with more car ads. The cars list is sorted by year and its last
// ad chosen; "Move data" in the constructors section reloads every list, the
// cars in the background; back in the cars list (still loading) "Delete",
// "Sold" or "Edit current ad" is given, or the change-history window asks
// for a version of the ad to be restored, and the cars' load lands while
// the confirmation, the editor or the history window is open, with three
// older cars listed before the chosen one. The chosen ad is written, no
// other ad changes (read through a second connection), and the list shows
// the right row current.
//
// And the list shows the ad a reload keeps: its row in view, marked by the
// band, whether the reload brings thousands more rows or far fewer, and
// whether a column filter editor is open.

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "editors/forms/FrmAuto.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "mainwin/lists/ListCellDelegate.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListScrollBars.h"
#include "mainwin/lists/ListSearchWiring.h"
#include "platform/UserMessage.h"
#include "plugin_api/kt_plugin.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace kt::test {
namespace {

constexpr int kCarsGroup = 0;
constexpr int kVolumeColumn = 6;   // "Displacement"
constexpr int kYearColumn = 8;

// Copies of the demo's first car (complete, never sent), one per year, of
// the running program's ID, written through a connection of their own.
void AddCars(const QString& dbPath, std::initializer_list<int> years)
{
    Database db;
    db.open(dbPath);
    QStringList columns = SecondConnection(dbPath).columns(QStringLiteral("autobase"));
    columns.removeAll(QStringLiteral("id"));
    const QString list = columns.join(QLatin1Char(','));
    for (int year : years) {
        db.exec(QStringLiteral("insert into autobase (%1) select %1 from autobase where id = 1").arg(list));
        db.exec(QStringLiteral("update autobase set ayear = ?, id_user = ? where id = ?"),
                {year, GetProgramId(), db.lastInsertRowId()});
    }
    db.close();
}

// `count` copies of the demo's first car of one year, of the running
// program's ID, written through a connection of their own in one statement.
void AddManyCars(const QString& dbPath, int year, int count)
{
    Database db;
    db.open(dbPath);
    QStringList columns = SecondConnection(dbPath).columns(QStringLiteral("autobase"));
    columns.removeAll(QStringLiteral("id"));
    const QString list = columns.join(QLatin1Char(','));
    const QString last = db.scalar(QStringLiteral("select max(id) from autobase"));
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                           "insert into autobase (%1) select %1 from autobase, n where autobase.id = 1")
                .arg(list),
            {count});
    db.exec(QStringLiteral("update autobase set ayear = ?, id_user = ? where id > ?"), {year, GetProgramId(), last});
    db.close();
}

// A version of the ad in its history table, with another year; its id.
QString AddVersion(const QString& dbPath, const QString& adId, int year)
{
    Database db;
    db.open(dbPath);
    QStringList columns = SecondConnection(dbPath).columns(QStringLiteral("autobase"));
    columns.removeAll(QStringLiteral("id"));
    const QString list = columns.join(QLatin1Char(','));
    db.exec(QStringLiteral("insert into autobase_res (%1, par_id, pr) select %1, id, 'edit' from autobase where id = ?")
                .arg(list),
            {adId});
    const QString version = QString::number(db.lastInsertRowId());
    db.exec(QStringLiteral("update autobase_res set ayear = ? where id = ?"), {year, version});
    db.close();
    return version;
}

QString CurrentCarId()
{
    const QTableView* grid = FrmMain->SectionGrid(Auto);
    return FrmMain->States[Auto].rows.cell(grid->currentIndex().row(), IdCols[Auto]);
}

// Gives the constructors to the program's user (so that "Move data" moves
// them), then shows the cars sorted by year with the last one current: the
// ad the commands are to act on.
QString ChooseLastCar(const QString& dbPath)
{
    {
        Database db;
        db.open(dbPath);
        db.exec(QStringLiteral("update constrbase set id_user = ?"), {GetProgramId()});
    }
    ShowSection(kCarsGroup, Auto);
    FrmMain->findChild<ListWiring*>()->SortByColumn(Auto, kYearColumn, false);
    QTableView* grid = FrmMain->SectionGrid(Auto);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    return CurrentCarId();
}

// What the cars' list shows the user: the ad the commands act on, whether
// its row lies wholly in the grid's visible area (by the view's own
// geometry and by the grid's top row and page), whether the page shows as
// many rows as fit, and the ads of the rows painted with the current-row
// band (read from the grabbed grid).
struct CarsSight {
    QString commandAd;
    bool inView = false;
    bool inPage = false;
    bool pageFull = false;
    QStringList bandAds;
};

CarsSight LookAtCars()
{
    QCoreApplication::processEvents();   // what the user sees once the events are handled
    auto* grid = qobject_cast<ListGrid*>(FrmMain->SectionGrid(Auto));
    CarsSight sight;
    if (!grid)
        return sight;
    const SectionRows& rows = FrmMain->States[Auto].rows;
    const qint64 adId = AdStore::Program().currentAdId(Auto);
    sight.commandAd = adId >= 0 ? QString::number(adId) : QString();
    const QModelIndex current = grid->currentIndex();
    if (current.isValid()) {
        sight.inView = grid->viewport()->rect().contains(grid->visualRect(current));
        sight.inPage = current.row() >= grid->topRow() && current.row() < grid->topRow() + grid->visibleRowCount();
        sight.pageFull = grid->visibleRowCount()
                         == std::min(grid->dataRowCount(), grid->viewport()->height() / grid->rowHeight(0));
    }
    grid->viewport()->repaint();
    const QImage image = grid->viewport()->grab().toImage();
    const int first = grid->rowAt(0);
    int last = grid->rowAt(grid->viewport()->height() - 1);
    if (last < 0)
        last = grid->model()->rowCount() - 1;
    for (int r = first; r >= 0 && r <= last; ++r) {
        // The first cell on screen: a band row's is mostly one of the two band shades.
        const QRect cell = grid->visualRect(grid->model()->index(r, grid->leftColumn())).intersected(image.rect());
        int band = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
                band += pixel == kBandColor || pixel == kSoldBandColor;
            }
        if (band * 2 > cell.width() * cell.height())
            sight.bandAds << rows.cell(r, IdCols[Auto]);
    }
    return sight;
}

// How the command is given and what stays open while the load lands.
enum class Kind { Confirmed, Editor, Restore };

struct Command {
    const char* name;
    std::function<QPushButton*()> button;   // none for the restore
    Kind kind;
    const char* written;    // the chosen ad's column after the command
    const char* expected;
    int listColumn;         // the list column showing it; -1: the ad leaves the list
    const char* history;    // its history row's action
};

TEST(ChosenAd, CommandsWriteTheChosenAdWhileABackgroundLoadLands)
{
    const Command commands[] = {
        {"delete", [] { return FrmMain->DeleteNoticeBtn; }, Kind::Confirmed, "local_param", "del", -1, "delete"},
        {"sold", [] { return FrmMain->SeldNoticeBtn; }, Kind::Confirmed, "saled", "1", SaledCols[Auto], "saled"},
        {"edit", [] { return FrmMain->EditNoticeBtn; }, Kind::Editor, "volume", "2500", kVolumeColumn, "edit"},
        {"restore", {}, Kind::Restore, "ayear", "1980", kYearColumn, "update"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        MessageRecorder messages(mrNo);

        QString chosen, named, currentAfterLoad, currentAtEnd;
        bool stillLoading = false;
        bool landed = false;
        std::vector<QStringList> othersBefore;
        QString historyBefore;
        std::vector<QStringList> listAtEnd;
        ProgramRun run;
        run.modal = [&](QDialog& d) {
            if (qobject_cast<TAdEditor*>(&d)) {
                d.show();
                return 0;
            }
            if (!qobject_cast<TFrmMes*>(&d))
                return int(mrNo);
            // The cars' background load lands behind the confirmation.
            named = ConfirmAdNumber;
            landed = FrmMain->Lists->WaitForLists();
            currentAfterLoad = CurrentCarId();
            return int(TFrmMes::Yes);
        };
        run.waitForLists = true;
        run.onReady = [&] {
            // The cars to choose from, and the constructor that "Move data" moves.
            AddCars(folder.dbPath(), {2020, 2021, 2022, 2023});
            chosen = ChooseLastCar(folder.dbPath());

            // Older cars arrive (the next load lists them first), and "Move
            // data" reloads every list: the constructors on screen, the
            // cars in the background.
            AddCars(folder.dbPath(), {1990, 1991, 1992});
            ShowSection(kCarsGroup, Constr);
            messages.setAnswer(mrYes);
            FrmMain->TransferDataBtn->click();
            messages.setAnswer(mrNo);
            ShowSection(kCarsGroup, Auto);
            stillLoading = FrmMain->Lists->backgroundLoads() > 0;
            const QString version =
                command.kind == Kind::Restore ? AddVersion(folder.dbPath(), chosen, 1980) : QString();
            const SecondConnection before(folder.dbPath());
            othersBefore = before.rows(QStringLiteral("select * from autobase where id <> %1 order by id").arg(chosen));
            historyBefore = before.scalar(QStringLiteral("select ifnull(max(id), 0) from autobase_res"));

            if (command.kind == Kind::Restore) {
                // The history window was opened on the chosen ad; the cars'
                // load lands before it asks for the version.
                landed = FrmMain->Lists->WaitForLists();
                currentAfterLoad = CurrentCarId();
                SendUserMessage(FrmMain, version.toULongLong(), KT_CODE_RESTORE_VERSION);
            } else {
                command.button()->click();
            }
            if (TFrmEditAuto* edit = FrmEditAuto; command.kind == Kind::Editor && edit && edit->isVisible()) {
                // The cars' background load lands while the editor is open.
                landed = FrmMain->Lists->WaitForLists();
                currentAfterLoad = CurrentCarId();
                QLineEdit* volume = edit->Edit(QStringLiteral("fVOLUME"));
                volume->selectAll();
                QTest::keyClicks(volume, QStringLiteral("2500"));
                QTest::keyClick(volume, Qt::Key_Return);
            }
            currentAtEnd = CurrentCarId();
            for (int r = 0; r < FrmMain->States[Auto].rows.count(); ++r)
                listAtEnd.push_back(FrmMain->States[Auto].rows.row(r));
            FrmMain->close();
        };
        const ProgramRunResult result = RunProgram(run);
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_TRUE(result.ready);
        ASSERT_TRUE(stillLoading);   // the cars were still loading when the command was given
        EXPECT_TRUE(landed);
        EXPECT_TRUE(messages.texts().filter(QStringLiteral("not updated")).isEmpty())
            << messages.texts().join('\n').toStdString();
        if (command.kind == Kind::Confirmed) {
            EXPECT_EQ(named, chosen);
        }
        EXPECT_EQ(currentAfterLoad, chosen);

        SecondConnection db(folder.dbPath());
        EXPECT_EQ(db.scalar(QStringLiteral("select %1 from autobase where id = %2").arg(command.written, chosen)),
                  QString::fromLatin1(command.expected));
        EXPECT_EQ(db.rows(QStringLiteral("select * from autobase where id <> %1 order by id").arg(chosen)), othersBefore);
        EXPECT_EQ(db.rows(QStringLiteral("select par_id, pr from autobase_res where id > %1").arg(historyBefore)),
                  (std::vector<QStringList>{{chosen, QString::fromLatin1(command.history)}}));

        // The list: the chosen ad's row shows what was written and is
        // current (after a delete the ad is gone and the last row current,
        // as the chosen ad was last); every other row shows its own ad.
        ASSERT_FALSE(listAtEnd.empty());
        const int chosenRow = [&] {
            for (size_t r = 0; r < listAtEnd.size(); ++r)
                if (listAtEnd[r][IdCols[Auto]] == chosen)
                    return int(r);
            return -1;
        }();
        if (command.listColumn < 0) {
            EXPECT_EQ(chosenRow, -1);
            EXPECT_EQ(currentAtEnd, listAtEnd.back()[IdCols[Auto]]);
        } else {
            EXPECT_EQ(currentAtEnd, chosen);
            ASSERT_GE(chosenRow, 0);
            EXPECT_EQ(listAtEnd[size_t(chosenRow)][command.listColumn], QString::fromLatin1(command.expected));
        }
        for (const QStringList& row : listAtEnd)
            EXPECT_EQ(row[SaledCols[Auto]],
                      db.scalar(QStringLiteral("select saled from autobase where id = %1").arg(row[IdCols[Auto]])));
    }
}

// A reload that keeps the current ad shows it: the cars sorted by year, the
// last car chosen, and thousands of older cars written (or, with the chosen
// car far down the list, deleted) meanwhile through a second connection, so
// that the chosen car's row moves far out of the page it was on; "Move
// data" reloads every list with the cars in the background. Wherever that
// load lands (on screen, behind an open column filter editor, or behind
// another list) and after a filter entered afterwards, the ad the commands
// act on is the chosen one, its row is in view, and the band marks that row
// and no other.
TEST(ChosenAd, AReloadShowsTheKeptAdAndTheBandMarksIt)
{
    enum class Lands { OnScreen, EditorOpen, EditorThenEnter, BehindAnotherList };
    const struct {
        const char* name;
        Lands lands;
        bool grows;   // older cars written, else deleted
    } cases[] = {
        {"on screen", Lands::OnScreen, true},
        {"filter editor open", Lands::EditorOpen, true},
        {"filter entered afterwards", Lands::EditorThenEnter, true},
        {"behind another list", Lands::BehindAnotherList, true},
        {"on screen, far fewer rows", Lands::OnScreen, false},
    };
    constexpr int kOlderCars = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        MessageRecorder messages(mrNo);

        QString chosen;
        bool stillLoading = false;
        bool landed = false;
        bool editorOpen = false;
        int rowsBefore = 0;
        int rowsAfter = 0;
        CarsSight sight;
        ProgramRun run;
        run.waitForLists = true;
        run.onReady = [&] {
            AddCars(folder.dbPath(), {2020, 2021, 2022, 2023});
            if (!c.grows)
                AddManyCars(folder.dbPath(), 1990, kOlderCars);
            chosen = ChooseLastCar(folder.dbPath());
            rowsBefore = FrmMain->States[Auto].rows.count();

            if (c.grows) {
                AddManyCars(folder.dbPath(), 1990, kOlderCars);
            } else {
                Database db;
                db.open(folder.dbPath());
                db.exec(QStringLiteral("delete from autobase where ayear = ?"), {1990});
            }
            ShowSection(kCarsGroup, Constr);
            messages.setAnswer(mrYes);
            FrmMain->TransferDataBtn->click();
            messages.setAnswer(mrNo);
            if (c.lands != Lands::BehindAnotherList)
                ShowSection(kCarsGroup, Auto);
            stillLoading = FrmMain->Lists->backgroundLoads() > 0;
            if (c.lands == Lands::EditorOpen || c.lands == Lands::EditorThenEnter) {
                // The year column's filter button, clicked as the user does.
                QHeaderView* header = FrmMain->SectionGrid(Auto)->horizontalHeader();
                const int right = header->sectionViewportPosition(kYearColumn) + header->sectionSize(kYearColumn);
                const QPoint at(right - 10, header->height() / 2);
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            }
            landed = FrmMain->Lists->WaitForLists();
            if (c.lands == Lands::BehindAnotherList)
                ShowSection(kCarsGroup, Auto);
            ColumnFilterEditors& editors = FrmMain->findChild<ListWiring*>()->editors();
            editorOpen = editors.isOpen();
            if (c.lands == Lands::EditorThenEnter && editors.edit()) {
                QTest::keyClicks(editors.edit(), QString::number(2023));
                QTest::keyClick(editors.edit(), Qt::Key_Return);
            }
            rowsAfter = FrmMain->States[Auto].rows.count();
            sight = LookAtCars();
            FrmMain->close();
        };
        const ProgramRunResult result = RunProgram(run);
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_TRUE(result.ready);
        ASSERT_TRUE(stillLoading);
        EXPECT_TRUE(landed);
        EXPECT_EQ(editorOpen, c.lands == Lands::EditorOpen || c.lands == Lands::EditorThenEnter);
        if (c.lands != Lands::EditorThenEnter) {
            EXPECT_GT(std::abs(rowsAfter - rowsBefore), kOlderCars - 10);
        }
        EXPECT_EQ(sight.commandAd, chosen);
        EXPECT_TRUE(sight.inView);
        EXPECT_TRUE(sight.inPage);
        EXPECT_TRUE(sight.pageFull);
        EXPECT_EQ(sight.bandAds, QStringList{chosen});
    }
}

} // namespace
} // namespace kt::test
