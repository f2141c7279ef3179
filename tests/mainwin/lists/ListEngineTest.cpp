// The list engine at model level: what a load lists and how each cell is
// shown, the conditions it binds, failures, and the texts around a list.

#include "tests/mainwin/lists/ListFixture.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/SectionPage.h"
#include "sections/ListColumns.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <sqlite3.h>

using namespace kt;
using namespace kt::test;

namespace {

int ColumnCaptioned(int section, const char* caption)
{
    const auto columns = ListColumns(section);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        if (columns[static_cast<std::size_t>(c)].Caption == caption)
            return c;
    return -1;
}

} // namespace

class ListEngineTest : public ListTest {
protected:
    ListEngine& engine()
    {
        if (!window) {
            makeWindow().FormShow();
        }
        return *window->Lists;
    }
};

TEST_F(ListEngineTest, ListsTheProgramIdsLiveAdsWithTheDisplayRules)
{
    db().exec("insert into s_firms (id, name) values (1, '&#1058;&#1086;&#1081;')");
    db().exec("insert into s_town (id, name) values (2, 'Vladivostok')");
    db().exec("insert into s_typecurrency (id, name) values (3, 'USD')");
    const qint64 a = addAd(Auto, {{"l_s_firms", 1}, {"l_s_town", 2}, {"id_s_typecurrency", 3}, {"pricein", 0.0},
                                  {"saled", 1}, {"photo", "a.jpg;"}, {"id_trv", "777"}, {"local_value", "2"}});
    const qint64 b = addAd(Auto, {{"pricein", 1500.5}, {"saled", 0}, {"photo", ""}, {"ayear", 2001}});
    addAd(Auto, {{"local_param", "del"}});                  // marked for deletion: never listed
    addAd(Auto, {{"id_user", "SOMEONE ELSE"}});             // another program ID's: never listed
    const qint64 e = addAd(Auto, {{"saled", 7}, {"pricein", 1500.0}});

    ASSERT_TRUE(engine().LoadSection(Auto)) << engine().lastError().toStdString();
    const std::vector<QStringList> rows = shown(*engine().model(Auto));
    ASSERT_EQ(rows.size(), 3u);
    const auto cells = [&](int r, std::initializer_list<int> columns) {
        QStringList out;
        for (int c : columns)
            out << rows[static_cast<std::size_t>(r)][c];
        return out;
    };
    // Site number, id, make, town, price, currency, sold, photo, hidden local_value.
    const std::initializer_list<int> columns{0, 1, 3, 9, 10, 11, 12, 13, 16};
    EXPECT_EQ(cells(0, columns), QStringList({"777", QString::number(a), QString::fromUtf8("Той"), "Vladivostok",
                                              "Haggle", "USD", "Sold", "", ""}));
    EXPECT_EQ(cells(1, columns), QStringList({"", QString::number(b), "", "", "1500,5", "", "", "No", ""}));
    EXPECT_EQ(cells(2, columns), QStringList({"", QString::number(e), "", "", "1500", "", "", "No", ""}));
    EXPECT_EQ(rows[1][8], "2001");

    // The rows keep the stored texts: the sold flag, the photos, the upload state.
    const SectionRows& stored = engine().states()[Auto].rows;
    EXPECT_EQ(stored.cell(0, 12), "1");
    EXPECT_EQ(stored.cell(0, 13), "a.jpg;");
    EXPECT_EQ(stored.cell(0, 16), "2");
    EXPECT_EQ(stored.cell(2, 12), "7");
    EXPECT_EQ(stored[1].toList(), stored.row(1));
}

TEST_F(ListEngineTest, FormulaColumnsOfTheSoundList)
{
    db().exec("insert into s_typecurrency (id, name, name_ru) values (3, 'USD', 'USD')");
    addAd(Sound, {{"pricein", 0.0}, {"id_s_typecurrency", 3}});
    addAd(Sound, {{"pricein", 1500.0}, {"id_s_typecurrency", 3}, {"datein", "45000,75"}});
    addAd(Sound, {{"pricein", 1234567.5}, {"id_s_typecurrency", 3}, {"datein", "not a date"}});
    ASSERT_TRUE(engine().LoadSection(Sound));
    const int price = ColumnCaptioned(Sound, "Price");
    const int date = ColumnCaptioned(Sound, "Date");
    const std::vector<QStringList> rows = shown(*engine().model(Sound));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][price], "Haggle");
    EXPECT_EQ(rows[0][date], "30.12.1899");   // no date is day 0
    EXPECT_EQ(rows[1][price], "1 500 USD");
    EXPECT_EQ(rows[1][date], "15.03.2023");
    EXPECT_EQ(rows[2][price], "1 234 567,50 USD");

    // The single-row formatter (the store's re-selected rows) makes the same texts.
    const ListQuery q = ComposeListQuery(Sound, engine().states()[Sound], GetProgramId());
    Query query(db());
    query.open(q.sql, q.params);
    ASSERT_EQ(query.recordCount(), 3);
    EXPECT_EQ(FormatCellValue(ColumnConvert(Sound, price), query, 1), "1 500 USD");
    EXPECT_EQ(FormatCellValue(ColumnConvert(Sound, date), query, 1), "15.03.2023");
}

TEST_F(ListEngineTest, TyreSectionsShareTheirTableAndShowTheFixedLists)
{
    addAd(Tyre, {{"compl", " - "}, {"use_", 0}, {"tr_size", "205/55/16 LT "}});
    addAd(Tyre, {{"compl", "1"}, {"use_", 1}});
    addAd(Tyre, {{"compl", "9"}, {"use_", 5}});
    addAd(Wheel);
    ASSERT_TRUE(engine().ReloadSections(" "));
    ASSERT_TRUE(engine().WaitForLists());
    EXPECT_EQ(engine().states()[Tyre].rows.count(), 3);
    EXPECT_EQ(engine().states()[Wheel].rows.count(), 1);
    EXPECT_EQ(engine().states()[TyreWheel].rows.count(), 0);
    const std::vector<QStringList> rows = shown(*engine().model(Tyre));
    const int pcs = ColumnCaptioned(Tyre, "Pcs.");
    const int condition = ColumnCaptioned(Tyre, "Condition");
    EXPECT_EQ(QStringList({rows[0][pcs], rows[0][condition]}), QStringList({"-", "New"}));
    EXPECT_EQ(QStringList({rows[1][pcs], rows[1][condition]}), QStringList({"Split pair", "used"}));
    EXPECT_EQ(QStringList({rows[2][pcs], rows[2][condition]}), QStringList({"", ""}));   // not in the lists
}

TEST_F(ListEngineTest, ViewModesAndTheirStates)
{
    for (const char* v : {"0", "1", "2", ""})
        addAd(Moto, {{"local_value", v}});
    const auto states = [&] {
        QStringList values;
        for (int r = 0; r < engine().states()[Moto].rows.count(); ++r)
            values << engine().states()[Moto].rows.cell(r, LocalValueCols[Moto]);
        return values;
    };
    ASSERT_TRUE(engine().LoadSection(Moto));
    EXPECT_EQ(states(), QStringList({"0", "1", "2"}));   // "All": the three upload states
    engine().SetStateFilter(Moto, 1);
    EXPECT_EQ(states(), QStringList({"0", ""}));          // "Not sent": texts before "1"
    engine().SetStateFilter(Moto, 0);
    EXPECT_EQ(states(), QStringList({"0", "1", "2"}));
}

TEST_F(ListEngineTest, ConditionsCarryTheirValuesBound)
{
    addAd(Spec, {{"mark", "Alpha \"quoted\""}, {"ayear", 2001}});
    addAd(Spec, {{"mark", "alpha two"}, {"ayear", 2005}});
    addAd(Spec, {{"mark", "Beta"}, {"ayear", 2001}});
    SectionState& state = engine().states()[Spec];
    state.quickFilter = SqlCondition(" and (lower(bs.mark) like ?)", {QStringLiteral("%alpha%")});
    state.extFilter = SqlCondition(" and (bs.ayear = ?)", {2001});
    state.sortOrder.OrderText = "bs.mark Desc, bs.id Asc";
    ASSERT_TRUE(engine().LoadSection(Spec)) << engine().lastError().toStdString();
    ASSERT_EQ(state.rows.count(), 1);
    EXPECT_EQ(state.rows.cell(0, 4), "Alpha \"quoted\"");

    // A value that reads like SQL, or names a column, is only a value.
    for (const QString& v : {QStringLiteral("x\" or 1=1 or \"y"), QStringLiteral("mark")}) {
        state.quickFilter.clear();
        state.extFilter = SqlCondition(" and (bs.mark = ?)", {v});
        ASSERT_TRUE(engine().LoadSection(Spec));
        EXPECT_EQ(state.rows.count(), 0) << v.toStdString();
    }
    // The owner is bound too: a program ID with a quote finds its own ads.
    LoggedUserIdent = "a\"b";
    addAd(Spec, {{"id_user", kDisk + "a\"b"}});
    state.extFilter.clear();
    ASSERT_TRUE(engine().LoadSection(Spec));
    EXPECT_EQ(state.rows.count(), 1);
}

// A list that does not load is said to have failed and shows no rows: it
// counts 0 ads and Edit, Sold and Delete are off.
TEST_F(ListEngineTest, AFailedLoadIsReportedAndShowsAnEmptyList)
{
    addAd(Water);
    addAd(Water);
    ASSERT_TRUE(engine().LoadSection(Water));
    CurrentSection = Water;
    engine().UpdateSectionView(Water);
    EXPECT_TRUE(window->EditNoticeBtn->isEnabled());
    MessageRecorder messages;
    engine().states()[Water].extFilter = SqlCondition(" and (no_such_column = ?)", {1});
    EXPECT_FALSE(engine().LoadSection(Water));
    EXPECT_FALSE(engine().lastError().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"The list could not be loaded: " + engine().lastError()});
    EXPECT_EQ(engine().states()[Water].rows.count(), 0);
    EXPECT_EQ(window->Page(Water)->CountLabel->text(), CountLineText(0));
    for (QPushButton* b : {window->EditNoticeBtn, window->SeldNoticeBtn, window->DeleteNoticeBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // A full reload goes on with the other sections, still counts as done,
    // and says so once.
    addAd(Half);
    ListsLoaded = false;
    messages.clear();
    EXPECT_FALSE(engine().ReloadSections(" "));
    EXPECT_TRUE(engine().WaitForLists());   // the others load in the background
    EXPECT_TRUE(ListsLoaded);
    EXPECT_EQ(engine().states()[Half].rows.count(), 1);
    EXPECT_EQ(messages.texts().size(), 1);
    CurrentSection = 0;
}

// Before the lists have loaded, a list's own empty row is no ad: the count
// says 0 and Edit, Sold and Delete are off.
TEST_F(ListEngineTest, BeforeTheFirstLoadAListCountsNoAd)
{
    addAd(Auto);
    ListsLoaded = false;
    ListEngine& lists = engine();
    CurrentSection = Auto;
    lists.FillSectionGrid(Auto, -1);
    lists.UpdateSectionView(Auto);
    EXPECT_EQ(window->Page(Auto)->CountLabel->text(), CountLineText(0));
    for (QPushButton* b : {window->EditNoticeBtn, window->SeldNoticeBtn, window->DeleteNoticeBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    ASSERT_TRUE(lists.ReloadSections(" "));
    lists.UpdateSectionView(Auto);
    EXPECT_EQ(window->Page(Auto)->CountLabel->text(), CountLineText(1));
    EXPECT_TRUE(window->EditNoticeBtn->isEnabled());
}

TEST_F(ListEngineTest, EverySectionLoadsOnTheStarterDatabase)
{
    for (int s = 0; s < kSectionCount; ++s)
        addAd(s);
    ASSERT_TRUE(engine().ReloadSections("1")) << engine().lastError().toStdString();
    ASSERT_TRUE(engine().WaitForLists()) << engine().lastError().toStdString();
    for (int s = 0; s < kSectionCount; ++s) {
        EXPECT_EQ(engine().states()[s].rows.count(), 1) << s;
        EXPECT_EQ(engine().model(s)->columnCount(), ListColumnCounts[s]) << s;
    }
}

// A full reload shows the list on screen at once and says the others are
// loading until they arrive; a section's own load made meanwhile is not
// undone by its background load.
TEST_F(ListEngineTest, FullReloadShowsTheListOnScreenFirstAndTheOthersWhenTheyArrive)
{
    for (int i = 0; i < 3; ++i) {
        addAd(Auto);
        addAd(Water, {{"note", i == 0 ? "first" : "other"}});
        addAd(Tuning);
    }
    ListEngine& e = engine();
    CurrentSection = Auto;
    ASSERT_TRUE(e.ReloadSections("1")) << e.lastError().toStdString();
    EXPECT_EQ(e.states()[Auto].rows.count(), 3);
    EXPECT_EQ(window->Page(Auto)->CountLabel->text(), "(3 ads)");
    EXPECT_EQ(e.backgroundLoads(), kSectionCount - 1);
    EXPECT_EQ(window->Page(Tuning)->CountLabel->text(), "(loading...)");
    EXPECT_FALSE(window->spSkinStatusPanel2->text().isEmpty());

    // The user searches the boats before their background load has arrived.
    e.states()[Water].quickFilter = SqlCondition(" and (note = ?)", {"first"});
    ASSERT_TRUE(e.LoadSection(Water));
    EXPECT_EQ(e.backgroundLoads(), kSectionCount - 2);

    EXPECT_TRUE(e.WaitForLists()) << e.lastError().toStdString();
    EXPECT_EQ(e.backgroundLoads(), 0);
    EXPECT_EQ(e.states()[Water].rows.count(), 1);
    EXPECT_EQ(e.states()[Tuning].rows.count(), 3);
    EXPECT_EQ(window->Page(Tuning)->CountLabel->text(), "(3 ads)");
    EXPECT_TRUE(window->spSkinStatusPanel2->text().isEmpty());
}

// While another program holds the file whole, the lists read again wait
// for it: the list on screen, read on this thread, tells its wait as the
// program's connection tells its own, naming the file.
TEST_F(ListEngineTest, TheWaitOfTheListOnScreenForAnotherProgramIsToldNamingTheFile)
{
    addAd(Auto);
    ListEngine& e = engine();
    CurrentSection = Auto;
    db().setLockWaitMs(3 * kLockWaitNoticeAfterMs);
    QStringList told;
    SetLockWaitNotice([&told](const QString& file) { told << file; });
    const auto noNotice = qScopeGuard([] { SetLockWaitNotice(nullptr); });
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    MessageRecorder messages;
    EXPECT_FALSE(e.ReloadSections(" "));
    e.WaitForLists();
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(told, QStringList{db().path()});
    CurrentSection = 0;
}

// A list read in the background while no list is on screen waits for
// another program that holds the file whole: the status beside the count of
// lists left says so, naming the file, until the wait is over.
TEST_F(ListEngineTest, TheWaitOfAListReadInTheBackgroundIsToldInTheStatus)
{
    addAd(Auto);
    ListEngine& e = engine();
    CurrentSection = -1;
    db().setLockWaitMs(2 * test::kPatienceMs);   // no end of its own: the other program lets go
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(e.ReloadSections(" "));
    const QString waiting = LockWaitText(db().path());
    const bool told = QTest::qWaitFor([&] { return window->spSkinStatusPanel2->text().endsWith(waiting); },
                                      test::kPatienceMs);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(told) << window->spSkinStatusPanel2->text().toStdString();
    EXPECT_TRUE(e.WaitForLists()) << e.lastError().toStdString();
    EXPECT_EQ(e.states()[Auto].rows.count(), 1);
    EXPECT_TRUE(window->spSkinStatusPanel2->text().isEmpty());
    CurrentSection = 0;
}

TEST(ListTextsTest, CountLineWordForms)
{
    struct Case { int count; int form; const char* text; } cases[] = {
        {0, 2, "(0 ads)"}, {1, 0, "(1 ad)"}, {2, 1, "(2 ads)"}, {5, 2, "(5 ads)"}, {11, 2, "(11 ads)"},
        {21, 0, "(21 ad)"}, {22, 1, "(22 ads)"}, {25, 2, "(25 ads)"}, {100, 2, "(100 ads)"}, {111, 0, "(111 ad)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdWordFormIndex(c.count), c.form) << c.count;
        EXPECT_EQ(CountLineText(c.count), c.text) << c.count;
    }
}

TEST(ListTextsTest, SyncStateAndSoldCaption)
{
    struct Case { const char* value; const char* number; std::optional<QString> text; } cases[] = {
        {"2", "123", "sent on a server"},
        {"1", "123", "sent on a server"},
        {"1", "", "sent on a server, but confirmation is not received"},
        {"0", "", "not sent on a server"},
        {"0", "123", "not sent on a server"},
        {"2", "", std::nullopt},                 // the previous text stays
        {"", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncStateText(c.value, c.number), c.text) << c.value << "/" << c.number;
    EXPECT_EQ(SoldCaption("1"), "Unsell");
    EXPECT_EQ(SoldCaption("0"), "Sold");
    EXPECT_EQ(SoldCaption(""), "Sold");
}

TEST(ListTextsTest, ShownCellTextRules)
{
    EXPECT_EQ(ShownCellText(Auto, SaledCols[Auto], "1"), "Sold");
    EXPECT_EQ(ShownCellText(Auto, SaledCols[Auto], "0"), "");
    EXPECT_EQ(ShownCellText(Auto, PriceCols[Auto], "0"), "Haggle");
    EXPECT_EQ(ShownCellText(Auto, PriceCols[Auto], "0,0"), "0,0");   // only exactly "0"
    EXPECT_EQ(ShownCellText(Auto, PhotoCols[Auto], ""), "No");
    EXPECT_EQ(ShownCellText(Auto, PhotoCols[Auto], "a.jpg;"), "");
    EXPECT_EQ(ShownCellText(Auto, 2, "0"), "0");
    // Half's price cache names a column the list does not have.
    EXPECT_EQ(ShownCellText(Half, 9, "0"), "0");
}
