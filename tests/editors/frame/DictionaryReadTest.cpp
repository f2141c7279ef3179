// How a list of a large dictionary table is read, on the demo database with
// its towns, makes and a make's models grown, some of the names stored as
// character references, some shared by several rows: in one pass, one
// statement over the table that SQLite does not sort (its sorter writes a
// large table out to disk and reads it back), the rows shown in the order
// of their shown names, those of one name in the order of the file; a
// filter's table in the order of the file, its names' order made with the
// read, so that a key sorts nothing. The makes, like the towns, are read
// when a list first shows them, not by the dictionaries' load. And after a
// directories update changed a table, its lists are read again at their
// next showing, and an editor that shows them chooses its defaults again.

#include "core/text/PackedTexts.h"
#include "core/text/TextHelpers.h"
#include "tests/editors/EditorFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace kt::test {
namespace {

constexpr int kGrown = 6000;   // rows added to each table: enough for the name order of a large list

// What the statements of a connection that read a table did while noted.
class TableReads {
public:
    TableReads(Database& db, const char* table)
        : m_db(db.handle()),
          m_reads(QStringLiteral("\\bfrom\\s+\"?%1\\b").arg(QLatin1String(table)), QRegularExpression::CaseInsensitiveOption)
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, &TableReads::Note, this);
    }
    ~TableReads() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int statements = 0;   // run to their end
    int rows = 0;         // given
    int sorts = 0;        // sorts SQLite ran for them

private:
    static int Note(unsigned type, void* self, void* statement, void*)
    {
        auto* reads = static_cast<TableReads*>(self);
        auto* st = static_cast<sqlite3_stmt*>(statement);
        if (!reads->m_reads.match(QString::fromUtf8(sqlite3_sql(st))).hasMatch())
            return 0;
        if (type == SQLITE_TRACE_ROW) {
            ++reads->rows;
        } else {
            ++reads->statements;
            reads->sorts += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 0);
        }
        return 0;
    }
    sqlite3* m_db;
    QRegularExpression m_reads;
};

// A name stored as character references ("&#1041;&#1072;..."), the blank
// and the digits too.
QString AsReferences(const QString& name)
{
    QString refs;
    for (const QChar c : name)
        refs += QStringLiteral("&#%1;").arg(c.unicode());
    return refs;
}

// Rows given to a table after its own (ids from 1000): names of a few stems
// and numbers, sharing their beginnings, every third stored as character
// references, every seventh twice (the same shown name, stored once as
// references and once as it is).
void Grow(const char* table, const char* extraColumn = nullptr, const char* extraValue = nullptr)
{
    const QStringList stems{QStringLiteral("Mirny "), QStringLiteral("Mirny-"), QStringLiteral("Байкальск "),
                            QStringLiteral("Байкальски "), QStringLiteral("Ivanovka "), QStringLiteral("ивановка ")};
    Database& db = TDtModMain::Instance().DB1;
    db.exec(QStringLiteral("begin"));
    int id = 1000;
    for (int i = 0; i < kGrown; ++i) {
        const QString name = stems[i % stems.size()] + QString::number(i * 7919 % 10007);
        for (int copy = 0; copy < (i % 7 == 0 ? 2 : 1); ++copy) {
            const QString stored = (i % 3 == 0) != (copy == 1) ? AsReferences(name) : name;
            if (extraColumn)
                db.exec(QStringLiteral("insert into %1 (id, name, %2) values (?, ?, ?)").arg(QLatin1String(table), QLatin1String(extraColumn)),
                        {id++, stored, QString::fromUtf8(extraValue)});
            else
                db.exec(QStringLiteral("insert into %1 (id, name) values (?, ?)").arg(QLatin1String(table)), {id++, stored});
        }
    }
    db.exec(QStringLiteral("commit"));
}

// A name's code points: the order of names SQLite gives UTF-8 texts.
std::vector<uint> CodePoints(const QString& name)
{
    const QList<uint> points = name.toUcs4();
    return {points.begin(), points.end()};
}

// The rows of a statement as shown (name, id), in the order of the file,
// or sorted by their shown names (rows of one name in the file's order).
std::vector<std::pair<QString, int>> ShownRows(const QString& sql, bool byName)
{
    std::vector<std::pair<QString, int>> rows;
    for (const QStringList& row : SecondConnection(TDtModMain::Instance().DB1.path()).rows(sql))
        rows.emplace_back(DecodeCharRefs(row.value(1)), row.value(0).toInt());
    if (byName)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return CodePoints(a.first) < CodePoints(b.first); });
    return rows;
}

// The items of a list (name, id), after its first skip items.
std::vector<std::pair<QString, int>> ListRows(const QAbstractItemModel& list, int skip)
{
    std::vector<std::pair<QString, int>> rows;
    for (int r = skip; r < list.rowCount(); ++r) {
        const QModelIndex i = list.index(r, 0);
        rows.emplace_back(i.data().toString(), i.data(Qt::UserRole).value<TDataEnum>().Id);
    }
    return rows;
}

class DictionaryReadTest : public EditorTest {};

// Each list read in one pass of one statement, unsorted by SQLite, showing
// its rows in their order; a key typed into it sorts nothing.
TEST_F(DictionaryReadTest, ALargeListIsReadInOnePassAndShownInTheOrderOfItsShownNames)
{
    Grow("s_town");
    Grow("s_firms", "type_of_firm", "_auto_");
    Grow("s_marks", "id_s_firms", "1");
    LoadDictionaries();
    // The lists alone, without the editors that would read more as their lists fill.
    newAuto.reset();
    editAuto.reset();
    Database& db = TDtModMain::Instance().DB1;
    DictionaryModels& models = DictionaryModels::Program();
    QObject owner;
    struct Case {
        const char* what;
        const char* table;
        QString sql;   // the rows it shows, in the order of the file
        bool byName;
        std::function<const QAbstractItemModel*()> show;
        int skip;   // first items before the rows
    };
    const Case cases[] = {
        {"the towns", "s_town", QStringLiteral("select id, name from s_town"), true,
         [&] {
             models.Show(db, QString::fromLatin1(dict::Town));
             return models.model(QString::fromLatin1(dict::Town));
         },
         0},
        {"the cars' makes", "s_firms", QStringLiteral("select id, name from s_firms where type_of_firm like '%_auto_%'"),
         true,
         [&] {
             models.Show(db, QString::fromLatin1(dict::FirmsAuto));
             return models.model(QString::fromLatin1(dict::FirmsAuto));
         },
         0},
        {"a make's models", "s_marks", QStringLiteral("select id, name from s_marks where id_s_firms = 1"), true,
         [&] {
             auto* list = new DictionaryModel(DictLead::None, &owner);
             list->setRows(models.followingRows(
                 db, QStringLiteral("SELECT id, name FROM s_marks WHERE id_s_firms = ? ORDER BY name"), 1));
             return list;
         },
         0},
        {"every make, a filter's table", "s_firms", QStringLiteral("select 0, name from s_firms"), false,
         [&] {
             return models.wholeTable(db, QStringLiteral("s_firms"), QStringLiteral("name"), QStringLiteral("any"),
                                      &owner);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableReads reads(db, c.table);
        const quint64 sortedBefore = PackedTexts::textsSorted();
        const QAbstractItemModel* list = c.show();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(reads.statements, 1);
        EXPECT_EQ(reads.sorts, 0) << "sorted by SQLite";
        const std::vector<std::pair<QString, int>> expected = ShownRows(c.sql, c.byName);
        EXPECT_GT(expected.size(), static_cast<std::size_t>(kGrown));
        EXPECT_EQ(reads.rows, static_cast<int>(expected.size()));
        std::vector<std::pair<QString, int>> shown = ListRows(*list, c.skip);
        if (!c.byName)
            for (auto& row : shown)
                row.second = 0;   // a filter's list carries no id
        EXPECT_TRUE(shown == expected);
        EXPECT_EQ(PackedTexts::textsSorted() - sortedBefore, expected.size()) << "one name order, made with the read";
        // Typed letters (a name stored as references, in lower case) read a
        // few names, sort none, and find the first row that reading the
        // list finds.
        std::vector<QString> stems;
        for (const auto& row : expected)
            if (row.first.startsWith(QStringLiteral("Байкальск ")))
                stems.push_back(row.first);
        ASSERT_FALSE(stems.empty());
        const QString typed = stems[stems.size() / 2].toLower();
        const auto first = std::find_if(expected.begin(), expected.end(), [&typed](const auto& row) {
            return row.first.startsWith(typed, Qt::CaseInsensitive);
        });
        const quint64 sortedRead = PackedTexts::textsSorted();
        const quint64 before = PackedTexts::textsRead();
        const QModelIndexList found = list->match(list->index(0, 0), Qt::DisplayRole, typed);
        EXPECT_EQ(PackedTexts::textsSorted(), sortedRead);
        EXPECT_LE(PackedTexts::textsRead() - before, 2000u);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].row(), c.skip + static_cast<int>(first - expected.begin()));
        // An item is found by its id (the rows were read in the order of their ids).
        if (const auto* byId = dynamic_cast<const DictionaryModel*>(list); byId && c.byName) {
            for (const std::size_t at : {std::size_t(0), expected.size() / 3, expected.size() - 1})
                EXPECT_EQ(byId->lastItemOfId(expected[at].second), c.skip + static_cast<int>(at));
        }
    }
}

// The makes of each kind are read when a list first shows them, as the
// towns are: the dictionaries' load asks only whether the cars have a make.
TEST_F(DictionaryReadTest, TheMakesAreReadWhenAListFirstShowsThem)
{
    Database& db = TDtModMain::Instance().DB1;
    TableReads reads(db, "s_firms");
    LoadDictionaries();
    EXPECT_LE(reads.rows, 1);
    EXPECT_EQ(Combo(*newAuto, "CBFirms")->count(), 0);
    EXPECT_TRUE(messages.texts().isEmpty());
    ASSERT_TRUE(OpenNewAdEditor(0));
    EXPECT_EQ(Combo(*newAuto, "CBFirms")->count(), Count(QStringLiteral("s_firms where type_of_firm like '%auto%'")));
    EXPECT_EQ(Combo(*editAuto, "CBFirms")->count(), Combo(*newAuto, "CBFirms")->count());   // one shared list
}

// A directories update that changed a table (one that stopped after it
// included) makes every list of it unread: the next showing reads the
// file's rows (the editors' makes and a make's models, a filter's makes),
// until then the lists show what they showed; the lists of a table it did
// not change are not read again.
TEST_F(DictionaryReadTest, AfterAnUpdateChangedATableItsListsAreReadAgain)
{
    Database& db = TDtModMain::Instance().DB1;
    QObject owner;
    DictionaryModels& models = DictionaryModels::Program();
    const auto everyMake = [&] {
        return models.wholeTable(db, QStringLiteral("s_firms"), QStringLiteral("name"), QStringLiteral("any"), &owner)
            ->rowCount();
    };
    ASSERT_TRUE(OpenNewAdEditor(0));
    newAuto->CancelClick();
    QComboBox* makes = Combo(*newAuto, "CBFirms");
    const QStringList makesBefore = Items(makes);
    const QStringList townsBefore = Items(Combo(*newAuto, "CBTown"));
    const int filterMakes = everyMake();
    const int make = ComboSelectedId(makes);
    const QStringList modelsBefore = Items(Combo(*newAuto, "CBMarks"));
    // What the update wrote.
    db.exec(QStringLiteral("insert into s_firms (id, name, type_of_firm) values (20, 'Zeta Motors', '_auto_')"));
    db.exec(QStringLiteral("insert into s_marks (id, id_s_firms, name) values (51, ?, 'Zeta')"), {make});
    db.exec(QStringLiteral("insert into s_town (id, name) values (90, 'Artem')"));
    TableReads townReads(db, "s_town");
    models.TableChanged(QStringLiteral("s_firms"));
    models.TableChanged(QStringLiteral("S_MARKS"));
    EXPECT_EQ(Items(makes), makesBefore);   // shown as it was until read again
    ASSERT_TRUE(OpenNewAdEditor(0));
    EXPECT_EQ(Items(makes).size(), makesBefore.size() + 1);
    EXPECT_TRUE(Items(makes).contains(QStringLiteral("Zeta Motors")));
    EXPECT_EQ(ComboSelectedId(makes), make);
    EXPECT_EQ(Items(Combo(*newAuto, "CBMarks")).size(), modelsBefore.size() + 1);
    EXPECT_TRUE(Items(Combo(*newAuto, "CBMarks")).contains(QStringLiteral("Zeta")));
    EXPECT_EQ(everyMake(), filterMakes + 1);
    EXPECT_EQ(Items(Combo(*newAuto, "CBTown")), townsBefore);   // its table was not changed
    EXPECT_EQ(townReads.statements, 0);
}

} // namespace
} // namespace kt::test
