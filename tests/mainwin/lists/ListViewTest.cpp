// The lists on screen (offscreen): the current row through clicks, keys,
// reloads and the ad store's changes, and the controls that follow it.

#include "tests/mainwin/lists/ListFixture.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/CurrentRow.h"
#include "mainwin/lists/ListSort.h"
#include "mainwin/lists/SectionPage.h"
#include "store/AdStore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <functional>
#include <limits>

using namespace kt;
using namespace kt::test;

namespace {

// The ad store's questions answered by the list engine; every confirmation is "Yes".
class EngineHost : public AdStoreHost {
public:
    explicit EngineHost(ListEngine& engine) : m_engine(engine) {}
    int currentRow(int section) const override { return m_engine.currentRow(section); }
    int confirm(const QString&, const QString&) override { return 1; }
    void loadSection(int section) override { m_engine.LoadSection(section); }
    void reloadSections() override
    {
        m_engine.ReloadSections(" ");
        m_engine.WaitForLists();
    }

private:
    ListEngine& m_engine;
};

void ClickCell(QTableView* grid, int row, int column)
{
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

} // namespace

class ListViewTest : public ListTest {
protected:
    TFrmMain& loaded()
    {
        TFrmMain& w = shownWindow();
        EXPECT_TRUE(w.Lists->ReloadSections("1")) << w.Lists->lastError().toStdString();
        EXPECT_TRUE(w.Lists->WaitForLists()) << w.Lists->lastError().toStdString();
        return w;
    }
    // The ids of the section's loaded rows, in the list's order.
    static QStringList ListedIds(const TFrmMain& w, int section)
    {
        QStringList out;
        for (int r = 0; r < w.States[section].rows.count(); ++r)
            out << w.States[section].rows.cell(r, IdCols[section]);
        return out;
    }
};

TEST_F(ListViewTest, CurrentRowFollowsClicksKeysAndReloads)
{
    for (int i = 0; i < 5; ++i)
        addAd(Auto, {{"ayear", 2000 + i}});
    TFrmMain& w = loaded();
    QTableView* grid = w.SectionGrid(Auto);
    ListEngine& lists = *w.Lists;
    SectionState& state = w.States[Auto];

    EXPECT_EQ(lists.currentRow(Auto), 0);                   // a loaded list has a current row
    ClickCell(grid, 2, 3);
    EXPECT_EQ(lists.currentRow(Auto), 2);
    EXPECT_EQ(grid->currentIndex().column(), 3);
    EXPECT_EQ(state.rowMark.current, 3);                    // marks count grid rows, the header first
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(lists.currentRow(Auto), 3);
    EXPECT_EQ(state.rowMark.current, 4);

    // The hidden last column can never become the current cell.
    EXPECT_EQ(grid->model()->flags(grid->model()->index(0, 16)), Qt::NoItemFlags);
    grid->setCurrentIndex(grid->model()->index(3, 15));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex().column(), 15);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(grid->columnViewportPosition(16), grid->rowViewportPosition(1) + 2));
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(3, 15));

    // A reload keeps the row number, within the rows there are.
    ASSERT_TRUE(lists.LoadSection(Auto));
    EXPECT_EQ(lists.currentRow(Auto), 3);
    db().exec("delete from autobase where id > 2");
    ASSERT_TRUE(lists.LoadSection(Auto));
    EXPECT_EQ(lists.currentRow(Auto), 1);
    EXPECT_EQ(state.rowMark.current, 2);
}

// Every kind of reload keeps the current row on the ad it was on while the
// ad is listed, wherever the reload puts it; only an ad that is gone gives
// way to the row at its place (the first row of a new result set).
TEST_F(ListViewTest, AReloadKeepsTheCurrentAdWhileItIsListed)
{
    std::vector<qint64> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(addAd(Auto, {{"ayear", 2010 + i}, {"note", i % 2 ? "odd" : "even"}}));
    TFrmMain& w = loaded();
    ListEngine& lists = *w.Lists;
    SectionState& state = w.States[Auto];
    const auto currentAd = [&] { return state.rows.cell(lists.currentRow(Auto), IdCols[Auto]).toLongLong(); };
    const auto loadAuto = [&] { ASSERT_TRUE(lists.LoadSection(Auto)) << lists.lastError().toStdString(); };
    const auto background = [&] {
        CurrentSection = Spec;   // the cars load in the background
        ASSERT_TRUE(lists.ReloadSections(" "));
        ASSERT_GT(lists.backgroundLoads(), 0);
        ASSERT_TRUE(lists.WaitForLists());
        CurrentSection = Auto;
    };
    const struct {
        const char* name;
        int chosen;                   // index into ids, made current before
        std::function<void()> reload;
        qint64 current;               // the current ad after
    } cases[] = {
        {"older ads listed before it", 3,
         [&] {
             state.sortOrder.OrderText = QStringLiteral("ayear Asc, bs.id Asc");
             addAd(Auto, {{"ayear", 1990}});
             addAd(Auto, {{"ayear", 1991}});
             loadAuto();
         },
         ids[3]},
        {"another sort", 1,
         [&] {
             state.sortOrder.OrderText = QStringLiteral("ayear Desc, bs.id Asc");
             loadAuto();
         },
         ids[1]},
        {"a background load", 4,
         [&] {
             state.sortOrder.OrderText = QStringLiteral("ayear Desc, bs.id Asc");
             addAd(Auto, {{"ayear", 2030}});
             background();
         },
         ids[4]},
        {"a search that lists it", 3,
         [&] {
             state.quickFilter = SqlCondition(QStringLiteral(" and (note = ?)"), {"odd"});
             loadAuto();
         },
         ids[3]},
        {"a search that does not", 5,
         [&] {
             state.quickFilter = SqlCondition(QStringLiteral(" and (note = ?)"), {"even"});
             loadAuto();
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.Lists->setCurrentRow(Auto, state.rows.findRow(IdCols[Auto], QString::number(ids[size_t(c.chosen)])));
        ASSERT_EQ(currentAd(), ids[size_t(c.chosen)]);
        c.reload();
        if (c.current >= 0) {
            EXPECT_EQ(currentAd(), c.current);
            EXPECT_EQ(state.rowMark.current, lists.currentRow(Auto) + 1);   // its band is painted
        } else {
            EXPECT_EQ(lists.currentRow(Auto), 0);
        }
        state.quickFilter.clear();
        loadAuto();
    }

    // The ad gone from the same result set: the row at its place.
    state.sortOrder.OrderText = QStringLiteral("bs.id Asc");
    loadAuto();
    w.Lists->setCurrentRow(Auto, 2);
    const QString third = state.rows.cell(3, IdCols[Auto]);
    db().exec(QStringLiteral("delete from autobase where id = ?"), {state.rows.cell(2, IdCols[Auto])});
    loadAuto();
    EXPECT_EQ(lists.currentRow(Auto), 2);
    EXPECT_EQ(state.rows.cell(2, IdCols[Auto]), third);
}

// The store deleting an ad other than the current one leaves the current
// row on its ad.
TEST_F(ListViewTest, DeletingAnotherAdKeepsTheCurrentOne)
{
    std::vector<qint64> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(addAd(Half, {{"body", QString(QChar('A' + i))}}));
    TFrmMain& w = loaded();
    CurrentSection = Half;
    EngineHost host(*w.Lists);
    AdStore& store = AdStore::Program();
    store.setHost(&host);
    w.Lists->setCurrentRow(Half, 2);
    ASSERT_TRUE(store.DeleteAd(Half, ids[0]));
    EXPECT_EQ(store.currentAdId(Half), ids[2]);
    ASSERT_TRUE(store.DeleteAd(Half, ids[3]));
    EXPECT_EQ(store.currentAdId(Half), ids[2]);
    store.setHost(nullptr);
}

TEST_F(ListViewTest, AnEmptyListHasNoCurrentAd)
{
    addAd(Auto);
    TFrmMain& w = loaded();
    EXPECT_TRUE(w.EditNoticeBtn->isEnabled());
    db().exec("delete from autobase");
    ASSERT_TRUE(w.Lists->LoadSection(Auto));

    EXPECT_EQ(w.Lists->currentRow(Auto), -1);
    EXPECT_FALSE(w.SectionGrid(Auto)->currentIndex().isValid());
    for (QPushButton* b : {w.EditNoticeBtn, w.SeldNoticeBtn, w.DeleteNoticeBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w.spSkinStatusPanel1->text(), "");
    EXPECT_EQ(w.Page(Auto)->CountLabel->text(), "(0 ads)");
    EXPECT_EQ(w.States[Auto].rowMark.current, 1);

    // The store's operations on the current ad do nothing.
    EngineHost host(*w.Lists);
    AdStore::Program().setHost(&host);
    EXPECT_EQ(AdStore::Program().currentAdId(Auto), -1);
    EXPECT_FALSE(AdStore::Program().DeleteCurrentAd(Auto));
    AdStore::Program().setHost(nullptr);
}

TEST_F(ListViewTest, SoldCaptionStatusAndCountFollowTheCurrentAd)
{
    addAd(Auto, {{"saled", 1}, {"local_value", "2"}, {"id_trv", "55"}});
    addAd(Auto, {{"saled", 0}, {"local_value", "0"}});
    addAd(Auto, {{"saled", 0}, {"local_value", "2"}});   // sent, no site number yet
    TFrmMain& w = loaded();
    QTableView* grid = w.SectionGrid(Auto);

    EXPECT_EQ(w.Page(Auto)->CountLabel->text(), "(3 ads)");
    EXPECT_EQ(w.SeldNoticeBtn->text(), "Unsell");
    EXPECT_EQ(w.spSkinStatusPanel1->text(), "sent on a server");
    const int unsellWidth = w.SeldNoticeBtn->width();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(w.SeldNoticeBtn->text(), "Sold");
    EXPECT_EQ(w.spSkinStatusPanel1->text(), "not sent on a server");
    EXPECT_GE(w.SeldNoticeBtn->width(), w.SeldNoticeBtn->fontMetrics().horizontalAdvance("Sold") + 25);
    EXPECT_LT(w.SeldNoticeBtn->width(), unsellWidth);
    EXPECT_LT(w.SeldNoticeBtn->geometry().right(), w.DeleteNoticeBtn->x());   // Delete moves with it
    ClickCell(grid, 2, 1);
    EXPECT_EQ(w.spSkinStatusPanel1->text(), "not sent on a server");   // "2" without a number: unchanged

    // Other sections' loads do not change what the shared controls show.
    addAd(MotoParts, {{"saled", 1}, {"local_value", "1"}});
    ASSERT_TRUE(w.Lists->ReloadSections(" "));
    ASSERT_TRUE(w.Lists->WaitForLists());
    EXPECT_EQ(w.SeldNoticeBtn->text(), "Sold");
    EXPECT_EQ(w.spSkinStatusPanel1->text(), "not sent on a server");
    EXPECT_EQ(w.Page(MotoParts)->CountLabel->text(), "(1 ad)");
    w.Lists->LoadSection(Water);   // empty
    EXPECT_TRUE(w.EditNoticeBtn->isEnabled());
}

TEST_F(ListViewTest, HiddenSubSectionDisablesItsCommandsAndSearch)
{
    addAd(Auto);
    TFrmMain& w = loaded();
    RVolum cars;
    cars.GroupCode = "auto";
    cars.Selected = 1;
    cars.State = kVolumHidden;
    VolumGroups = {{cars}};
    CurrentGroup = 0;
    w.Lists->UpdateSectionView(Auto);
    for (QPushButton* b : {w.AddNoticeBtn, w.EditNoticeBtn, w.UpdateNoticeBtn, w.SeldNoticeBtn, w.DeleteNoticeBtn,
                           w.towwwBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    TSectionPage* page = w.Page(Auto);
    for (QWidget* c : std::initializer_list<QWidget*>{page->Label2, page->CountLabel, page->Filter, page->ClearLbl,
                                                      page->FindEx, page->Find, page->EditFind})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();

    VolumGroups[0][0].State = kVolumShown;
    w.Lists->UpdateSectionView(Auto);
    EXPECT_TRUE(w.EditNoticeBtn->isEnabled());
    EXPECT_TRUE(page->EditFind->isEnabled());
}

TEST_F(ListViewTest, TheStoresChangesReachTheListAndKeepTheCurrentRow)
{
    const qint64 first = addAd(Half, {{"body", "A"}});
    addAd(Half, {{"body", "B"}});
    const qint64 third = addAd(Half, {{"body", "C"}});
    TFrmMain& w = loaded();
    CurrentSection = Half;
    EngineHost host(*w.Lists);
    AdStore& store = AdStore::Program();
    store.setHost(&host);
    ASSERT_EQ(store.observer(), w.Lists.get());

    // Sold: the row's cells change where they are.
    w.Lists->setCurrentRow(Half, 0);
    ASSERT_TRUE(store.MarkAdSold(Half));
    EXPECT_EQ(w.States[Half].rows.cell(0, SaledCols[Half]), "1");
    const SectionListModel& model = *w.Lists->model(Half);
    EXPECT_EQ(model.data(model.index(0, SaledCols[Half])).toString(), "Sold");
    EXPECT_EQ(w.SeldNoticeBtn->text(), "Unsell");

    // Delete: the next ad takes the deleted one's place as the current ad.
    w.Lists->setCurrentRow(Half, 1);
    ASSERT_TRUE(store.DeleteCurrentAd(Half));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(store.currentAdId(Half), third);
    EXPECT_EQ(w.Page(Half)->CountLabel->text(), "(2 ads)");
    ASSERT_TRUE(store.DeleteCurrentAd(Half));   // the last row: the one before becomes current
    EXPECT_EQ(store.currentAdId(Half), first);
    store.setHost(nullptr);
}

TEST_F(ListViewTest, ANewCarAdUnderTheLargestIdTakesItsPlaceInTheList)
{
    // A car ad holds the top of the range, so a new car ad takes the lowest free id beneath. Before, its row was
    // put at the bottom of the list until the list was loaded again.
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    for (const qint64 id : {qint64(1), qint64(4), kTop})
        addAd(Auto, {{"id", id}, {"model", QString("Car %1").arg(id)}});
    TFrmMain& w = loaded();
    CurrentSection = Auto;
    LoggedUserId = QStringLiteral("0");   // the starter database has no users: the user of every right
    EngineHost host(*w.Lists);
    AdStore& store = AdStore::Program();
    store.setHost(&host);
    const auto ids = [&w] { return ListedIds(w, Auto); };
    const QString top = QString::number(kTop);
    struct Case {
        const char* order;
        QStringList before, after;
    };
    const Case cases[] = {
        {"bs.id Asc", {"1", "4", top}, {"1", "2", "4", top}},   // as nobody sorted it
        {"bs.id Desc, bs.id Asc", {top, "4", "2", "1"}, {top, "4", "3", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        w.States[Auto].sortOrder.OrderText = QString::fromLatin1(c.order);
        ASSERT_TRUE(w.Lists->LoadSection(Auto));
        ASSERT_EQ(ids(), c.before);
        w.Lists->setCurrentRow(Auto, 1);   // ad 4 current
        QString hash;
        ASSERT_TRUE(store.AddAd(Auto, {{"model", "new"}}, &hash));
        EXPECT_EQ(ids(), c.after);
        EXPECT_EQ(store.currentAdId(Auto), 4);
        const SectionListModel& model = *w.Lists->model(Auto);
        ASSERT_EQ(model.rowCount(), int(c.after.size()));
        for (int r = 0; r < model.rowCount(); ++r)
            EXPECT_EQ(model.data(model.index(r, IdCols[Auto])).toString(), c.after[r]) << r;
        // A load shows the same.
        ASSERT_TRUE(w.Lists->LoadSection(Auto));
        EXPECT_EQ(ids(), c.after);
    }
    store.setHost(nullptr);
}

TEST_F(ListViewTest, ANewAdTakesItsPlaceInAListInTheOrderOfTheIds)
{
    // An ordinary new ad takes the largest id + 1: the bottom of a list in
    // ascending order of the ids, the top of one in descending order. Before,
    // it went to the bottom whatever the order. In any other order it goes
    // to the bottom, where a load would not put it.
    for (const qint64 id : {qint64(1), qint64(4)})
        addAd(Auto, {{"id", id}, {"pricein", 100 * id}});
    TFrmMain& w = loaded();
    CurrentSection = Auto;
    LoggedUserId = QStringLiteral("0");   // the starter database has no users: the user of every right
    EngineHost host(*w.Lists);
    AdStore& store = AdStore::Program();
    store.setHost(&host);
    const auto ids = [&w] { return ListedIds(w, Auto); };
    const QString byPriceDown = BuildOrderText(Auto, {ListSortEntry{PriceCols[Auto], 1, 0}.pack()});
    struct Case {
        QString order;
        QStringList before, after;   // each case adds one ad, priced above the others
        bool asLoaded;               // a load shows the same
    };
    const Case cases[] = {
        {"bs.id Asc", {"1", "4"}, {"1", "4", "5"}, true},   // as nobody sorted it
        {"bs.id Desc, bs.id Asc", {"5", "4", "1"}, {"6", "5", "4", "1"}, true},
        {byPriceDown, {"5", "6", "4", "1"}, {"5", "6", "4", "1", "7"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.toStdString());
        w.States[Auto].sortOrder.OrderText = c.order;
        ASSERT_TRUE(w.Lists->LoadSection(Auto));
        ASSERT_EQ(ids(), c.before);
        w.Lists->setCurrentRow(Auto, int(c.before.indexOf("4")));
        QString hash;
        ASSERT_TRUE(store.AddAd(Auto, {{"model", "new"}, {"pricein", "900"}}, &hash));
        EXPECT_EQ(ids(), c.after);
        EXPECT_EQ(store.currentAdId(Auto), 4);
        const SectionListModel& model = *w.Lists->model(Auto);
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.data(model.index(r, IdCols[Auto])).toString();
        EXPECT_EQ(shown, c.after);
        if (c.asLoaded) {
            ASSERT_TRUE(w.Lists->LoadSection(Auto));
            EXPECT_EQ(ids(), c.after);
        }
    }
    store.setHost(nullptr);
}
