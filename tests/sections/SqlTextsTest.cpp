/*
 * Runs every section's SQL texts against the starter database the way their readers assemble them,
 * with WHERE fragments, filters and orders appended, and checks what the statements return. The
 * fixture opens the database in a temporary program folder before each test. Values, OpenError and
 * Insert wrap a query, an opening attempt and an insert that returns its new row id. Further tests
 * pin the blanks at the ends of the texts, the start-up check of each dictionary table, the fixed
 * value lists, and the like conditions that split truck tyres from car tyres.
 */
#include "core/db/Database.h"
#include "sections/DictTables.h"
#include "sections/SectionRegistry.h"
#include "sections/SectionState.h"
#include "sections/SqlTexts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace kt;
using namespace kt::test;

namespace {

class SqlTextsTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(folder.dbPath()); }

    // Opens the statement and walks it from first to eof, collecting each row's text of the field.
    // Duplicates collapse, so only distinct values are compared.
    std::set<QString> Values(const QString& sql, const QString& field)
    {
        Query q(db);
        q.open(sql);
        std::set<QString> values;
        for (q.first(); !q.eof(); q.next())
            values.insert(q.fieldAsText(field));
        return values;
    }

    // "" when the statement opens, else SQLite's message.
    QString OpenError(const QString& sql, const SqlParams& params = {})
    {
        // Only DbError is caught; any other exception escapes and fails the test.
        try {
            Query q(db);
            q.open(sql, params);
            return QString();
        } catch (const DbError& e) {
            return e.message();
        }
    }

    // Runs the statement and returns the row id that SQLite assigned to the last insert on this
    // connection.
    qint64 Insert(const QString& sql, const SqlParams& params)
    {
        db.exec(sql, params);
        return db.lastInsertRowId();
    }

    TempProgramFolder folder;
    Database db;
};

// Builds a trace label from the section name and the text's index, which must be 0 to 3.
std::string Name(int section, int index)
{
    static const char* kNames[] = {"list query", "edit query", "full view", "history query"};
    return std::string(SectionNames[section]) + ' ' + kNames[index];
}

} // namespace

TEST_F(SqlTextsTest, EveryTextRunsAsItsReadersComposeIt)
{
    // The owner's program ID, bound to each id_user = ? placeholder.
    const SqlParams owner{QStringLiteral("ABCD1")};
    for (int s = 0; s < kSectionCount; ++s) {
        // Each text first opens on its own, with no clause appended.
        for (int i = 0; i < kSqlTextsPerSection; ++i)
            EXPECT_EQ(OpenError(SqlText(s, i)), QString()) << Name(s, i);
        // The list: head, " WHERE ", fragment 0, the list's own conditions.
        EXPECT_EQ(OpenError(SqlText(s, kListQuery) + QStringLiteral(" WHERE ") + WhereFragment(s, kWhereHead)
                                + QStringLiteral(" local_param <> \"del\" and id_user = ? ") + QString::fromLatin1(kAllStatesFilter)
                                + QStringLiteral(" order by ") + QString::fromLatin1(kDefaultOrderText),
                            owner),
                  QString())
            << Name(s, kListQuery);
        // The upload: edit query, " WHERE ", fragment 0, its own conditions.
        EXPECT_EQ(OpenError(SqlText(s, kEditQuery) + QStringLiteral(" WHERE ") + WhereFragment(s, kWhereHead)
                                + QStringLiteral(" local_value = \"0\" and id_user = ? ORDER BY bs.ID"),
                            owner),
                  QString())
            << Name(s, kEditQuery);
        // The history view: the full view with fragment 1 alone, and the
        // earlier versions of one ad.
        if (!WhereLists[s][kWhereAlone].empty()) {
            // Sections whose second fragment is empty are skipped here.
            EXPECT_EQ(OpenError(SqlText(s, kFullView) + QStringLiteral(" WHERE ") + WhereFragment(s, kWhereAlone)), QString())
                << Name(s, kFullView);
        }
        // Binding 1 checks only that the statement compiles with its parameter; no row with par_id
        // 1 needs to exist.
        EXPECT_EQ(OpenError(SqlText(s, kHistoryQuery) + QStringLiteral(" WHERE par_id = ?"), {1}), QString())
            << Name(s, kHistoryQuery);
    }
}

TEST_F(SqlTextsTest, TyreFragmentsKeepTheThreeListsApart)
{
    // One basetyre table, three sections: ads of types 1, 2, 3, and one that
    // is none of them.
    std::map<int, std::set<QString>> idsByType;
    // Type 3 is inserted twice, so TyreWheel's set holds two ids, and type 4 must appear in none
    // of the three lists.
    for (int type : {1, 2, 3, 3, 4}) {
        const qint64 id = Insert(QStringLiteral("insert into basetyre (id_s_typetyre, local_param, local_value, id_user, saled) "
                                                "values (?, 'add', '0', 'ABCD1', 0)"),
                                 {type});
        idsByType[type].insert(QString::number(id));
    }
    const std::pair<int, int> kCases[] = {{Tyre, 1}, {Wheel, 2}, {TyreWheel, 3}};
    for (auto [section, type] : kCases) {
        // The head fragment ends in "and", so a condition must follow it; local_param <> "del"
        // completes it.
        const QString head = QStringLiteral(" WHERE ") + WhereFragment(section, kWhereHead) + QStringLiteral(" local_param <> \"del\"");
        EXPECT_EQ(Values(SqlText(section, kListQuery) + head, QStringLiteral("id")), idsByType[type]) << section;
        EXPECT_EQ(Values(SqlText(section, kEditQuery) + head, QStringLiteral("id")), idsByType[type]) << section;
        // The full view names its id main_ident, so ids are compared through that field.
        EXPECT_EQ(Values(SqlText(section, kFullView) + QStringLiteral(" WHERE ") + WhereFragment(section, kWhereAlone),
                         QStringLiteral("main_ident")),
                  idsByType[type])
            << section;
    }
}

TEST_F(SqlTextsTest, FullViewsNameTheLastEditor)
{
    // id_user of a current ad is the owner's program ID; l_ktuser is the id
    // of the user who changed it last, whom the history view shows.
    const qint64 user = Insert(QStringLiteral("insert into users (login, name, lname, pass, disk_ident, user_ident) "
                                              "values ('anna', 'Anna', 'Berg', '', 'ABCD', '1')"),
                               {});
    const struct {
        int section;
        const char* insert;
    } kCases[] = {
        {Tuning, "insert into basetuning (id_user, l_ktuser, local_param, local_value) values ('ABCD1', ?, 'add', '0')"},
        {Sound, "insert into basesound (id_user, l_ktuser, local_param, local_value) values ('ABCD1', ?, 'add', '0')"},
        {PowerParts, "insert into basepowerparts (id_user, l_ktuser, local_param, local_value) values ('ABCD1', ?, 'add', '0')"},
        {MotoParts, "insert into basemotoparts (id_user, l_ktuser, local_param, local_value) values ('ABCD1', ?, 'add', '0')"},
    };
    for (const auto& c : kCases) {
        // Each ad stores the user's row id as l_ktuser while id_user stays ABCD1. Finding exactly
        // one row with login anna shows that the full view joins through l_ktuser.
        const qint64 ad = Insert(QString::fromLatin1(c.insert), {user});
        Query q(db);
        q.open(SqlText(c.section, kFullView) + QStringLiteral(" WHERE bs.id = ?"), {ad});
        ASSERT_EQ(q.recordCount(), 1) << c.section;
        EXPECT_EQ(q.fieldAsText(QStringLiteral("main_ident")), QString::number(ad)) << c.section;
        EXPECT_EQ(q.fieldAsText(QStringLiteral("u_login")), QStringLiteral("anna")) << c.section;
    }
}

TEST(SqlTexts, KeepTheirBlanksAtBothEnds)
{
    // Readers append their clauses directly: a lost or added blank at an end
    // changes the statement they build.
    const struct {
        int section, index;
        std::string_view begins, ends;
    } kCases[] = {
        {Auto, kListQuery, "SELECT  sat.name AS name_type,", "LEFT JOIN s_name_engine en ON bs.enginetype=en.id "},
        {Auto, kFullView, " SELECT  sat.name  AS name_type,", "ON bs.l_ktuser=usr.id "},
        {Tyre, kEditQuery, "SELECT  tw.name    AS name_weather,", "ON bs.id_s_typetyre_category = stcat.id"},
        {Sound, kListQuery, "SELECT bs.id_trv      as KTNum,", "fs_a ON fs_a.id = bs.id_a_firms "},
        {PowerParts, kListQuery, "  SELECT                              bs.id,", "ON bs.id_s_compl  = sc.id"},
        {MotoParts, kEditQuery, "  SELECT    bs.id,", "ON stm.id = bs.id_s_typemoto "},
        {MotoParts, kFullView, "  SELECT    bs.id as main_ident,   bs.pricein,", "ON bs.l_ktuser = usr.id "},
    };
    for (const auto& c : kCases) {
        // The raw views are compared before any conversion, so blanks at both ends count.
        const std::string_view text = SqlLists[c.section][c.index];
        EXPECT_EQ(text.substr(0, c.begins.size()), c.begins) << Name(c.section, c.index);
        EXPECT_EQ(text.substr(text.size() - c.ends.size()), c.ends) << Name(c.section, c.index);
    }
    // The head fragment ends with "and" and a blank, ready for a following condition; the lone
    // fragment ends with a blank only.
    EXPECT_EQ(WhereLists[Wheel][kWhereHead], " (id_s_typetyre = \"2\") and ");
    EXPECT_EQ(WhereLists[Wheel][kWhereAlone], " (id_s_typetyre = \"2\") ");
    // Both lookups check their indexes: kSectionCount is one past the last section, and 2 is past
    // the last fragment.
    EXPECT_THROW(SqlText(kSectionCount, 0), std::out_of_range);
    EXPECT_THROW(WhereFragment(0, 2), std::out_of_range);
}

TEST_F(SqlTextsTest, EveryDictionaryTableAnswersTheStartUpTest)
{
    // The start-up test runs "select id from " + the table name; entry 19
    // keeps its leading blank.
    EXPECT_EQ(DictTables[19].Table, " s_typetyre_pcd");
    // Every table must have Check set to 1 and an id column; the leading blank of entry 19 still
    // gives a statement that opens.
    for (const RDict& d : DictTables) {
        EXPECT_EQ(d.Check, 1);
        Query q(db);
        EXPECT_NO_THROW(q.open(QStringLiteral("select id from ") + ToQString(d.Table))) << d.Table;
    }
}

TEST(ValueLists, HoldTheFixedChoicesInOrder)
{
    // Three lists indexed by kNTCBCondition, kNTCBSold and kNTCBCompleteness; the first entry of
    // the completeness list stores "-" as both text and value.
    ASSERT_EQ(NTCBArray.size(), 3u);
    EXPECT_EQ(NTCBArray[kNTCBSold].size(), 2u);
    EXPECT_EQ(NTCBArray[kNTCBCondition][1].Text, "used");
    EXPECT_EQ(NTCBArray[kNTCBSold][1].Text, "Unsell");
    ASSERT_EQ(NTCBArray[kNTCBCompleteness].size(), 6u);
    EXPECT_EQ(NTCBArray[kNTCBCompleteness][0].Text, "-");
    EXPECT_EQ(NTCBArray[kNTCBCompleteness][0].Value, "-");   // as the store keeps it
    EXPECT_EQ(NTCBArray[kNTCBCompleteness][1].Value, "1");
    EXPECT_EQ(YesNoArray[0][0].YesText, "Available");
    ASSERT_EQ(LikeArray[0].size(), 2u);
    // The two conditions are complements: the first keeps sizes with a blank before LT after
    // upper-casing, the second keeps all others.
    EXPECT_EQ(LikeArray[0][0].Condition, " and (upper (tr_size) like \"% LT%\") ");
    EXPECT_EQ(LikeArray[0][1].Condition, " and (not ( upper (tr_size) like \"% LT%\"))");
}

TEST_F(SqlTextsTest, LikeConditionsTellTruckTyresFromCarTyres)
{
    // Three tyre sizes: one with LT after a blank, one with LT attached to the rim size, and one
    // without LT.
    for (const char* size : {"195/65 R15", "225/75 R16 LT", "7.50 R16LT"})
        Insert(QStringLiteral("insert into basetyre (id_s_typetyre, tr_size, local_param, local_value, id_user) "
                              "values (1, ?, 'add', '0', 'ABCD1')"),
               {QString::fromLatin1(size)});
    const QString head = SqlText(Tyre, kListQuery) + QStringLiteral(" WHERE ") + WhereFragment(Tyre, kWhereHead)
                       + QStringLiteral(" local_param <> \"del\"");
    // Only "225/75 R16 LT" contains " LT". "7.50 R16LT" has no blank before LT, so the pattern
    // misses it and it falls among the car tyres.
    EXPECT_EQ(Values(head + ToQString(LikeArray[0][0].Condition), QStringLiteral("tr_size")),
              (std::set<QString>{QStringLiteral("225/75 R16 LT")}));
    EXPECT_EQ(Values(head + ToQString(LikeArray[0][1].Condition), QStringLiteral("tr_size")),
              (std::set<QString>{QStringLiteral("195/65 R15"), QStringLiteral("7.50 R16LT")}));
}
