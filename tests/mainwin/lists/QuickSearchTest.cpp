// The quick search's condition, run inside the real list queries on a copy
// of the demo database.

#include "core/db/Database.h"
#include "mainwin/lists/QuickSearch.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "store/FilterRow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kt::test {
namespace {

class QuickSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database opened is the copy inside folder, so the inserts below change only that
        // copy.
        db.open(folder.dbPath());
        // Registered before any query is opened, so every query this fixture runs on db has these
        // functions available.
        RegisterTextFunctions(db);
        // Tuning ads with a firm (s_firms 1 "Demo Motors", 2 "Sample Autoworks").
        const char* rows[][4] = {
            {"1", "Rim set R17", "", "1"},
            {"2", "Spoiler \"GT\" 50% off", "", "2"},
            {"3", "Шины Зимние", "ask for Иван", "1"},
            {"4", "шины летние", "", "2"},
            {"5", "Mirror", "O'Neil's", "1"},
        };
        // Each row binds id, name, note and firm id as text; local_value '0' and id_user 1 are
        // fixed. Rows 3 and 4 differ only in the case of the first word, row 2 holds double quotes
        // and a percent sign, and row 5 a single quote, so the cases below can test case folding,
        // quoting and wildcards.
        for (const auto& r : rows)
            db.exec(QStringLiteral("insert into basetuning (id, name, note, id_s_firms, local_value, id_user) "
                                   "values (?, ?, ?, ?, '0', 1)"),
                    {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), QString::fromUtf8(r[3])});
    }

    // Builds the section's full list query: its list SQL, " WHERE ", the section's where head,
    // then "1=1" so the appended condition always follows a complete term, which is how an empty
    // search (empty condition) still gives valid SQL and all rows. Ordering by bs.id lets results
    // be compared as ordered id lists.
    QString listQuery(int s, const QString& condition) const
    {
        return QString::fromUtf8(SqlLists[s][kListQuery].data()) + QStringLiteral(" WHERE ") +
               QString::fromUtf8(WhereLists[s][kWhereHead].data()) + QStringLiteral(" 1=1 ") + condition +
               QStringLiteral(" order by bs.id");
    }

    // Builds the Tuning condition for the typed text, opens the list query with the condition's
    // params bound separately, and collects the id column in bs.id order.
    QStringList tuningIds(const QString& typed)
    {
        const SqlCondition c = BuildQuickSearchCondition(int(Section::Tuning), typed);
        Query q(db);
        q.open(listQuery(int(Section::Tuning), c.text), c.params);
        QStringList ids;
        for (q.first(); !q.eof(); q.next())
            ids << q.fieldAsText(QStringLiteral("id"));
        return ids;
    }

    TempProgramFolder folder{QStringLiteral(KT_DEMO_DB)};
    Database db;
};

// An empty search keeps all five ads; "sample auto" matches ads 2 and 4 because both belong to
// firm 2, reached through the list query's join. The last case returns nothing, showing the typed
// text stays a bound value and never becomes part of the SQL.
TEST_F(QuickSearchTest, TuningSearchFindsTypedTextInNamesNotesAndDictionaries)
{
    const struct {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"", {"1", "2", "3", "4", "5"}},
        {"RIM", {"1"}},                     // the ad's own name (was an ambiguous column)
        {"sample auto", {"2", "4"}},        // the firm's name through its join
        {"\"gt\"", {"2"}},                  // double quotes are plain text
        {"o'neil's", {"5"}},                // so are single quotes
        {"50%", {"2"}},
        {"r%17", {"1"}},                    // % matches any run of characters
        {"mi_ror", {"5"}},                  // _ matches one character
        {"ШИНЫ", {"3", "4"}},               // Cyrillic in either case
        {"иван", {"3"}},
        {"\") or (1=1", {}},
    };
    // Each mismatch is reported with the typed text that produced it.
    for (const auto& c : cases)
        EXPECT_EQ(tuningIds(QString::fromUtf8(c.typed)), c.ids) << c.typed;
}

// For every section, the condition for "x" carries exactly one param per quick search column, and
// its list query opens without throwing, so every searched column resolves inside that section's
// query.
TEST_F(QuickSearchTest, EverySectionsSearchRunsInItsListQuery)
{
    for (int s = 0; s < kSectionCount; ++s) {
        const SqlCondition c = BuildQuickSearchCondition(s, QStringLiteral("x"));
        EXPECT_EQ(int(c.params.size()), QuickSearchColumns(s).size());
        Query q(db);
        EXPECT_NO_THROW(q.open(listQuery(s, c.text), c.params)) << "section " << s;
    }
}

// Car audio and motorcycle parts search their own texts too: a search
// that found nothing there used to leave the whole list on screen.
TEST_F(QuickSearchTest, CarAudioAndMotorcyclePartsFindTheirAds)
{
    // Sound ads are searched by model and note; the second row's note is found by lowercase
    // Cyrillic below.
    db.exec(QStringLiteral("insert into basesound (id, model, note, local_value, id_user) values "
                           "(1, 'Bass Box 300', '', '0', 1), (2, 'Tweeter', 'ask for Пётр', '0', 1)"));
    // Motorcycle parts are also searched by mark: "yzf" finds row 2 only through that column.
    db.exec(QStringLiteral("insert into basemotoparts (id, name, mark, note, local_value, id_user) values "
                           "(1, 'Chain kit', 'CBR', '', '0', 1), (2, 'Mirror', 'YZF', '', '0', 1)"));
    struct Case {
        Section section;
        const char* typed;
        QStringList ids;
    } cases[] = {
        {Section::Sound, "bass", {"1"}},
        {Section::Sound, "пётр", {"2"}},
        {Section::Sound, "zzzz-nothing", {}},
        {Section::MotoParts, "CHAIN", {"1"}},
        {Section::MotoParts, "yzf", {"2"}},
        {Section::MotoParts, "zzzz-nothing", {}},
    };
    for (const Case& c : cases) {
        const SqlCondition condition = BuildQuickSearchCondition(int(c.section), QString::fromUtf8(c.typed));
        // A non-empty search must give a non-empty condition; otherwise a search with no matches
        // would leave every row listed instead of none.
        ASSERT_FALSE(condition.isEmpty()) << c.typed;
        Query q(db);
        q.open(listQuery(int(c.section), condition.text), condition.params);
        QStringList ids;
        for (q.first(); !q.eof(); q.next())
            ids << q.fieldAsText(QStringLiteral("id"));
        EXPECT_EQ(ids, c.ids) << c.typed;
    }
}

// Towns stored as character references are searched as the lists show
// them, in every section that searches its town: Cyrillic, and letters
// outside windows-1251 ("Łódź").
TEST_F(QuickSearchTest, TownsStoredAsCharacterReferencesAreFoundAsShown)
{
    // Towns 9001 and 9002 are stored as character references, 9003 as plain text, so "gorodok 5"
    // finds only row 3 while the Cyrillic searches find only row 1.
    db.exec(QStringLiteral("insert into s_town (id, name) values (9001, ?), (9002, ?), (9003, 'Gorodok 5')"),
            {CharRefs(QStringLiteral("Городок 50")), CharRefs(QStringLiteral("Łódź"))});
    const Section sections[] = {Section::Auto, Section::Spec, Section::Half, Section::Tuning, Section::Tyre,
                                Section::PowerParts, Section::Sound, Section::MotoParts};
    const struct {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"Городок 50", {"1"}},
        {"ГОРОДОК", {"1"}},
        {"łÓDŹ", {"2"}},
        {"%док 5_", {"1"}},           // wildcards still match
        {"ок_5", {"1"}},
        {"gorodok 5", {"3"}},
        {"&#1043;", {}},              // the stored text is not what the list shows
        {"\"Городок", {}},
    };
    for (Section section : sections) {
        const int s = int(section);
        const QString table = ToQString(BaseTables[s]);
        const bool own = s >= int(Section::Tuning);   // id_s_town from Tuning on, l_s_town before
        const QString town = own ? QStringLiteral("id_s_town") : QStringLiteral("l_s_town");
        // Only the tyre table gets id_s_typetyre set to 1; for the other sections both the extra
        // column (%3) and its value (%4) are empty.
        const QString kind = section == Section::Tyre ? QStringLiteral(", id_s_typetyre") : QString();
        // The table is emptied so ids 1 to 3 below are its only rows, each pointing at town 9000 +
        // id.
        db.exec(QStringLiteral("delete from %1").arg(table));
        for (int id = 1; id <= 3; ++id)
            db.exec(QStringLiteral("insert into %1 (id, %2, local_value, id_user%3) values (?, ?, '0', 1%4)")
                        .arg(table, town, kind, kind.isEmpty() ? QString() : QStringLiteral(", 1")),
                    {id, 9000 + id});
        for (const auto& c : cases) {
            const SqlCondition condition = BuildQuickSearchCondition(s, QString::fromUtf8(c.typed));
            Query q(db);
            q.open(listQuery(s, condition.text), condition.params);
            QStringList ids;
            for (q.first(); !q.eof(); q.next())
                ids << q.fieldAsText(QStringLiteral("id"));
            EXPECT_EQ(ids, c.ids) << "section " << s << ": " << c.typed;
        }
    }
}

TEST_F(QuickSearchTest, StoresTheConditionUnlessTheLoadFails)
{
    // The load callback receives the section index; returning true lets QuickSearch keep the new
    // condition, whose first param is the typed text lowercased and wrapped in percent signs
    // ("Rim" becomes "%rim%").
    SectionState state(int(Section::Tuning));
    QList<int> loads;
    EXPECT_TRUE(QuickSearch(state, QStringLiteral("Rim"), [&](int s) { loads << s; return true; }));
    EXPECT_EQ(loads, QList<int>{int(Section::Tuning)});
    EXPECT_EQ(state.quickFilter.params.front(), QVariant(QStringLiteral("%rim%")));

    const SqlCondition kept = state.quickFilter;
    // A load that returns false makes QuickSearch return false and leaves the stored condition
    // exactly as it was before the call.
    EXPECT_FALSE(QuickSearch(state, QStringLiteral("mirror"), [](int) { return false; }));
    EXPECT_EQ(state.quickFilter, kept);

    // An empty search clears the stored condition and still counts as a successful load.
    EXPECT_TRUE(QuickSearch(state, QString(), [](int) { return true; }));
    EXPECT_TRUE(state.quickFilter.isEmpty());
}

} // namespace
} // namespace kt::test
