// The lists of a large dictionary in the whole program, in this process, on
// the demo database whose towns are grown to a hundred thousand: the cars'
// New editor's Location list, the Extended search window's and the Location
// filter under the cars list's header, each opened as the user opens it.
// What an item's room in a list costs is its text laid out in the list's
// font and style: the application's style is wrapped here in one that
// notes every item of a drop-down list whose size is asked. And every
// dictionary list of every section's Extended search and header filters,
// its table read at most once in all their openings; and every editor's list that follows
// another's choice (a make's models, a category's types and sizes), filled
// in one piece. And, with 200,000 towns (or makes), the names a key, a
// filter opened with a name chosen and every section's New and Edit
// editor's opening read: a few searches' worth, not the list. And keys
// typed into an open list, taken as they were typed whatever held the
// window between them; and the lists after a directories update that
// stopped part-way.

#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "core/db/RowReader.h"
#include "core/settings/Settings.h"
#include "core/text/PackedTexts.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/ModalRunner.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditorRegistry.h"
#include "exchange/handbook/FrmHandBook.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/ListColumns.h"
#include "sections/SectionRegistry.h"
#include "sections/SectionState.h"
#include "tests/app/FollowingLists.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStringListModel>
#include <QTest>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <string>

namespace kt::test {
namespace {

constexpr int kCars = 0;
constexpr int kGrownTowns = 100000;

// Notes the rows of a drop-down list whose size is asked of the style (the
// item's text laid out to know its room).
class MeasuredRows : public QProxyStyle {
public:
    MeasuredRows()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_ItemViewItem && widget && widget->parentWidget()
            && qobject_cast<const QComboBox*>(widget->parentWidget()->parentWidget()))
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                rows.insert(item->index.row());
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    mutable std::set<int> rows;
};

// The cars list's Location column.
int LocationColumn()
{
    for (int c = 0; c < static_cast<int>(ListColumns(kCars).size()); ++c)
        if (ColumnConvert(kCars, c).FilterEditor == FilterKind::Combo
            && ColumnConvert(kCars, c).LookupSource == std::string_view("s_town"))
            return c;
    return -1;
}

void ClickHeader(QTableView* grid, int x)
{
    QHeaderView* header = grid->horizontalHeader();
    const QPointF at(x, header->height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &e);
    }
}

// What the user sees of an open list, and what its opening measured.
struct OpenedList {
    bool opened = false;
    int items = 0;
    std::size_t measured = 0;   // rows whose room was measured, from the click on
    bool chosenShown = false;   // the chosen item in view and highlighted
    QStringList cut;            // the rows in view whose text has less room than it needs
};

OpenedList Look(QComboBox* combo, const MeasuredRows& style)
{
    OpenedList seen;
    seen.opened = combo->view()->isVisible();
    seen.items = combo->count();
    seen.measured = style.rows.size();
    QAbstractItemView* view = combo->view();
    const QModelIndex chosen = combo->model()->index(combo->currentIndex(), combo->modelColumn());
    const QRect area = view->viewport()->rect();
    seen.chosenShown = chosen.isValid() && view->selectionModel()->isSelected(chosen)
                       && area.intersects(view->visualRect(chosen));
    for (QModelIndex i = view->indexAt(QPoint(1, 1)); i.isValid() && view->visualRect(i).top() <= area.bottom();
         i = i.sibling(i.row() + 1, 0))
        if (view->sizeHintForIndex(i).width() > area.width())
            seen.cut << i.data().toString();
    return seen;
}

using Opener = std::function<OpenedList(MeasuredRows&)>;

// The New car editor from its command, its Location list opened.
OpenedList OpenEditorList(MeasuredRows& style)
{
    OpenedList seen;
    const ModalRunner previous = SetModalRunner([&](QDialog& editor) {
        editor.show();
        if (auto* town = editor.findChild<QComboBox*>(QStringLiteral("CBTown"))) {
            town->showPopup();
            seen = Look(town, style);
            town->hidePopup();
        }
        return int(mrCancel);
    });
    style.rows.clear();
    MainHooks().openAdEditor(*FrmMain, kCars, false);
    SetModalRunner(previous);
    return seen;
}

// The Extended search from its link, its Location list opened.
OpenedList OpenExtendedSearchList(MeasuredRows& style)
{
    OpenedList seen;
    const std::string_view column = ColumnConvert(kCars, LocationColumn()).Column;
    const ModalRunner previous = SetModalRunner([&](QDialog& window) {
        window.show();
        auto* search = qobject_cast<TFrmExSearch*>(&window);
        if (QComboBox* town = search ? search->rowCombo(QString::fromLatin1(column.data(), column.size())) : nullptr) {
            town->showPopup();
            seen = Look(town, style);
            town->hidePopup();
        }
        return int(QDialog::Rejected);
    });
    style.rows.clear();
    emit FrmMain->Page(kCars)->FindEx->clicked();
    SetModalRunner(previous);
    return seen;
}

// The Location filter from its button in the cars list's header, its list opened.
OpenedList OpenHeaderFilterList(MeasuredRows& style)
{
    OpenedList seen;
    const int location = LocationColumn();
    QTableView* grid = FrmMain->SectionGrid(kCars);
    grid->scrollTo(grid->model()->index(0, location));
    QHeaderView* header = grid->horizontalHeader();
    const int button = header->sectionViewportPosition(location) + header->sectionSize(location) - 10;
    style.rows.clear();
    ClickHeader(grid, button);
    if (auto* town = grid->findChild<QComboBox*>(QStringLiteral("PP1"))) {
        town->showPopup();
        seen = Look(town, style);
        town->hidePopup();
    }
    ClickHeader(grid, button);   // its second click closes it
    return seen;
}

TEST(ProgramChoiceLists, ALargeDictionarysListsOpenMeasuringOnlyTheRowsTheyShowAndShowThemWhole)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    {
        Database db;
        db.open(folder.dbPath());
        // Names of real lengths, one of them far longer than a box is wide.
        db.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                               "INSERT INTO s_town (id, name) SELECT 100 + x, CASE x % 3 WHEN 0 THEN 'Town ' "
                               "WHEN 1 THEN 'Ust-Kamenogorsk ' ELSE 'Petropavlovsk-Kamchatsky ' END || "
                               "(x * 7919 % 100003) FROM n")
                    .arg(kGrownTowns));
    }
    ASSERT_GE(LocationColumn(), 0);

    MessageRecorder messages(mrNo);   // the start's questions: no
    const std::vector<std::pair<const char*, Opener>> lists = {
        {"the New car editor's Location list", &OpenEditorList},
        {"the Extended search's Location list", &OpenExtendedSearchList},
        {"the Location filter under the cars list's header", &OpenHeaderFilterList},
    };
    std::map<std::string, OpenedList> seen;
    ProgramRun run;
    run.onReady = [&] {
        auto* style = new MeasuredRows;
        QApplication::setStyle(style);   // the application takes it
        for (const auto& [name, open] : lists)
            seen[name] = open(*style);
        QApplication::setStyle(QStringLiteral("Fusion"));
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    for (const auto& [name, open] : lists) {
        SCOPED_TRACE(name);
        const OpenedList& list = seen[name];
        ASSERT_TRUE(list.opened);
        EXPECT_GT(list.items, kGrownTowns);
        // A list's height of rows or a few of them, and a bounded sample:
        // not every item.
        EXPECT_LE(list.measured, 200u) << "of " << list.items << " items";
        EXPECT_TRUE(list.chosenShown);
        EXPECT_TRUE(list.cut.isEmpty()) << list.cut.join(QStringLiteral(", ")).toStdString();
    }
}

// What a dictionary list showed as it opened, and the statements the
// program's connection ran from the click on.
struct DictionaryListSeen {
    QStringList items;
    QStringList statements;
};

// The statements the program's connection runs while it is noted.
class StatementsRun {
public:
    StatementsRun()
    {
        sqlite3_trace_v2(TDtModMain::Instance().DB1.handle(), SQLITE_TRACE_STMT, &StatementsRun::Note, this);
    }
    ~StatementsRun() { sqlite3_trace_v2(TDtModMain::Instance().DB1.handle(), 0, nullptr, nullptr); }
    QStringList take() { return std::exchange(m_texts, {}); }

private:
    static int Note(unsigned, void* self, void*, void* text)
    {
        static_cast<StatementsRun*>(self)->m_texts << QString::fromUtf8(static_cast<const char*>(text));
        return 0;
    }
    QStringList m_texts;
};

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QString Text(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The columns of a section whose filter lists a dictionary table's names.
std::vector<int> DictionaryColumns(int section)
{
    std::vector<int> columns;
    for (int c = 0; c < static_cast<int>(ListColumns(section).size()); ++c)
        if (ColumnConvert(section, c).FilterEditor == FilterKind::Combo && ColumnConvert(section, c).LookupColumn == "name")
            columns.push_back(c);
    return columns;
}

// Every list of a dictionary that a list's filter shows, in each of the
// fourteen sections (under the list's header and in its Extended search),
// opens with the program's own copy of the table's names: a table is read
// at most once in all those openings, at the first opening of a filter of
// it when no editor's dictionary holds it already (the makes of every kind,
// the length units, the tuning types, the engine types ... were read at
// every opening, which took seconds for a large dictionary). Each shows the
// "any" text, then every name of the table.
TEST(ProgramChoiceLists, EveryDictionaryFilterOfEverySectionReadsItsTableOnceAtMost)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);   // the start's questions: no
    // By section and column: the header's filter, and the Extended search's row.
    std::map<std::pair<int, int>, DictionaryListSeen> headerLists;
    std::map<std::pair<int, int>, DictionaryListSeen> search;
    ProgramRun run;
    run.onReady = [&] {
        StatementsRun statements;
        for (int section = 0; section < kSectionCount; ++section) {
            // A section without a group button of its own is a sub-section of another group.
            for (int group = 0; group < kGroupCount && CurrentSection != section; ++group)
                ShowSection(group, section);
            if (CurrentSection != section) {
                ADD_FAILURE() << "section " << section << " not shown";
                continue;
            }
            QTableView* grid = FrmMain->SectionGrid(section);
            QHeaderView* header = grid->horizontalHeader();
            for (const int column : DictionaryColumns(section)) {
                // In view also when the list has no rows.
                grid->horizontalScrollBar()->setValue(grid->horizontalScrollMode() == QAbstractItemView::ScrollPerItem
                                                          ? header->visualIndex(column)
                                                          : header->sectionPosition(column));
                const int button = header->sectionViewportPosition(column) + header->sectionSize(column) - 10;
                statements.take();
                ClickHeader(grid, button);
                DictionaryListSeen& seen = headerLists[{section, column}];
                if (auto* list = grid->findChild<QComboBox*>(QStringLiteral("PP1"))) {
                    list->showPopup();
                    seen.items = Items(list);
                    list->hidePopup();
                }
                seen.statements = statements.take();
                ClickHeader(grid, button);   // its second click closes it
            }
            const ModalRunner previous = SetModalRunner([&](QDialog& window) {
                window.show();
                auto* found = qobject_cast<TFrmExSearch*>(&window);
                for (const int column : DictionaryColumns(section))
                    if (QComboBox* list = found ? found->rowCombo(Text(ColumnConvert(section, column).Column)) : nullptr) {
                        list->showPopup();
                        search[{section, column}].items = Items(list);
                        list->hidePopup();
                    }
                return int(QDialog::Rejected);
            });
            statements.take();
            emit FrmMain->Page(section)->FindEx->clicked();
            SetModalRunner(previous);
            const QStringList ran = statements.take();
            for (const int column : DictionaryColumns(section))
                search[{section, column}].statements = ran;
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    Database db;
    db.open(folder.dbPath());
    std::map<QString, int> reads;   // by table: the statements that read it in all the openings
    for (int section = 0; section < kSectionCount; ++section) {
        std::set<QString> searched;   // the tables of the section's Extended search counted
        for (const int column : DictionaryColumns(section)) {
            const RConvert& c = ColumnConvert(section, column);
            const QString table = Text(c.LookupSource);
            SCOPED_TRACE(QStringLiteral("section %1, %2 (%3)").arg(section).arg(ColumnCaption(section, column).trimmed(), table)
                             .toStdString());
            QStringList names;
            ReadEachRow(db, QStringLiteral("SELECT name FROM ") + table, {},
                        [&names](const std::vector<QString>& cells) { names << DecodeCharRefs(cells[0]); });
            names.sort();
            const QRegularExpression read(QStringLiteral("\\bfrom\\s+\"?%1\\b").arg(table),
                                          QRegularExpression::CaseInsensitiveOption);
            for (const auto* where : {&headerLists, &search}) {
                SCOPED_TRACE(where == &headerLists ? "under the list's header" : "in the Extended search");
                const DictionaryListSeen& seen = where->at({section, column});
                ASSERT_FALSE(seen.items.isEmpty());
                EXPECT_EQ(seen.items.first(), Text(c.AnyText));
                QStringList shown = seen.items.mid(1);
                shown.sort();
                EXPECT_EQ(shown, names);
                if (where == &headerLists || searched.insert(table.toLower()).second)
                    reads[table.toLower()] += static_cast<int>(seen.statements.filter(read).size());
            }
        }
    }
    for (const auto& [table, count] : reads)
        EXPECT_LE(count, 1) << table.toStdString();
}

TEST(ProgramChoiceLists, EveryListThatFollowsAnotherIsFilledInOnePieceWithItsParentsRows)
{
    constexpr int kGrown = 3000;   // rows added under every parent
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GrowFollowingLists(folder.dbPath(), kGrown);
    MessageRecorder messages(mrNo);

    struct Seen {
        int parentId = 0;
        int items = -1;
        int insertions = -1;     // rowsInserted of the list's model as it was filled
        QStringList last;        // its last two items
    };
    std::vector<Seen> seen(std::size(kFollowingLists));
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        for (std::size_t k = 0; k < std::size(kFollowingLists); ++k) {
            const auto [form, parent, list] = OpenFollowingList(kFollowingLists[k]);
            if (!form)
                continue;
            // Two items of the parent list with an id: the list follows
            // the first, then the second.
            std::vector<int> withId;
            for (int i = 0; i < parent->count() && withId.size() < 2; ++i)
                if (ItemId(parent, i) > 0)
                    withId.push_back(i);
            if (withId.size() < 2)
                continue;
            parent->setCurrentIndex(withId[0]);
            QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
            parent->setCurrentIndex(withId[1]);
            Seen& out = seen[k];
            out.parentId = ItemId(parent, withId[1]);
            out.items = list->count();
            out.insertions = static_cast<int>(inserted.count());
            out.last = QStringList{list->itemText(list->count() - 2), list->itemText(list->count() - 1)};
            form->CancelClick();
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    SecondConnection db(folder.dbPath());
    for (std::size_t k = 0; k < std::size(kFollowingLists); ++k) {
        const FollowingList& c = kFollowingLists[k];
        SCOPED_TRACE(QStringLiteral("section %1, %2 after %3").arg(c.section).arg(QLatin1String(c.list), QLatin1String(c.parent))
                         .toStdString());
        const Seen& out = seen[k];
        ASSERT_GT(out.parentId, 0) << "the editor or its lists were not found";
        const int rows = db.count(QStringLiteral("select id from %1 where %2 = %3")
                                      .arg(QLatin1String(c.table), QLatin1String(c.parentColumn))
                                      .arg(out.parentId));
        EXPECT_GE(rows, kGrown);
        // The parent's rows, after a first item where the list has one.
        EXPECT_TRUE(out.items == rows || out.items == rows + 1) << out.items << " items for " << rows << " rows";
        EXPECT_LE(out.insertions, 1);
        const auto names = db.rows(QStringLiteral("select name from %1 where %2 = %3 order by %4")
                                       .arg(QLatin1String(c.table), QLatin1String(c.parentColumn))
                                       .arg(out.parentId)
                                       .arg(QLatin1String(c.order)));
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(out.last, (QStringList{DecodeCharRefs(names[names.size() - 2][0]), DecodeCharRefs(names.back()[0])}));
    }
}

// Towns named "Mirny-70357", "mirny-1234", "Nakhodka-5" ..., a few thousand
// for each stem and letter case, sorted as the lists show them; and the
// demo's own four towns. Another table gets rows of the same names, in
// the file in no order of theirs.
void GrowTowns(const QString& dbPath, int rows, const char* table = "s_town")
{
    Database db;
    db.open(dbPath);
    db.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1), "
                           "s(k, stem) AS (VALUES (0, 'Mirny-'), (1, 'mirny-'), (2, 'MIRNY-'), (3, 'Nakhodka-'), "
                           "(4, 'Ivanovka-'), (5, 'Mirnyi-')) "
                           "INSERT INTO %2 (id, name) SELECT 100 + x, stem || (x * 7919 % 100003) "
                           "FROM n JOIN s ON s.k = x % 6")
                .arg(rows)
                .arg(QLatin1String(table)));
}

// The town list of an editor: the list that shows the towns.
QComboBox* TownList(QWidget& form, int towns)
{
    for (QComboBox* combo : form.findChildren<QComboBox*>())
        if (combo->count() > towns)
            return combo;
    return nullptr;
}

// Runs the program with the keyboard's interval between letters typed in a
// row set to ms (put back after), and expects its run to end well.
void RunWithKeyInterval(const ProgramRun& run, int ms)
{
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(ms);
    const ProgramRunResult result = RunProgram(run);
    QApplication::setKeyboardInputInterval(interval);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
}

// Keys typed into a closed list, one at a time: the item each leaves
// chosen, and the most names of the town dictionary a key read.
struct TypedKeys {
    QStringList chosen;
    quint64 mostRead = 0;
};

TypedKeys TypeInto(QComboBox* list, const QString& keys)
{
    TypedKeys typed;
    list->setCurrentIndex(0);
    list->view()->keyboardSearch(QString());   // a search of its own begins with the first key
    for (const QChar key : keys) {
        const quint64 before = PackedTexts::textsRead();
        QTest::keyClick(list, key.toLatin1());
        typed.mostRead = std::max(typed.mostRead, PackedTexts::textsRead() - before);
        typed.chosen << list->currentText();
    }
    return typed;
}

// A key typed into a closed town list of 200,000 towns, in each of the
// fourteen sections' New editors, reads a few names of the list (a
// search through its sorted names), not every name from the chosen one
// round the list; and chooses what it chose when every item was read: the
// same keys typed into the same list showing a plain copy of its items
// choose the same items, for the editors' first-letter type-ahead and for
// a list's own search of the letters typed so far alike.
TEST(ProgramChoiceLists, AKeyInALargeListReadsAFewNamesAndChoosesAsBefore)
{
    constexpr int kTowns = 200000;
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GrowTowns(folder.dbPath(), kTowns);
    MessageRecorder messages(mrNo);
    const QString keys = QStringLiteral("mirny-7035nMIRNY-1");
    std::map<int, std::pair<TypedKeys, TypedKeys>> seen;   // by section: the list's own, a plain copy's
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        for (int section = 0; section < kSectionCount; ++section) {
            TAdEditor* form = OpenNewEditor(section);
            QComboBox* towns = form ? TownList(*form, kTowns) : nullptr;
            if (!towns)
                continue;
            towns->setFocus();
            auto& [own, copy] = seen[section];
            own = TypeInto(towns, keys);
            QAbstractItemModel* model = towns->model();
            QStringList items;
            for (int i = 0; i < towns->count(); ++i)
                items << towns->itemText(i);
            {
                const QSignalBlocker quiet(towns);
                auto* plain = new QStringListModel(items);
                towns->setModel(plain);
                copy = TypeInto(towns, keys);
                towns->setModel(model);
                delete plain;
            }
            form->CancelClick();
        }
        FrmMain->close();
    };
    // The letters typed so far are searched for however slow the machine.
    RunWithKeyInterval(run, std::numeric_limits<int>::max());

    for (int section = 0; section < kSectionCount; ++section) {
        SCOPED_TRACE(testing::Message() << "section " << section);
        ASSERT_TRUE(seen.count(section)) << "no town list found";
        const auto& [own, copy] = seen.at(section);
        EXPECT_LE(own.mostRead, 2000u) << "names read by one key, of " << kTowns;
        EXPECT_EQ(own.chosen, copy.chosen);
    }
}

// The cars list's column whose filter lists the names of a table.
int FilterColumn(const char* table)
{
    for (int c = 0; c < static_cast<int>(ListColumns(kCars).size()); ++c)
        if (ColumnConvert(kCars, c).FilterEditor == FilterKind::Combo
            && ColumnConvert(kCars, c).LookupSource == std::string_view(table))
            return c;
    return -1;
}

// The filter under the cars list's header and the Extended search's list
// of a dictionary's column, opened with a name chosen, find that name by
// searching the names (a few read of 200,000) and show it chosen: the
// Location's towns, sorted, and the Mark's makes, a table only filters
// show, in the order of the file (searched in the order of their names).
TEST(ProgramChoiceLists, AChosenNameIsFoundInALargeListAsItsFilterOpens)
{
    constexpr int kRows = 200000;
    const struct {
        const char* table;
        const char* shown;   // of the names equal to "MIRNY-70357" letter case aside, the last listed
    } lists[] = {
        {"s_town", "mirny-70357"},
        {"s_firms", "mirny-70357"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.table);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        GrowTowns(folder.dbPath(), kRows, list.table);
        MessageRecorder messages(mrNo);
        // Stored as "Mirny-70357" and "mirny-70357": the last that matches is shown.
        const QString chosen = QStringLiteral("MIRNY-70357");
        const int filtered = FilterColumn(list.table);
        ASSERT_GE(filtered, 0);
        std::map<std::string, std::pair<QString, quint64>> seen;   // what each showed, and the names it read
        ProgramRun run;
        run.onReady = [&] {
            SectionState& state = FrmMain->States[kCars];
            state.extSearchValues.resize(std::max<qsizetype>(state.extSearchValues.size(), filtered + 1));
            state.extSearchValues[filtered] = chosen;

            QTableView* grid = FrmMain->SectionGrid(kCars);
            grid->scrollTo(grid->model()->index(0, filtered));
            QHeaderView* header = grid->horizontalHeader();
            const int button = header->sectionViewportPosition(filtered) + header->sectionSize(filtered) - 10;
            quint64 before = PackedTexts::textsRead();
            ClickHeader(grid, button);
            if (auto* names = grid->findChild<QComboBox*>(QStringLiteral("PP1")))
                seen["header"] = {names->currentText(), PackedTexts::textsRead() - before};
            ClickHeader(grid, button);

            const std::string_view column = ColumnConvert(kCars, filtered).Column;
            const ModalRunner previous = SetModalRunner([&](QDialog& window) {
                window.show();
                auto* search = qobject_cast<TFrmExSearch*>(&window);
                if (QComboBox* names = search ? search->rowCombo(QString::fromLatin1(column.data(), column.size())) : nullptr)
                    seen["search"] = {names->currentText(), PackedTexts::textsRead() - before};
                return int(QDialog::Rejected);
            });
            before = PackedTexts::textsRead();
            emit FrmMain->Page(kCars)->FindEx->clicked();
            SetModalRunner(previous);
            FrmMain->close();
        };
        const ProgramRunResult result = RunProgram(run);
        EXPECT_TRUE(result.ready);
        EXPECT_EQ(result.exitCode, 0);
        for (const char* where : {"header", "search"}) {
            SCOPED_TRACE(where);
            ASSERT_TRUE(seen.count(where));
            EXPECT_EQ(seen[where].first, QString::fromLatin1(list.shown));
            EXPECT_LE(seen[where].second, 2000u) << "names read of " << kRows;
        }
    }
}

// What an editor's town list chose as it opened, and the names of all
// dictionaries it read meanwhile.
struct OpenedTown {
    bool found = false;
    QString text;
    int id = 0;
    bool first = false;   // the list's first item chosen
    quint64 read = 0;
};

OpenedTown OpenEditorTown(int section, bool edit, int towns)
{
    OpenedTown seen;
    const quint64 before = PackedTexts::textsRead();
    MainHooks().openAdEditor(*FrmMain, section, edit);
    seen.read = PackedTexts::textsRead() - before;
    TAdEditor* form = FindEditor(section, edit);
    QComboBox* list = form ? TownList(*form, towns) : nullptr;
    if (!list)
        return seen;
    seen.found = true;
    seen.text = list->currentText();
    seen.id = ItemId(list, list->currentIndex());
    seen.first = list->currentIndex() == 0;
    form->CancelClick();
    return seen;
}

// Every section's New editor opens with the remembered town chosen, and
// its Edit editor with the ad's stored town, each found in a list of
// 200,000 towns by a search (a few names read), not by reading the list
// from the top or every item: a New editor chooses the first town named so
// (letter case aside), an Edit editor the town of the stored id, among
// towns of one name in several letter cases. A town the list lacks leaves
// a New editor at the first town, and an Edit editor without a town, but
// for the forms that then choose their first town.
TEST(ProgramChoiceLists, AnEditorOpensWithItsTownFoundInALargeListByASearch)
{
    constexpr int kTowns = 200000;
    // The names a few searches read (some hundreds each: about 2 log2(n)
    // per letter and per way a letter is written), where reading the list
    // read up to all 200,000.
    constexpr quint64 kFewNames = 4000;
    struct Case {
        const char* remembered;   // the remembered town's text
        const char* stored;       // the name of the ad's stored town ("": an id no town has)
        const char* newShows;     // what a New editor chooses ("": the first town)
    };
    // The Edit forms that choose their first town where the ad's is none.
    const std::set<int> firstWhereNone = {7, 8, 10, 12, 13};
    const Case cases[] = {
        {"mirny-70357", "mirny-70357", "Mirny-70357"},
        {"MIRNY-70357", "Mirny-70357", "Mirny-70357"},
        {"Mirny-100004", "", ""},
    };
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GrowTowns(folder.dbPath(), kTowns);
    std::map<QString, int> ids;   // by name
    std::map<int, QString> townColumns;   // by section
    {
        SecondConnection db(folder.dbPath());
        for (int section = 0; section < kSectionCount; ++section)
            for (const QString& column : db.columns(ToQString(BaseTables[section])))
                if (column == QLatin1String("l_s_town") || column == QLatin1String("id_s_town"))
                    townColumns[section] = column;
        for (const Case& c : cases)
            if (*c.stored)
                ids[QString::fromUtf8(c.stored)] =
                    db.scalar(QStringLiteral("select id from s_town where name = '%1'").arg(QString::fromUtf8(c.stored))).toInt();
    }
    MessageRecorder messages(mrNo);
    std::map<std::pair<std::size_t, int>, std::pair<OpenedTown, OpenedTown>> seen;   // by case and section: New, Edit
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.waitForLists = true;
    run.onReady = [&] {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[k];
            Settings::Program().WriteIniValue(sk::LastTown, QString::fromUtf8(c.remembered));
            const int stored = *c.stored ? ids[QString::fromUtf8(c.stored)] : 2000000000;
            for (const auto& [section, column] : townColumns)
                TDtModMain::Instance().DB1.exec(
                    QStringLiteral("update %1 set %2 = ?").arg(ToQString(BaseTables[section]), column), {stored});
            for (int section = 0; section < kSectionCount; ++section) {
                auto& [opened, edited] = seen[{k, section}];
                opened = OpenEditorTown(section, false, kTowns);
                QTableView* grid = FrmMain->SectionGrid(section);
                if (!grid || grid->model()->rowCount() == 0)
                    continue;
                grid->setCurrentIndex(grid->model()->index(0, 1));
                edited = OpenEditorTown(section, true, kTowns);
            }
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        for (int section = 0; section < kSectionCount; ++section) {
            SCOPED_TRACE(testing::Message() << "remembered " << c.remembered << ", stored " << c.stored << ", section "
                                            << section);
            const auto& [opened, edited] = seen[{k, section}];
            ASSERT_TRUE(townColumns.count(section)) << "no town column";
            ASSERT_TRUE(opened.found && edited.found) << "no town list found";
            EXPECT_LE(opened.read, kFewNames) << "names read as the New editor opened, of " << kTowns;
            EXPECT_LE(edited.read, kFewNames) << "names read as the Edit editor opened, of " << kTowns;
            if (*c.newShows)
                EXPECT_EQ(opened.text, QString::fromUtf8(c.newShows));
            else
                EXPECT_TRUE(opened.first) << opened.text.toStdString();
            if (*c.stored) {
                EXPECT_EQ(edited.text, QString::fromUtf8(c.stored));
                EXPECT_EQ(edited.id, ids[QString::fromUtf8(c.stored)]);
            } else if (firstWhereNone.count(section)) {
                EXPECT_TRUE(edited.first) << edited.text.toStdString();
            } else {
                EXPECT_EQ(edited.text, QString());
            }
        }
    }
}

// A name stored as character references, the blank and the digits too.
QString AsReferences(const QString& name)
{
    QString refs;
    for (const QChar c : name)
        refs += QStringLiteral("&#%1;").arg(c.unicode());
    return refs;
}

// Keys typed into the open list of an editor's list, each carrying the
// window system's time it was typed, 5 ms after the key before; between
// them the window is held longer than the keyboard's interval (as a search
// or a read holds it), so that they reach the list later than typed.
void TypeIntoOpenList(QComboBox* list, const QString& keys, int heldMs)
{
    QAbstractItemView* view = list->view();
    ulong typedAt = 1000000;
    for (const QChar key : keys) {
        const int code = key == QLatin1Char(' ') ? int(Qt::Key_Space) : int(key.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(key));
        press.setTimestamp(typedAt += 5);
        QApplication::sendEvent(view, &press);
        QTest::qSleep(heldMs);
    }
}

// Keys typed into an editor's open Location list are taken as they were
// typed: typed in a row, they are searched as one text however long the
// window was held between them, and the search picks what reading the
// list in its order picks, names stored as character references and names
// that begin others included; the ad saved holds that town. The list's
// names are sorted with its read: the keys sort none (a first key sorted
// the whole list before).
TEST(ProgramChoiceLists, KeysTypedIntoAnOpenListAreSearchedAsOneTextAsTheyWereTyped)
{
    constexpr int kCarsGroup = 0;
    constexpr int kInterval = 20;   // the keyboard's interval, ms
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GrowTowns(folder.dbPath(), 20000);
    {
        Database db;
        db.open(folder.dbPath());
        int id = 200000;
        db.exec(QStringLiteral("begin"));
        for (const char* name : {"Mirny 7035", "Mirny 70357", "Mirny 703571", "Mirnyi 70357", "Байкальск 6", "Байкальск 32",
                                 "Байкальск 66", "Байкальск 664", "Байкальск 6640", "Байкальски"})
            db.exec(QStringLiteral("insert into s_town (id, name) values (?, ?)"),
                    {id++, QString::fromUtf8(name).startsWith(QStringLiteral("Байкальск 6"))
                               ? AsReferences(QString::fromUtf8(name))
                               : QString::fromUtf8(name)});
        for (int i = 0; i < 2000; ++i)   // more names stored as references, out of the order of their stored text
            db.exec(QStringLiteral("insert into s_town (id, name) values (?, ?)"),
                    {id++, AsReferences(QStringLiteral("Байкальск %1").arg(i * 37 % 1000 + 1000))});
        db.exec(QStringLiteral("commit"));
    }
    const struct {
        const char* typed;
        const char* chosen;
    } cases[] = {
        {"Mirny 70357", "Mirny 70357"},
        {"байкальск 664", "Байкальск 664"},
        {"Mirny 7035", "Mirny 7035"},
    };
    MessageRecorder messages(mrNo);
    struct Seen {
        bool opened = false;
        QString chosen;
        QString saved;   // the ad's town in the file, by name
        quint64 sorted = 0;
    };
    std::vector<Seen> seen(std::size(cases));
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        ShowSection(kCarsGroup, kCars);
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            QTableView* grid = FrmMain->SectionGrid(kCars);
            const int row = FrmMain->States[kCars].rows.findRow(IdCols[kCars], QStringLiteral("1"));
            grid->setCurrentIndex(grid->model()->index(row, 1));
            FrmMain->EditNoticeBtn->click();
            TAdEditor* edit = FindEditor(kCars, true);
            QComboBox* town = edit && edit->isVisible() ? edit->Combo(QStringLiteral("CBTown")) : nullptr;
            if (!town)
                break;
            town->showPopup();
            seen[k].opened = town->view()->isVisible();
            const quint64 sorted = PackedTexts::textsSorted();
            TypeIntoOpenList(town, QString::fromUtf8(cases[k].typed), 2 * kInterval);
            seen[k].sorted = PackedTexts::textsSorted() - sorted;
            // Enter takes the item the keys found and closes the list; then the ad is saved.
            QKeyEvent enter(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(town->view(), &enter);
            seen[k].chosen = town->currentText();
            edit->SaveClick();
            seen[k].saved = SecondConnection(folder.dbPath())
                                .scalar(QStringLiteral("select t.name from autobase a join s_town t on t.id = a.l_s_town "
                                                       "where a.id = 1"));
            if (edit->isVisible())
                edit->CancelClick();
        }
        FrmMain->close();
    };
    RunWithKeyInterval(run, kInterval);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].typed);
        EXPECT_TRUE(seen[k].opened);
        EXPECT_EQ(seen[k].chosen, QString::fromUtf8(cases[k].chosen));
        EXPECT_EQ(DecodeCharRefs(seen[k].saved), QString::fromUtf8(cases[k].chosen));
        EXPECT_EQ(seen[k].sorted, 0u);
    }
}

// After a directories update that stopped part-way (after the body types,
// the makes and the models), the lists of the tables it changed show what
// the file holds: the cars' New editor opened again shows the body types
// and a make's models the stand-in's tables brought, and the Mark filter
// under the cars list's header every make of the file.
TEST(ProgramChoiceLists, AfterAnUpdateThatStoppedTheListsOfTheTablesItChangedShowTheFile)
{
    constexpr int kSampleAutoworks = 2;
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);
    const auto handbookGets = [&site] {
        int gets = 0;
        for (const auto& r : site->requests())
            gets += r.method == "GET" && r.path == fakesite::kHandbookPath;
        return gets;
    };
    struct Shown {
        QStringList types;
        QStringList models;   // of Sample Autoworks
        QStringList filterMakes;
    };
    const auto shown = [] {
        Shown seen;
        if (TAdEditor* form = OpenNewEditor(kCars)) {
            seen.types = Items(form->Combo(QStringLiteral("CBType")));
            QComboBox* makes = form->Combo(QStringLiteral("CBFirms"));
            makes->setCurrentIndex(IndexOfId(makes, kSampleAutoworks));
            seen.models = Items(form->Combo(QStringLiteral("CBMarks")));
            form->CancelClick();
        }
        const int column = FilterColumn("s_firms");
        QTableView* grid = FrmMain->SectionGrid(kCars);
        grid->scrollTo(grid->model()->index(0, column));
        QHeaderView* header = grid->horizontalHeader();
        const int button = header->sectionViewportPosition(column) + header->sectionSize(column) - 10;
        ClickHeader(grid, button);
        if (auto* names = grid->findChild<QComboBox*>(QStringLiteral("PP1")))
            seen.filterMakes = Items(names).mid(1);
        ClickHeader(grid, button);
        return seen;
    };
    Shown before;
    Shown after;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        auto* update = qobject_cast<TFrmHandBook*>(&d);
        if (!update)
            return ShowEditorsOnly(d);
        d.show();
        // Close once the fourth table's reply is in: the first three are updated.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (handbookGets() >= 4 && update->UpdProc->text().startsWith(QStringLiteral("Updating directory:"))) {
                poll.stop();
                update->bsSkinButton2->click();
            }
        });
        poll.start(0);
        update->bsSkinButton1->click();
        d.hide();
        return int(QDialog::Rejected);
    };
    run.onReady = [&] {
        before = shown();
        FrmMain->N1->trigger();
        after = shown();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    ASSERT_LT(handbookGets(), 36) << "the update was not stopped";
    SecondConnection db(folder.dbPath());
    const auto shownNames = [&db](const QString& sql, bool byName) {
        QStringList names;
        for (const QStringList& row : db.rows(sql))
            names << DecodeCharRefs(row[0]);
        if (byName)
            std::stable_sort(names.begin(), names.end(),
                             [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
        return names;
    };
    const Shown file{shownNames(QStringLiteral("select name from s_typeauto"), true),
                     shownNames(QStringLiteral("select name from s_marks where id_s_firms = %1").arg(kSampleAutoworks), true),
                     shownNames(QStringLiteral("select name from s_firms"), false)};
    ASSERT_NE(before.types, file.types) << "the update changed no body type";
    ASSERT_NE(before.models, file.models) << "the update changed no model";
    ASSERT_NE(before.filterMakes, file.filterMakes) << "the update changed no make";
    EXPECT_EQ(after.types, file.types);
    EXPECT_EQ(after.models, file.models);
    EXPECT_EQ(after.filterMakes, file.filterMakes);
}

} // namespace
} // namespace kt::test
