// What the whole program reads of the dictionary tables as it starts and as
// its editors open: the start reads the editors' dictionaries and no other
// list's rows. A list that follows another's choice (a make's models, a
// category's tuning types or tyre sizes, a sound type's classes and sizes, a
// parts category's types) is read when an editor shows that choice, once
// for every editor that shows it; a table that only a list's filter shows
// whole (the makes of every kind, the engine types ...) when a filter first
// opens it.

#include "core/db/DataModule.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/ListColumns.h"
#include "tests/app/FollowingLists.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <set>

namespace kt::test {
namespace {

constexpr int kGrown = 3000;   // rows added under every parent of a following list

// What one statement text of the program's connection did while noted.
struct StatementUse {
    int runs = 0;
    int rows = 0;
};

// Notes every statement of the program's connection and the rows it yields, by its text.
class DictionaryReads {
public:
    void attach()
    {
        sqlite3_trace_v2(TDtModMain::Instance().DB1.handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &Note, this);
    }
    ~DictionaryReads()
    {
        if (sqlite3* db = TDtModMain::Instance().DB1.handle())
            sqlite3_trace_v2(db, 0, nullptr, nullptr);
    }
    // The statements whose FROM names the table.
    std::map<QString, StatementUse> of(const QString& table) const
    {
        const QRegularExpression reads(QStringLiteral("\\bfrom\\s+\"?%1\"?(\\s|$)").arg(table),
                                       QRegularExpression::CaseInsensitiveOption);
        std::map<QString, StatementUse> found;
        for (const auto& [text, use] : m_use)
            if (reads.match(text).hasMatch())
                found[text] = use;
        return found;
    }

private:
    static int Note(unsigned type, void* self, void* stmt, void*)
    {
        StatementUse& use =
            static_cast<DictionaryReads*>(self)->m_use[QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)))];
        if (type == SQLITE_TRACE_STMT)
            ++use.runs;
        else
            ++use.rows;
        return 0;
    }
    std::map<QString, StatementUse> m_use;
};

QString Text(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Of the start's statements that read the table, those that yielded more
// rows than the one of the directories' check that the table has a row,
// other than the editors' dictionaries.
QStringList ListReads(const DictionaryReads& reads, const QString& table)
{
    std::set<QString> dictionaries;
    for (const DictionarySpec& spec : DictionarySpecs())
        dictionaries.insert(QString::fromLatin1(spec.sql));
    QStringList found;
    for (const auto& [text, use] : reads.of(table))
        if (use.rows > 1 && !dictionaries.contains(text))
            found << QStringLiteral("%1 (%2 rows)").arg(text).arg(use.rows);
    return found;
}

// Runs the program's start on the folder's database, noting the statements
// from the dictionaries' load until the main window is ready; then `then`
// runs (the editors are shown without a loop of their own) and the main
// window closes.
void Start(const TempProgramFolder&, DictionaryReads& reads, const std::function<void()>& then = {})
{
    MessageRecorder messages(mrNo);   // the start's questions: no
    const MainWindowHooks saved = MainHooks();
    MainHooks().loadDictionaries = [&reads](TFrmMain&) {
        reads.attach();
        LoadDictionaries();
    };
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&then] {
        if (then)
            then();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    MainHooks() = saved;
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
}

// No editor shows a list that follows another's choice at the start: none
// is read (1.6 million models of the first make kept the main window black
// for 20 s and more, each editor reading them again).
TEST(ProgramStartLists, TheStartReadsNoListThatFollowsAnothersChoice)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GrowFollowingLists(folder.dbPath(), kGrown);
    DictionaryReads reads;
    Start(folder, reads);

    std::set<QString> tables;
    for (const FollowingList& c : kFollowingLists)
        tables.insert(QString::fromLatin1(c.table));
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(ListReads(reads, table), QStringList());
    }
}

// No filter is open at the start: no table that only a list's filter shows
// whole is read (each of the fourteen sections' filters of a table's names).
TEST(ProgramStartLists, TheStartReadsNoTableOnlyAFilterShows)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    DictionaryReads reads;
    Start(folder, reads);

    std::set<QString> tables;
    for (int section = 0; section < kSectionCount; ++section)
        for (int c = 0; c < static_cast<int>(ListColumns(section).size()); ++c)
            if (ColumnConvert(section, c).FilterEditor == FilterKind::Combo && ColumnConvert(section, c).LookupColumn == "name")
                tables.insert(Text(ColumnConvert(section, c).LookupSource).trimmed());
    ASSERT_FALSE(tables.empty());
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(ListReads(reads, table), QStringList());
    }
}

// The towns, which may run to millions, are not read at the start: the
// first list to show them reads them (here the cars' New editor's Location
// list, which then shows every town).
TEST(ProgramStartLists, TheStartReadsNoTownsTheFirstListToShowThemDoes)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    DictionaryReads reads;
    std::map<QString, StatementUse> atStart;
    int shown = -1;
    Start(folder, reads, [&] {
        atStart = reads.of(QStringLiteral("s_town"));
        if (TAdEditor* form = OpenNewEditor(0)) {
            shown = form->Combo(QStringLiteral("CBTown"))->count();
            form->CancelClick();
        }
    });
    QStringList read;
    for (const auto& [text, use] : atStart)
        if (use.rows > 1)
            read << text;
    EXPECT_EQ(read, QStringList());
    EXPECT_EQ(shown, SecondConnection(folder.dbPath()).count(QStringLiteral("select id from s_town")));
}

// Each New editor opened after the start shows in every list that follows
// another's choice the rows of the choice it shows, read once for every
// editor that shows the same choice (the four car editors show one make's
// models, the two tyre editors one category's sizes).
TEST(ProgramStartLists, AFollowingListIsReadWhenAnEditorShowsItsChoiceOnceForAllEditors)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GrowFollowingLists(folder.dbPath(), kGrown);
    MessageRecorder messages(mrNo);

    struct Seen {
        int parentId = -1;
        int items = -1;
    };
    std::vector<Seen> seen(std::size(kFollowingLists));
    std::map<QString, int> runs;   // by table: the statements that read it as the editors opened
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        DictionaryReads reads;
        reads.attach();
        for (std::size_t k = 0; k < std::size(kFollowingLists); ++k) {
            const auto [form, parent, list] = OpenFollowingList(kFollowingLists[k]);
            if (!form)
                continue;
            seen[k] = {ItemId(parent, parent->currentIndex()), list->count()};
            form->CancelClick();
        }
        for (const FollowingList& c : kFollowingLists) {
            int& run = runs[QString::fromLatin1(c.table)];
            run = 0;
            for (const auto& [text, use] : reads.of(QString::fromLatin1(c.table)))
                run += use.runs;
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    SecondConnection db(folder.dbPath());
    std::map<QString, std::set<int>> shown;   // by table: the choices shown
    for (std::size_t k = 0; k < std::size(kFollowingLists); ++k) {
        const FollowingList& c = kFollowingLists[k];
        SCOPED_TRACE(QStringLiteral("section %1, %2 after %3")
                         .arg(c.section)
                         .arg(QLatin1String(c.list), QLatin1String(c.parent))
                         .toStdString());
        const Seen& out = seen[k];
        ASSERT_GE(out.parentId, 0) << "the editor or its lists were not found";
        const int rows = db.count(QStringLiteral("select id from %1 where %2 = %3")
                                      .arg(QLatin1String(c.table), QLatin1String(c.parentColumn))
                                      .arg(out.parentId));
        // The choice's rows, after a first item where the list has one.
        EXPECT_TRUE(out.items == rows || out.items == rows + 1) << out.items << " items for " << rows << " rows";
        if (out.parentId > 0) {
            EXPECT_GE(rows, kGrown);
            shown[QString::fromLatin1(c.table)].insert(out.parentId);
        }
    }
    for (const auto& [table, choices] : shown) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(runs[table], static_cast<int>(choices.size()));
    }
}

} // namespace
} // namespace kt::test
