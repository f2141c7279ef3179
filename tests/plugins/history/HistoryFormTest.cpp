// The viewer window filled offscreen on a copy of the demo database from
// the program's own history grid configuration.
#include "core/db/DataModule.h"
#include "plugin_api/kt_plugin.h"
#include "plugins/history/HistoryForm.h"
#include "sections/SectionRegistry.h"
#include "tests/support/TestSupport.h"
#include "treegrid/GridTableModel.h"
#include "treegrid/GridView.h"
#include "treegrid/HistoryGrid.h"
#include "treegrid/TGridComplex.h"
#include "treegrid/TGridExt.h"

#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kt;
using namespace kt::history;
using namespace kt::test;

namespace {

class HistoryWindow : public ::testing::Test {
protected:
    void SetUp() override { db.open(folder.dbPath()); }

    // The window on section `section`, standing on ad `adId`.
    std::unique_ptr<TForm1> Open(int section, qint64 adId)
    {
        config = BuildHistoryGrid(section, db);
        HistoryRun run;
        run.Connection = db.handle();
        run.Config = config.get();
        run.VolumeId = db.scalar(QStringLiteral("select id from s_debris where value_ = ?"),
                                 {ToQString(SiteModes[section])}).toInt();
        run.CurrentAdId = adId;
        run.SendToMain = [this](std::uintptr_t w, std::intptr_t l) { sent.emplace_back(w, l); };
        auto form = std::make_unique<TForm1>(std::move(run), SkinData(), nullptr);
        EXPECT_TRUE(form->Start());
        return form;
    }

    TempProgramFolder folder{QStringLiteral(KT_PROGRAM_DEMO_DB)};
    Database db;
    std::unique_ptr<TGridExt> config;
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> sent;
};

TEST_F(HistoryWindow, AnAdWithVersionsOpensOnThemAndTheRuleFollowsTheRow)
{
    db.exec(QStringLiteral("insert into autobase_res (par_id, model, pr) values (2, 'Old', 'add'), (2, 'Older', 'edit'),"
                           " (2, 'R', 'update'), (2, 'S', 'saled'), (2, 'N', '')"));
    auto form = Open(Auto, 2);
    const TGridExt& grid = *form->Grid();
    // The section, then today's long date, which on this platform names the day: the day's name once.
    const QString title = form->windowTitle();
    const QLocale locale;
    EXPECT_EQ(title, QStringLiteral("История изменений раздела \"Cars / cars\" на ")
                         + locale.toString(QDate::currentDate(), QLocale::LongFormat));
    EXPECT_EQ(title.count(locale.dayName(QDate::currentDate().dayOfWeek(), QLocale::LongFormat)), 1)
        << title.toStdString();
    // The three ads, the second open on its five versions and current.
    ASSERT_EQ(grid.RowCount(), 1 + 3 + 5);
    EXPECT_EQ(grid.CurrentRow(), 2);
    EXPECT_EQ(grid.TreeMark(1), QStringLiteral("o"));
    EXPECT_EQ(grid.TreeMark(2), QStringLiteral("-"));
    EXPECT_EQ(grid.ColumnCount(), config->ColumnCount());
    EXPECT_EQ(grid.VisibleColumns, config->VisibleColumns);
    EXPECT_FALSE(form->RestoreBtn->isEnabled());
    const struct {
        int row;
        bool enabled;
    } rule[] = {{3, true}, {5, false}, {6, true}, {7, false}, {4, true}, {1, false}, {8, false}};
    for (const auto& c : rule) {
        form->GridCursorPosChange(c.row);
        EXPECT_EQ(form->RestoreBtn->isEnabled(), c.enabled) << c.row;
    }
    // On a version the restore is asked for by its id; on an ad's own row nothing.
    form->Grid()->SelectCell(1, 4);
    form->RestoreBtnClick();
    form->Grid()->SelectCell(1, 1);
    form->RestoreBtnClick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, KT_CODE_RESTORE_VERSION);
    EXPECT_EQ(qint64(sent[0].first), grid.Row(4)->RowId);
}

// A sort keeps the cursor's position: the button follows the row that the
// sort puts there, as it does after an expand and a collapse.
TEST_F(HistoryWindow, TheButtonFollowsTheRowUnderTheCursorAfterASort)
{
    db.exec(QStringLiteral("insert into autobase_res (par_id, model, pr) values (1, 'A', 'edit'), (3, 'C', 'update')"));
    auto form = Open(Auto, 1);
    TGridExt& grid = *form->Grid();
    int row3 = 0;
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.Row(r)->Kind == 0 && grid.Row(r)->MasterId == 3)
            row3 = r;
    grid.Expand(row3);
    // Ad 1 with its "edit" version, ad 2, ad 3 with its "update" version.
    ASSERT_EQ(grid.RowCount(), 1 + 5);
    GridView* view = form->GridPanel()->View;
    const auto select = [&](int row) { view->setCurrentIndex(view->gridModel()->index(row - 1, 1)); };
    select(2);
    ASSERT_EQ(grid.CurrentRow(), 2);
    ASSERT_EQ(grid.Row(2)->Extra1, QStringLiteral("edit"));
    EXPECT_TRUE(form->RestoreBtn->isEnabled());

    int idColumn = -1;
    for (int p = 0; p < grid.ColCount() - 1; ++p)
        if (grid.ColumnAt(p) && grid.ColumnAt(p)->MasterField == QLatin1String("main_ident"))
            idColumn = p;
    ASSERT_GE(idColumn, 0);
    grid.SortClick(idColumn, false);   // descending: ad 3 and its "update" version first
    ASSERT_EQ(grid.CurrentRow(), 2);
    ASSERT_EQ(grid.Row(2)->Extra1, QStringLiteral("update"));
    EXPECT_FALSE(form->RestoreBtn->isEnabled());

    // An expand and a collapse above the cursor keep its version and the button.
    select(5);
    ASSERT_EQ(grid.Row(5)->Extra1, QStringLiteral("edit"));
    grid.Collapse(1);
    EXPECT_EQ(grid.Row(grid.CurrentRow())->Extra1, QStringLiteral("edit"));
    EXPECT_TRUE(form->RestoreBtn->isEnabled());
    grid.Expand(1);
    EXPECT_EQ(grid.Row(grid.CurrentRow())->Extra1, QStringLiteral("edit"));
    EXPECT_TRUE(form->RestoreBtn->isEnabled());
    // Ascending: ad 3's "update" version comes under the cursor again.
    grid.SortClick(idColumn, false);
    ASSERT_EQ(grid.CurrentRow(), 5);
    EXPECT_EQ(grid.Row(5)->Extra1, QStringLiteral("update"));
    EXPECT_FALSE(form->RestoreBtn->isEnabled());
}

TEST_F(HistoryWindow, AnAdWithoutVersions)
{
    auto form = Open(Auto, 3);
    EXPECT_EQ(form->Grid()->RowCount(), 1 + 3);
    EXPECT_EQ(form->Grid()->CurrentRow(), 3);
    EXPECT_EQ(form->Grid()->TreeMark(3), QStringLiteral("o"));
    EXPECT_FALSE(form->RestoreBtn->isEnabled());
    form->reject();
    // Closing stored the layout of the section's row.
    EXPECT_TRUE(SecondConnection(folder.dbPath())
                    .scalar(QStringLiteral("select grid_res_info from s_debris where value_ = 'auto'"))
                    .startsWith(QStringLiteral("CBZ0I0O0V")));
}

// The spare parts of machinery and of motorcycles keep no versions of their
// ads: the window on them says so, with no grid and nothing to restore;
// every other section shows its grid.
TEST_F(HistoryWindow, ASectionThatKeepsNoHistorySaysSo)
{
    for (int section = 0; section < kSectionCount; ++section) {
        SCOPED_TRACE(section);
        auto form = Open(section, -1);
        const bool keepsNone = section == PowerParts || section == MotoParts;
        EXPECT_EQ(form->Grid() == nullptr, keepsNone);
        EXPECT_EQ(form->NoHistoryLabel != nullptr, keepsNone);
        if (keepsNone) {
            const QString name = db.scalar(QStringLiteral("select desc_ from s_debris where value_ = ?"),
                                           {ToQString(SiteModes[section])});
            EXPECT_FALSE(name.isEmpty());
            EXPECT_EQ(form->NoHistoryLabel->text(),
                      QStringLiteral("Раздел \"%1\" не хранит историю изменений: его объявления сохраняются без "
                                     "прежних версий, восстанавливать нечего.")
                          .arg(name));
            EXPECT_FALSE(form->RestoreBtn->isEnabled());
        }
        form->reject();
    }
}

// The date column opens wide enough for the long date of any day of the
// year, today's included, with the day's name, in the bold of the current
// cell and with the cell's margins; the grid's column shows that width.
TEST_F(HistoryWindow, TheDateColumnOpensWideEnoughForTheLongDate)
{
    auto form = Open(Auto, 1);
    const TGridExt& grid = *form->Grid();
    const GridView* view = form->GridPanel()->View;
    int position = -1;
    for (int p = 0; p < grid.ColCount(); ++p)
        if (grid.ColumnAt(p) && grid.ColumnAt(p)->MasterField == QLatin1String("datein"))
            position = p;
    ASSERT_GE(position, 0);
    const int width = grid.ColumnAt(position)->Width;
    EXPECT_EQ(view->columnWidth(position), width);

    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QLocale locale;
    const QDate today = QDate::currentDate();
    EXPECT_GE(width, metrics.horizontalAdvance(locale.toString(today, QLocale::LongFormat)) + 10) << width;
    for (QDate day(today.year(), 1, 1); day.year() == today.year(); day = day.addDays(1)) {
        const QString text = locale.toString(day, QLocale::LongFormat);
        ASSERT_GE(width, metrics.horizontalAdvance(text) + 10) << text.toStdString();
    }
}

} // namespace
