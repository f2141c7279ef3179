// The column filters' condition, run inside the real list queries on a copy
// of the demo database.

#include "core/db/Database.h"
#include "sections/ListColumns.h"
#include "sections/SectionRegistry.h"
#include "sections/SectionState.h"
#include "sections/SqlTexts.h"
#include "store/FilterRow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kt::test {
namespace {

class FilterRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(folder.dbPath());
        RegisterTextFunctions(db);
        // Tuning ads: id, name, note, firm (1 "Demo Motors"), sold flag, photo.
        const char* tuning[][5] = {
            {"1", "Rim set R17", "1", "0", "a.jpg;"},
            {"2", "Spoiler \"GT\" 50% off", "2", "1", ""},
            {"3", "Шины Зимние", "1", "0", ""},
            {"4", "шины летние", "2", "0", "b.jpg;"},
            {"5", "Ёлочный ароматизатор", "1", "1", ""},
            {"6", "O'Neil 50 pcs", "2", "0", ""},
        };
        for (const auto& row : tuning)
            db.exec(QStringLiteral("insert into basetuning (id, name, id_s_firms, saled, photo, local_value, id_user) "
                                   "values (?, ?, ?, ?, ?, '0', 1)"),
                    {QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2]),
                     QString::fromUtf8(row[3]), QString::fromUtf8(row[4])});
    }

    // The ids the Tuning list shows under the condition of these criteria.
    QStringList tuningIds(const QStringList& criteria) { return sectionIds(int(Section::Tuning), criteria); }

    // The ids a section's list shows under the condition of these criteria.
    QStringList sectionIds(int s, const QStringList& criteria)
    {
        const auto condition = BuildFilterCondition(s, criteria);
        EXPECT_TRUE(condition.has_value());
        Query q(db);
        q.open(QString::fromUtf8(SqlLists[s][kListQuery].data(), qsizetype(SqlLists[s][kListQuery].size())) +
                   QStringLiteral(" WHERE ") + QString::fromUtf8(WhereLists[s][kWhereHead].data()) +
                   QStringLiteral(" 1=1 ") + condition->text + QStringLiteral(" order by bs.id"),
               condition->params);
        QStringList ids;
        for (q.first(); !q.eof(); q.next())
            ids << q.fieldAsText(QStringLiteral("id"));
        return ids;
    }

    static QStringList criterion(int column, const QString& value)
    {
        QStringList values(ColumnCaptions(int(Section::Tuning)).size());
        values[column] = value;
        return values;
    }

    TempProgramFolder folder{QStringLiteral(KT_DEMO_DB)};
    Database db;
};

constexpr int kTuningName = 7;    // edit, column "name"
constexpr int kTuningMark = 3;    // dictionary combo s_firms
constexpr int kTuningSold = 11;   // NTCBArray 0
constexpr int kTuningPhoto = 12;  // YesNoArray 0

TEST_F(FilterRowTest, EditFilterMatchesTypedTextInAnyCaseAndAlphabet)
{
    const struct {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"rim", {"1"}},                  // the ad table's own name, not a dictionary's (no ambiguity)
        {"\"GT\"", {"2"}},               // double quotes are text
        {"o'neil", {"6"}},               // so are single quotes
        {"50%", {"2", "6"}},             // % still matches any run of characters
        {"r_m", {"1"}},                  // _ still matches one character
        {"ШИНЫ", {"3", "4"}},            // Cyrillic in either case, as typed and as stored
        {"зимние", {"3"}},
        {"ёлочный", {"5"}},
        {"x\" or 1=1 or \"", {}},        // typed SQL is only text
    };
    for (const auto& c : cases)
        EXPECT_EQ(tuningIds(criterion(kTuningName, QString::fromUtf8(c.typed))), c.ids) << c.typed;
}

TEST_F(FilterRowTest, ComboFiltersCompareStoredValues)
{
    EXPECT_EQ(tuningIds(criterion(kTuningMark, QStringLiteral("Demo Motors"))), (QStringList{"1", "3", "5"}));
    // A dictionary text equal to a column name is a text, not that column.
    EXPECT_EQ(tuningIds(criterion(kTuningMark, QStringLiteral("name"))), QStringList{});
    EXPECT_EQ(tuningIds(criterion(kTuningSold, QStringLiteral("1"))), (QStringList{"2", "5"}));
    EXPECT_EQ(tuningIds(criterion(kTuningPhoto, QStringLiteral("Available"))), (QStringList{"1", "4"}));
    EXPECT_EQ(tuningIds(criterion(kTuningPhoto, QStringLiteral("No"))), (QStringList{"2", "3", "5", "6"}));
    EXPECT_EQ(tuningIds(criterion(kTuningPhoto, QStringLiteral("maybe"))).size(), 6);

    QStringList all = criterion(kTuningMark, QStringLiteral("Demo Motors"));
    all[kTuningSold] = QStringLiteral("0");
    all[kTuningPhoto] = QStringLiteral("No");
    EXPECT_EQ(tuningIds(all), QStringList{"3"});
}

TEST_F(FilterRowTest, IdAndNameAreTheAdTablesOwn)
{
    EXPECT_EQ(FilterColumnRef("id"), QStringLiteral("bs.id"));
    EXPECT_EQ(FilterColumnRef("name"), QStringLiteral("bs.name"));
    EXPECT_EQ(FilterColumnRef("name_firms"), QStringLiteral("name_firms"));
    EXPECT_EQ(tuningIds(criterion(1, QStringLiteral("4"))), QStringList{"4"});   // the "№" column is bs.id
}

TEST_F(FilterRowTest, EveryFilterableColumnOfEverySectionRunsInItsListQuery)
{
    for (int s = 0; s < kSectionCount; ++s) {
        const auto columns = ListColumns(s);
        QStringList values(int(columns.size()) - 1);
        for (int i = 0; i + 1 < int(columns.size()); ++i)
            values[i] = columns[std::size_t(i)].Convert.FilterEditor == FilterKind::Combo ? QStringLiteral("No")
                                                                                       : QStringLiteral("a");
        const auto condition = BuildFilterCondition(s, values);
        ASSERT_TRUE(condition.has_value());
        Query q(db);
        EXPECT_NO_THROW(q.open(QString::fromUtf8(SqlLists[s][kListQuery].data(), qsizetype(SqlLists[s][kListQuery].size())) +
                                   QStringLiteral(" WHERE ") + QString::fromUtf8(WhereLists[s][kWhereHead].data()) +
                                   QStringLiteral(" 1=1 ") + condition->text,
                               condition->params))
            << "section " << s;
    }
}

// Texts stored as character references are filtered as the lists show them:
// the typed text of an edit filter, and a dictionary name picked from the
// drop-down (which lists the names decoded), in several sections.
TEST_F(FilterRowTest, TextsStoredAsCharacterReferencesAreFilteredAsShown)
{
    db.exec(QStringLiteral("update basetuning set name = ? where id = 1"), {CharRefs(QStringLiteral("Łódź rim"))});
    db.exec(QStringLiteral("update basetuning set name = ? where id = 3"), {CharRefs(QStringLiteral("Шины Зимние"))});
    const struct {
        const char* typed;
        QStringList ids;
    } typed[] = {
        {"ŁÓDŹ", {"1"}}, {"шины", {"3", "4"}}, {"ны_з", {"3"}}, {"%зим%", {"3"}}, {"&#", {}},
    };
    for (const auto& c : typed)
        EXPECT_EQ(tuningIds(criterion(kTuningName, QString::fromUtf8(c.typed))), c.ids) << c.typed;

    db.exec(QStringLiteral("insert into s_town (id, name) values (9001, ?), (9002, ?), (9003, ?)"),
            {CharRefs(QStringLiteral("Городок 50")), CharRefs(QStringLiteral("Łódź")), QStringLiteral("Городок 5")});
    for (int s : {int(Section::Auto), int(Section::Water), int(Section::Tuning), int(Section::Wheel),
                  int(Section::Sound), int(Section::PowerParts)}) {
        const auto columns = ListColumns(s);
        int location = -1;
        for (int i = 0; i + 1 < int(columns.size()); ++i)
            if (columns[std::size_t(i)].Convert.LookupSource == "s_town")
                location = i;
        ASSERT_GE(location, 0) << s;
        const QString table = ToQString(BaseTables[s]);
        const QString town = s >= int(Section::Tuning) ? QStringLiteral("id_s_town") : QStringLiteral("l_s_town");
        const QString kind = s == int(Section::Wheel) ? QStringLiteral(", id_s_typetyre") : QString();
        db.exec(QStringLiteral("delete from %1").arg(table));
        for (int id = 1; id <= 3; ++id)
            db.exec(QStringLiteral("insert into %1 (id, %2, local_value, id_user%3) values (?, ?, '0', 1%4)")
                        .arg(table, town, kind, kind.isEmpty() ? QString() : QStringLiteral(", 2")),
                    {id, 9000 + id});
        const struct {
            QString picked;
            QStringList ids;
        } picks[] = {
            {QStringLiteral("Городок 50"), {"1"}},
            {QStringLiteral("Łódź"), {"2"}},
            {QStringLiteral("Городок 5"), {"3"}},
            {CharRefs(QStringLiteral("Łódź")), {}},   // the stored text is not what the list shows
        };
        for (const auto& c : picks) {
            QStringList values(int(columns.size()) - 1);
            values[location] = c.picked;
            EXPECT_EQ(sectionIds(s, values), c.ids) << "section " << s << ": " << c.picked.toStdString();
        }
    }
}

TEST_F(FilterRowTest, ApplyStoresTheConditionAndReloadsOnlyThatSection)
{
    SectionState state(int(Section::Tuning));
    state.extSearchValues = criterion(kTuningName, QStringLiteral("rim"));
    QList<int> loads;
    ApplyFilterRow(state, [&](int s) { loads << s; return true; });
    EXPECT_EQ(loads, QList<int>{int(Section::Tuning)});
    EXPECT_TRUE(state.extFilter.text.contains(QStringLiteral("bs.name")));

    state.extSearchValues = criterion(kTuningName, QString());   // emptied: no condition at all
    ApplyFilterRow(state, [&](int s) { loads << s; return true; });
    EXPECT_TRUE(state.extFilter.text.isEmpty());
    EXPECT_EQ(loads.size(), 2);

    // A load that fails does not leave its condition behind.
    state.extSearchValues = criterion(kTuningName, QStringLiteral("rim"));
    EXPECT_FALSE(ApplyFilterRow(state, [](int) { return false; }));
    EXPECT_TRUE(state.extFilter.text.isEmpty());
}

} // namespace
} // namespace kt::test
