// The history grid configuration of every section, and its queries run on
// the program's demo database with a saved version of every ad.
#include "treegrid/HistoryGrid.h"

#include "core/db/Database.h"
#include "sections/HistoryTemplates.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace kt;

// Auto's grid has the tree column plus 23 template columns, all in order and all shown. The tree
// column is 20 wide with State 2, the state the sort test below skips. The grid is built without a
// Connection and inactive, so callers set Connection before Refresh.
TEST(HistoryGrid, AutoHasTheTreeColumnAndItsTwentyThreeTemplates)
{
    // Each test opens a database from its own TempProgramFolder made from the demo database. Some
    // tests then write to it, for example by deleting s_debris rows.
    test::TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Database db;
    db.open(folder.dbPath());
    const auto grid = BuildHistoryGrid(Auto, db);
    ASSERT_EQ(grid->ColumnCount(), 24);
    QStringList numbers;
    for (int i = 0; i < 24; ++i)
        numbers << QString::number(i);
    EXPECT_EQ(grid->ColumnOrder, numbers);
    EXPECT_EQ(grid->VisibleColumns, numbers);
    EXPECT_EQ(grid->ColumnByNumber(0)->Width, 20);
    EXPECT_EQ(grid->ColumnByNumber(0)->State, 2);
    EXPECT_EQ(grid->TreeColWidth, 40);
    EXPECT_EQ(grid->OrderBy, QStringLiteral(" ORDER BY main_ident asc"));
    // The layout row id is looked up in the opened database. The next test shows it falling to 0
    // once s_debris is empty.
    EXPECT_EQ(grid->LayoutRowId, 1);
    EXPECT_EQ(grid->LayoutTable, QStringLiteral("s_debris"));
    EXPECT_EQ(grid->LayoutColumn, QStringLiteral("grid_res_info"));
    EXPECT_EQ(grid->AdTable, QStringLiteral("autobase"));
    EXPECT_EQ(grid->HistoryTable, QStringLiteral("autobase_res"));
    EXPECT_EQ(grid->ChildExtra1Field, QStringLiteral("pr"));
    EXPECT_EQ(grid->Connection, nullptr);
    EXPECT_FALSE(grid->Active);
}

// For each section the tables, the fixed condition and both queries come from that section's
// texts. Template i becomes column i + 1 because column 0 is the tree column.
TEST(HistoryGrid, EverySectionGetsItsTablesConditionAndTemplates)
{
    test::TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Database db;
    db.open(folder.dbPath());
    for (int s = 0; s < kSectionCount; ++s) {
        const auto grid = BuildHistoryGrid(s, db);
        EXPECT_EQ(grid->FixedCondition, WhereFragment(s, kWhereAlone)) << s;
        EXPECT_EQ(grid->AdTable, ToQString(BaseTables[s])) << s;
        EXPECT_EQ(grid->MasterSql, SqlText(s, kFullView)) << s;
        EXPECT_EQ(grid->ChildSql, SqlText(s, kHistoryQuery)) << s;
        EXPECT_GT(grid->LayoutRowId, 0) << s;
        const auto templates = HistoryColumns[s];
        ASSERT_EQ(grid->ColumnCount(), int(templates.size()) + 1) << s;
        for (std::size_t i = 0; i < templates.size(); ++i) {
            const TKTTColumn& t = templates[i];
            const TKColumn& c = *grid->ColumnByNumber(int(i) + 1);
            EXPECT_EQ(c.MasterField, ToQString(t.TemplateMasterField));
            EXPECT_EQ(c.ChildField, ToQString(t.ChildField));
            EXPECT_EQ(c.MasterField2, ToQString(t.MasterField2));
            EXPECT_EQ(c.ChildField2, ToQString(t.ChildField2));
            EXPECT_EQ(c.Caption, ToQString(t.Caption));
            EXPECT_EQ(c.Width, t.TemplateWidth);
            EXPECT_EQ(c.Visible, t.TemplateVisible);
            EXPECT_EQ(c.ValueKind, t.ValueKind);
            EXPECT_EQ(c.DateFormat, ToQString(t.DateFormat));
            EXPECT_EQ(c.ValueMap, ValueMapLines(t));
        }
    }
    // TyreWheel's history rows are read from basetyre_res.
    EXPECT_EQ(BuildHistoryGrid(TyreWheel, db)->HistoryTable, QStringLiteral("basetyre_res"));
    // A section index one past the last throws std::out_of_range instead of building a grid.
    EXPECT_THROW(BuildHistoryGrid(kSectionCount, db), std::out_of_range);

    // With s_debris empty no layout row is found, and LayoutRowId is 0.
    db.exec(QStringLiteral("delete from s_debris"));
    EXPECT_EQ(BuildHistoryGrid(Auto, db)->LayoutRowId, 0);
}

// Relies on the demo database having at least one ad in each section with history. Each ad gets
// exactly one version, so every first master has one child.
TEST(HistoryGrid, QueriesRunOnTheDemoDatabase)
{
    test::TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Database db;
    db.open(folder.dbPath());
    // One saved version of every ad, of the ad's own type.
    std::set<std::string_view> done;
    // The done set skips a section whose history table was already filled. Sections sharing a
    // table therefore do not get two versions per ad.
    for (int s = 0; s < kSectionCount; ++s) {
        if (!HasHistory(s) || !done.insert(ResTables[s]).second)
            continue;
        const QString base = ToQString(BaseTables[s]);
        const QString res = ToQString(ResTables[s]);
        const bool typed = base == QLatin1String("basetyre");
        // %2 appears twice, in the column list and in the select list. For basetyre both get ",
        // id_s_typetyre", copying each ad's tyre type into its version. For Auto the text reads:
        // insert into autobase_res (par_id, pr, dateres) select id, 'add', '45000,5' from
        // autobase.
        db.exec(QStringLiteral("insert into %1 (par_id, pr, dateres%2) select id, 'add', '45000,5'%2 from %3")
                    .arg(res, typed ? QStringLiteral(", id_s_typetyre") : QString(), base));
    }
    for (int s = 0; s < kSectionCount; ++s) {
        const auto grid = BuildHistoryGrid(s, db);
        grid->Connection = &db;
        // A section without history gets only the tree column and is never refreshed.
        if (!HasHistory(s)) {
            EXPECT_EQ(grid->ColumnCount(), 1) << s;
            continue;
        }
        ASSERT_NO_THROW(grid->Refresh(true)) << s;
        ASSERT_GT(grid->RowCount(), 1) << s;
        // Row 1 is a master (Kind 0) with its one version. After Expand, row 2 is that version
        // (Kind 1), with pr 'add' as Extra1 and the master's MasterId.
        ASSERT_EQ(grid->Row(1)->Kind, 0) << s;
        EXPECT_EQ(grid->Row(1)->ChildCount, 1) << s;
        ASSERT_NO_THROW(grid->Expand(1)) << s;
        ASSERT_EQ(grid->Row(2)->Kind, 1) << s;
        EXPECT_EQ(grid->Row(2)->Extra1, QStringLiteral("add")) << s;
        EXPECT_EQ(grid->Row(2)->MasterId, grid->Row(1)->MasterId) << s;
        // Every cell of the version row must format without throwing.
        for (int p = 0; p < grid->ColCount() - 1; ++p)
            EXPECT_NO_THROW(grid->CellText(p, 2));
        EXPECT_EQ(grid->TreeMark(1), QStringLiteral("-")) << s;
    }
}

// Every column of every history grid sorts on the real section queries,
// alone and with Ctrl: the Tuning "Name" column names a field that several
// of the joined tables have.
TEST(HistoryGrid, EveryColumnSortsAloneAndWithCtrl)
{
    test::TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Database db;
    db.open(folder.dbPath());
    // Each column except those with State 2 is clicked twice, plain and then with Ctrl. The row
    // count must survive each reload.
    for (int s = 0; s < kSectionCount; ++s) {
        if (!HasHistory(s))
            continue;
        const auto grid = BuildHistoryGrid(s, db);
        grid->Connection = &db;
        ASSERT_NO_THROW(grid->Refresh(true)) << s;
        const int rows = grid->RowCount();
        int previous = -1;
        for (int p = 0; p < grid->ColCount() - 1; ++p) {
            // ColumnAt can give null for a position; such positions are skipped, like State 2
            // columns.
            const TKColumn* c = grid->ColumnAt(p);
            if (!c || c->State == 2)
                continue;
            for (bool ctrl : {false, true}) {
                EXPECT_NO_THROW(grid->SortClick(p, ctrl)) << s << " " << c->MasterField.toStdString() << " " << ctrl;
                EXPECT_EQ(grid->RowCount(), rows) << s;
            }
            EXPECT_EQ(c->SortOrder, 1) << s << " " << c->MasterField.toStdString();   // descending, then ascending
            if (previous >= 0) {
                // Ctrl-clicking the previous column adds it as a second key behind the current
                // one.
                EXPECT_NO_THROW(grid->SortClick(previous, true)) << s;   // two sorted columns
                EXPECT_EQ(grid->SortColumns.size(), 2) << s;
            }
            previous = p;
        }
    }
}

// Tuning ads sorted by their name, the ad table's own.
TEST(HistoryGrid, TuningSortsByTheAdsName)
{
    test::TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Database db;
    db.open(folder.dbPath());
    db.exec(QStringLiteral("delete from basetuning"));
    db.exec(QStringLiteral("insert into basetuning (id, name, id_s_town) values (1, 'Bravo', 1), (2, 'Alpha', 2),"
                           " (3, 'Charlie', 1)"));
    const auto grid = BuildHistoryGrid(Tuning, db);
    grid->Connection = &db;
    grid->Refresh(true);
    int name = -1;
    // If several positions have "name" as master field, the last one is used.
    for (int p = 0; p < grid->ColCount() - 1; ++p)
        if (grid->ColumnAt(p) && grid->ColumnAt(p)->MasterField == QLatin1String("name"))
            name = p;
    ASSERT_GE(name, 0);
    grid->SortClick(name, false);   // descending
    QList<qint64> ids;
    for (int r = 1; r < grid->RowCount(); ++r)
        ids << grid->Row(r)->MasterId;
    // Descending by name gives Charlie (3), Bravo (1), Alpha (2).
    EXPECT_EQ(ids, (QList<qint64>{3, 1, 2}));
}

// HandOverHistoryGrid keeps one grid per section. Asking twice for Tyre gives the same object and
// Wheel a different one, each built with its section's condition and columns.
TEST(HistoryGrid, HandedOverConfigurationsStayAndAreReused)
{
    test::TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Database db;
    db.open(folder.dbPath());
    const TGridExt* first = HandOverHistoryGrid(Tyre, db);
    const TGridExt* again = HandOverHistoryGrid(Tyre, db);
    const TGridExt* wheel = HandOverHistoryGrid(Wheel, db);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, wheel);
    EXPECT_EQ(first->FixedCondition, WhereFragment(Tyre, kWhereAlone));
    EXPECT_EQ(wheel->ColumnCount(), int(HistoryColumns[Wheel].size()) + 1);
}
