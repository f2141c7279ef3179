// The in-grid filter editors and the extended search window, driven with
// QTest input on an offscreen list of Tuning ads in a copy of the demo
// database.

#include "core/db/Database.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/ListColumns.h"
#include "sections/SqlTexts.h"
#include "store/FilterRow.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

namespace kt::test {
namespace {

constexpr int kTuning = int(Section::Tuning);
constexpr int kName = 7;    // edit "Name" (name)
constexpr int kMark = 3;    // combo s_firms (name_firms)
constexpr int kSold = 11;   // combo NTCBArray 0 (saled)
constexpr int kPhoto = 12;  // combo YesNoArray 0 (photo)

// Under AddressSanitizer a freed block stays resident until 256 MB of them
// are held back (its quarantine): the names read one at a time are.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kHeldBack = 256 * 1024 * 1024;
#else
constexpr qint64 kHeldBack = 0;
#endif

// Types text key by key (QTest::keyClicks knows only ASCII keys).
void TypeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

class ColumnFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(folder.dbPath());
        RegisterTextFunctions(db);
        const char* rows[][5] = {
            {"1", "Rim set R17", "1", "0", "a.jpg;"},
            {"2", "Spoiler \"GT\" 50% off", "2", "1", ""},
            {"3", "Шины Зимние", "1", "0", ""},
            {"4", "шины летние", "2", "0", "b.jpg;"},
            {"5", "O'Neil mirror", "1", "1", ""},
        };
        for (const auto& r : rows)
            db.exec(QStringLiteral("insert into basetuning (id, name, id_s_firms, saled, photo, local_value, id_user) "
                                   "values (?, ?, ?, ?, ?, '0', 1)"),
                    {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                     QString::fromUtf8(r[3]), QString::fromUtf8(r[4])});
        model.setColumnCount(int(ListColumns(kTuning).size()));
        view.setModel(&model);
        view.resize(1200, 300);
        for (int c = 0; c < model.columnCount(); ++c)
            view.setColumnWidth(c, 70);
        view.show();
        states[kTuning].extSearchValues = QStringList(ColumnCaptions(kTuning).size());
        SetModalRunner([this](QDialog&) { return ++modalRuns, QDialog::Accepted; });
    }
    void TearDown() override { SetModalRunner({}); }

    // The list load: the ids the Tuning list query gives under the
    // section's three conditions.
    bool load(int section)
    {
        const SectionState& s = states[section];
        SqlParams params = s.quickFilter.params;
        params.insert(params.end(), s.extFilter.params.begin(), s.extFilter.params.end());
        Query q(db);
        try {
            q.open(QString::fromUtf8(SqlLists[section][kListQuery].data()) + QStringLiteral(" WHERE ") +
                       QString::fromUtf8(WhereLists[section][kWhereHead].data()) + QStringLiteral(" 1=1 ") +
                       s.quickFilter.text + s.extFilter.text + QStringLiteral(" order by bs.id"),
                   params);
        } catch (const DbError&) {
            return false;
        }
        ids.clear();
        for (q.first(); !q.eof(); q.next())
            ids << q.fieldAsText(QStringLiteral("id"));
        ++loads;
        return true;
    }


    TempProgramFolder folder{QStringLiteral(KT_DEMO_DB)};
    Database db;
    SectionStates states;
    QStandardItemModel model;
    QTableView view;
    QStringList ids;
    int loads = 0;
    int modalRuns = 0;
};

TEST_F(ColumnFilterTest, EnterInTheEditAppliesTypedTextAsText)
{
    ColumnFilterEditors editors(states, db, [this](int) { return &view; }, [this](int s) { return load(s); });
    editors.OpenFilterEditor(kTuning, kName);
    QLineEdit* edit = view.findChild<QLineEdit*>(QStringLiteral("PP"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(view.horizontalHeader()->sectionViewportPosition(kName) + view.viewport()->x(),
                                      view.horizontalHeader()->height(), 70, 20));
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    const struct {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"ШИНЫ", {"3", "4"}}, {"\"gt\"", {"2"}}, {"o'neil", {"5"}}, {"50%", {"2"}}, {"r_m", {"1"}}, {"", {"1", "2", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        edit->clear();
        TypeText(edit, QString::fromUtf8(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(ids, c.ids) << c.typed;
        EXPECT_EQ(states[kTuning].extSearchValues[kName], QString::fromUtf8(c.typed));
    }
    EXPECT_TRUE(editors.isOpen());   // the edit stays open

    editors.CloseFilterEditor();
    EXPECT_EQ(view.findChild<QLineEdit*>(QStringLiteral("PP")), nullptr);
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST_F(ColumnFilterTest, ComboPicksStoreValuesAndAnyClears)
{
    ColumnFilterEditors editors(states, db, [this](int) { return &view; }, [this](int s) { return load(s); });
    editors.OpenFilterEditor(kTuning, kSold);
    QComboBox* combo = view.findChild<QComboBox*>(QStringLiteral("PP1"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->width(), 100);   // wider than its column, its right edge on the column's
    EXPECT_EQ(combo->geometry().right(), view.horizontalHeader()->sectionViewportPosition(kSold) + view.viewport()->x() + 69);

    combo->setCurrentIndex(combo->findText(QStringLiteral("Unsell")));
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(states[kTuning].extSearchValues[kSold], QStringLiteral("0"));
    EXPECT_EQ(ids, (QStringList{"1", "3", "4"}));

    editors.OpenFilterEditor(kTuning, kPhoto);   // replaces the open editor
    EXPECT_EQ(view.findChildren<QComboBox*>(QStringLiteral("PP1")).size(), 1);
    combo = view.findChild<QComboBox*>(QStringLiteral("PP1"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("No"));
    combo->setCurrentIndex(combo->findText(QStringLiteral("Available")));
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(ids, (QStringList{"1", "4"}));   // unsold and with photos

    editors.OpenFilterEditor(kTuning, kMark);
    combo = view.findChild<QComboBox*>(QStringLiteral("PP1"));
    EXPECT_GT(combo->count(), 2);   // "any" and the dictionary's names
    combo->setCurrentIndex(combo->findText(QStringLiteral("Sample Autoworks")));
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(ids, QStringList{"4"});
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_TRUE(states[kTuning].extSearchValues[kMark].isEmpty());
    EXPECT_EQ(ids, (QStringList{"1", "4"}));

    // A criterion that is no longer an item opens on "any" and stays in force.
    states[kTuning].extSearchValues[kMark] = QStringLiteral("Gone Motors");
    editors.OpenFilterEditor(kTuning, kMark);
    EXPECT_EQ(view.findChild<QComboBox*>(QStringLiteral("PP1"))->currentIndex(), 0);
    EXPECT_EQ(states[kTuning].extSearchValues[kMark], QStringLiteral("Gone Motors"));
}

// A table whose names the program holds whole already (for the editors'
// lists) is shown as held, in the grid's filter and in the extended search,
// and not read; the others are read, and the fixed lists ask for nothing.
TEST_F(ColumnFilterTest, ADropDownShowsTheNamesTheProgramHoldsInsteadOfReadingThem)
{
    int town = -1;
    for (int c = 0; c < static_cast<int>(ListColumns(kTuning).size()); ++c)
        if (ColumnConvert(kTuning, c).LookupSource == std::string_view("s_town"))
            town = c;
    ASSERT_GE(town, 0);
    const MainWindowHooks saved = MainHooks();
    QStringList asked;
    MainHooks().heldDictionary = [&asked](const QString& table, const QString& column, const QString& first,
                                          QObject* parent) -> QAbstractItemModel* {
        asked << table + QLatin1Char('.') + column;
        if (table != QLatin1String("s_town"))
            return nullptr;
        return new QStringListModel({first, QStringLiteral("Held Town"), QStringLiteral("Kept Town")}, parent);
    };
    const auto items = [](QComboBox* combo) {
        QStringList texts;
        for (int i = 0; combo && i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    {
        ColumnFilterEditors editors(states, db, [this](int) { return &view; }, [this](int s) { return load(s); });
        editors.OpenFilterEditor(kTuning, town);
        QComboBox* combo = view.findChild<QComboBox*>(QStringLiteral("PP1"));
        EXPECT_EQ(items(combo), (QStringList{"any", "Held Town", "Kept Town"}));
        combo->setCurrentIndex(2);
        emit combo->activated(2);
        EXPECT_EQ(states[kTuning].extSearchValues[town], QStringLiteral("Kept Town"));
        editors.OpenFilterEditor(kTuning, kMark);
        EXPECT_TRUE(items(view.findChild<QComboBox*>(QStringLiteral("PP1"))).contains(QStringLiteral("Demo Motors")));
        editors.OpenFilterEditor(kTuning, kSold);
        editors.CloseFilterEditor();
    }
    EXPECT_EQ(asked, (QStringList{"s_town.name", "s_firms.name"}));

    TFrmExSearch window(states, db, [this](int s) { return load(s); });
    window.ShowExSearch(kTuning);
    const std::string_view column = ColumnConvert(kTuning, town).Column;
    QComboBox* combo = window.rowCombo(QString::fromLatin1(column.data(), static_cast<qsizetype>(column.size())));
    EXPECT_EQ(items(combo), (QStringList{"any", "Held Town", "Kept Town"}));
    EXPECT_EQ(combo ? combo->currentText() : QString(), QStringLiteral("Kept Town"));   // the criterion in force
    MainHooks() = saved;
}

// The drop-down of a large dictionary holds its names once, in about what
// the file takes for them (before, ten times that: an item object of each
// name, and the names again in the list they were read into).
TEST_F(ColumnFilterTest, ADictionaryDropDownHoldsALargeDictionaryInAboutItsSizeOnDisk)
{
    const qint64 fileBefore = QFileInfo(folder.dbPath()).size();
    db.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 400000) "
                           "INSERT INTO s_firms (id, name) SELECT 1000 + x, 'Maker ' || (x * 7919 % 400009) FROM n"));
    const qint64 dictionary = QFileInfo(folder.dbPath()).size() - fileBefore;
    ASSERT_GT(dictionary, 6 * 1024 * 1024);
    const int names = db.scalar(QStringLiteral("select count(*) from s_firms")).toInt();

    ColumnFilterEditors editors(states, db, [this](int) { return &view; }, [this](int s) { return load(s); });
    malloc_trim(0);   // what earlier work freed goes back to the system
    const qint64 before = MemoryKb("VmRSS") * 1024;
    editors.OpenFilterEditor(kTuning, kMark);
    const qint64 held = MemoryKb("VmRSS") * 1024 - before;
    QComboBox* combo = view.findChild<QComboBox*>(QStringLiteral("PP1"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), names + 1);   // "any" and every name
    EXPECT_EQ(combo->itemText(combo->count() - 1), db.scalar(QStringLiteral("select name from s_firms order by rowid desc")));
    EXPECT_LE(held, 2 * dictionary + kHeldBack) << "held " << held << " for a dictionary of " << dictionary;
    editors.CloseFilterEditor();
}

TEST_F(ColumnFilterTest, ClearEmptiesQuickSearchAndCriteriaButNotTheViewMode)
{
    ColumnFilterEditors editors(states, db, [this](int) { return &view; }, [this](int s) { return load(s); });
    states[kTuning].stateFilter = SqlCondition(QStringLiteral("and (local_value < \"1\")"));
    ASSERT_TRUE(QuickSearch(states[kTuning], QStringLiteral("шины"), [this](int s) { return load(s); }));
    states[kTuning].extSearchValues[kSold] = QStringLiteral("0");
    editors.applyFilterRow(kTuning);
    EXPECT_EQ(ids, (QStringList{"3", "4"}));

    QString findBox = QStringLiteral("шины");
    editors.ClearSearch(kTuning, [&] { findBox.clear(); });
    EXPECT_TRUE(findBox.isEmpty());
    EXPECT_TRUE(states[kTuning].quickFilter.isEmpty());
    EXPECT_TRUE(states[kTuning].extFilter.isEmpty());
    EXPECT_TRUE(states[kTuning].extSearchValues[kSold].isEmpty());
    EXPECT_FALSE(states[kTuning].stateFilter.isEmpty());
    EXPECT_EQ(ids.size(), 5);
}

TEST_F(ColumnFilterTest, ExtendedSearchShowsAndStoresTheSameCriteria)
{
    TFrmExSearch window(states, db, [this](int s) { return load(s); });
    states[kTuning].extSearchValues[kSold] = QStringLiteral("1");   // set in the grid's editor
    window.ShowExSearch(kTuning);
    EXPECT_EQ(modalRuns, 1);
    EXPECT_EQ(window.frameGeometry().height(), 25 * ColumnCaptions(kTuning).size() + 110);

    ASSERT_NE(window.rowCombo(QStringLiteral("saled")), nullptr);
    EXPECT_EQ(window.rowCombo(QStringLiteral("saled"))->currentText(), QStringLiteral("Sold"));
    EXPECT_EQ(window.rowEdit(QStringLiteral("price")), nullptr);   // no filter, no row
    QLineEdit* name = window.rowEdit(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->geometry().right() + 1, 259);

    // Several criteria at once: name, firm and sold flag.
    TypeText(name, QStringLiteral("o'neil"));
    QComboBox* firm = window.rowCombo(QStringLiteral("name_firms"));
    firm->setCurrentIndex(firm->findText(QStringLiteral("Demo Motors")));
    QTest::mouseClick(window.Src_btn, Qt::LeftButton);
    EXPECT_EQ(ids, QStringList{"5"});
    EXPECT_EQ(states[kTuning].extSearchValues[kName], QStringLiteral("o'neil"));
    EXPECT_EQ(states[kTuning].extSearchValues[kMark], QStringLiteral("Demo Motors"));
    EXPECT_EQ(window.rowEdit(QStringLiteral("name")), nullptr);   // the rows are gone

    // The grid's editor shows what the window stored.
    ColumnFilterEditors editors(states, db, [this](int) { return &view; }, [this](int s) { return load(s); });
    editors.OpenFilterEditor(kTuning, kName);
    EXPECT_EQ(view.findChild<QLineEdit*>(QStringLiteral("PP"))->text(), QStringLiteral("o'neil"));

    // Clear then Close changes nothing; Clear then Find removes every criterion.
    window.ShowExSearch(kTuning);
    QTest::mouseClick(window.spSkinButton1, Qt::LeftButton);
    EXPECT_TRUE(window.rowEdit(QStringLiteral("name"))->text().isEmpty());
    QTest::mouseClick(window.spSkinButton2, Qt::LeftButton);
    EXPECT_EQ(states[kTuning].extSearchValues[kName], QStringLiteral("o'neil"));
    window.ShowExSearch(kTuning);
    QTest::mouseClick(window.spSkinButton1, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(states[kTuning].extSearchValues.join(QString()), QString());
    EXPECT_EQ(ids.size(), 5);
}

} // namespace
} // namespace kt::test
