// The lists of the real main window (offscreen) driven with QTest input:
// header clicks that sort and open the column filter editors, column
// widths dragged, stored and restored, the search bar (find box, Enter,
// "Find", "Clear", view mode), the extended search window and the grids'
// own scroll bars.

#include "tests/mainwin/lists/ListFixture.h"

#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/ListHeaderInput.h"
#include "mainwin/lists/ListSearchWiring.h"
#include "mainwin/lists/SectionPage.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "sections/ListColumns.h"
#include "sections/SectionRegistry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollBar>

using namespace kt;
using namespace kt::test;

namespace {

constexpr int kCode = 2;     // Auto "Order code": edit (origcode)
constexpr int kYear = 8;     // Auto "Year": edit (ayear)
constexpr int kSold = 12;    // Auto "Sold": NTCBArray drop-down
constexpr int kPhoto = 13;   // Auto "Photo": YesNoArray drop-down

// Types text key by key (QTest::keyClicks knows only Latin-1 keys).
void TypeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

int Left(QTableView* g, int column)
{
    return g->horizontalHeader()->sectionViewportPosition(column);
}

int Right(QTableView* g, int column)
{
    return Left(g, column) + g->horizontalHeader()->sectionSize(column);
}

QPoint At(QTableView* g, int x)
{
    return {x, g->horizontalHeader()->height() / 2};
}

QWidget* HeaderArea(QTableView* g)
{
    return g->horizontalHeader()->viewport();
}

// A click at x of the header row.
void HeaderClick(QTableView* g, int x, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(HeaderArea(g), button, mods, At(g, x));
}

void SortClick(QTableView* g, int column, Qt::KeyboardModifiers mods = {})
{
    HeaderClick(g, Left(g, column) + 8, mods);
}

void FilterButtonClick(QTableView* g, int column)
{
    HeaderClick(g, Right(g, column) - 10);
}

} // namespace

class ListWiringTest : public ListTest {
protected:
    void TearDown() override
    {
        SetModalRunner({});
        ListTest::TearDown();
    }

    TFrmMain& loaded()
    {
        TFrmMain& w = shownWindow();
        w.resize(1800, 700);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_TRUE(w.Lists->ReloadSections("1")) << w.Lists->lastError().toStdString();
        EXPECT_TRUE(w.Lists->WaitForLists()) << w.Lists->lastError().toStdString();
        return w;
    }

    // The ids (list column 1) of a section's list, in list order.
    QStringList ids(int section) const
    {
        const SectionRows& rows = window->States[section].rows;
        QStringList out;
        for (int r = 0; r < rows.count(); ++r)
            out << rows.cell(r, 1);
        return out;
    }
    static QStringList Ids(std::initializer_list<qint64> list)
    {
        QStringList out;
        for (qint64 id : list)
            out << QString::number(id);
        return out;
    }
};

TEST_F(ListWiringTest, HeaderClicksSortOneOrSeveralColumnsAndAlwaysClear)
{
    const qint64 a = addAd(Auto, {{"ayear", 2005}, {"origcode", "b"}});
    const qint64 b = addAd(Auto, {{"ayear", 2001}, {"origcode", "a"}});
    const qint64 c = addAd(Auto, {{"ayear", 2003}, {"origcode", "a"}});
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    SectionState& state = w.States[Auto];
    
    SortClick(g, kYear);
    EXPECT_EQ(ids(Auto), Ids({b, c, a}));
    EXPECT_EQ(state.sortOrder.OrderText, "kt_shown(ayear) Asc, bs.id Asc");
    SortClick(g, kYear);
    EXPECT_EQ(ids(Auto), Ids({a, c, b}));
    SortClick(g, kYear);   // the third click ends the sort
    EXPECT_EQ(ids(Auto), Ids({a, b, c}));
    EXPECT_EQ(state.sortOrder.OrderText, "bs.id Asc");
    EXPECT_TRUE(state.sortList.isEmpty());

    // Shift adds a column after the sorted one; a plain click keeps only the clicked column.
    SortClick(g, kYear);
    SortClick(g, kCode, Qt::ShiftModifier);
    EXPECT_EQ(state.sortOrder.OrderText, "kt_shown(ayear) Asc ,kt_shown(origcode) Asc, bs.id Asc");
    EXPECT_EQ(ids(Auto), Ids({b, c, a}));
    SortClick(g, kCode);
    EXPECT_EQ(state.sortOrder.OrderText, "kt_shown(origcode) Desc, bs.id Asc");
    SortClick(g, kCode);
    EXPECT_EQ(state.sortOrder.OrderText, "bs.id Asc");

    // The right button sorts like the left one.
    HeaderClick(g, Left(g, kYear) + 8, {}, Qt::RightButton);
    EXPECT_EQ(state.sortOrder.OrderText, "kt_shown(ayear) Asc, bs.id Asc");
}

// A new result set that does not list the current ad starts at its first
// row and at the top, whether the old position fits it or not; one that
// lists it keeps it current, in view; a reload of the same one keeps the
// current row.
TEST_F(ListWiringTest, SearchResultsStartAtTheirTop)
{
    for (int i = 0; i < 60; ++i)
        addAd(Auto, {{"note", i % 2 ? "odd" : "even"}, {"origcode", i == 59 ? "last" : ""}});
    TFrmMain& w = loaded();
    w.resize(900, 500);
    QApplication::processEvents();
    TSectionPage* page = w.Page(Auto);
    QTableView* g = w.SectionGrid(Auto);
    const struct {
        const char* typed;
        int rows;
        int current;
    } cases[] = {{"last", 1, 0}, {"odd", 30, 0}, {"%", 60, 40}};
    for (const auto& c : cases) {
        page->EditFind->clear();   // all 60, scrolled down
        QTest::keyClick(page->EditFind, Qt::Key_Return);
        w.Lists->setCurrentRow(Auto, 40);
        g->verticalScrollBar()->setValue(30);
        QApplication::processEvents();
        ASSERT_GT(g->verticalScrollBar()->value(), 0);
        page->EditFind->clear();
        TypeText(page->EditFind, QString::fromLatin1(c.typed));
        QTest::keyClick(page->EditFind, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(w.States[Auto].rows.count(), c.rows) << c.typed;
        EXPECT_EQ(w.Lists->currentRow(Auto), c.current) << c.typed;
        if (c.current == 0) {
            EXPECT_EQ(g->verticalScrollBar()->value(), 0) << c.typed;
            EXPECT_EQ(g->rowAt(0), 0) << c.typed;
        } else {
            EXPECT_TRUE(g->viewport()->rect().contains(g->visualRect(g->model()->index(c.current, 1)))) << c.typed;
        }
    }
    w.Lists->setCurrentRow(Auto, 40);
    ASSERT_TRUE(w.Lists->LoadSection(Auto));
    EXPECT_EQ(w.Lists->currentRow(Auto), 40);
}

// A sort click never moves the list sideways, wherever the current cell is.
TEST_F(ListWiringTest, SortClicksKeepTheColumnsInPlace)
{
    for (int i = 0; i < 5; ++i)
        addAd(Auto, {{"ayear", 2000 + i}});
    TFrmMain& w = loaded();
    w.resize(700, 500);
    QApplication::processEvents();
    QTableView* g = w.SectionGrid(Auto);
    QScrollBar* h = g->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 1);
    const int columns = g->model()->columnCount();
    for (int currentColumn = 0; currentColumn < columns - 1; ++currentColumn) {
        for (int left = 0; left <= 1; ++left) {
            for (int clicked = left; clicked < columns - 1; ++clicked) {
                g->setCurrentIndex(g->model()->index(2, currentColumn));
                h->setValue(left);
                QApplication::processEvents();
                if (Left(g, clicked) + 8 >= g->viewport()->width())
                    break;
                SortClick(g, clicked);
                QApplication::processEvents();
                EXPECT_EQ(h->value(), left) << currentColumn << " " << left << " " << clicked;
            }
        }
    }
}

TEST_F(ListWiringTest, DragsAndReleasesNearTheFilterButtonDoNotSort)
{
    addAd(Auto, {{"ayear", 2005}});
    addAd(Auto, {{"ayear", 2001}});
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    SectionState& state = w.States[Auto];
    QWidget* area = HeaderArea(g);

    // Press in the sort zone, move with the button held, release on the same cell.
    QTest::mousePress(area, Qt::LeftButton, {}, At(g, Left(g, kYear) + 8));
    QTest::mouseMove(area, At(g, Left(g, kYear) + 12));
    QTest::mouseRelease(area, Qt::LeftButton, {}, At(g, Left(g, kYear) + 12));
    EXPECT_TRUE(state.sortList.isEmpty());

    // The last pixel of the sort zone does not sort; one pixel further left does.
    HeaderClick(g, Right(g, kYear) - 17);
    EXPECT_TRUE(state.sortList.isEmpty());
    EXPECT_EQ(HeaderZoneAt(Right(g, kYear) - 17, Left(g, kYear), Right(g, kYear)), HeaderZone::Sort);
    HeaderClick(g, Right(g, kYear) - 18);
    EXPECT_EQ(state.sortList.size(), 1);

    // The border zones size columns and never sort.
    HeaderClick(g, Left(g, kCode) + 3);
    HeaderClick(g, Right(g, kCode) - 3);
    EXPECT_EQ(state.sortList.size(), 1);
    EXPECT_EQ(state.sortOrder.OrderText, "kt_shown(ayear) Asc, bs.id Asc");
}

TEST_F(ListWiringTest, FilterButtonsOpenEditorsThatFilterTheList)
{
    const qint64 winter = addAd(Auto, {{"origcode", "Зимний Кросс"}, {"saled", "1"}, {"photo", ""}});
    const qint64 quoted = addAd(Auto, {{"origcode", "O'Neil \"GT\" 50%"}, {"saled", "0"}, {"photo", "a.jpg;"}});
    const qint64 plain = addAd(Auto, {{"origcode", "Corolla 500"}, {"saled", "0"}, {"photo", ""}});
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    SectionState& state = w.States[Auto];
    ColumnFilterEditors& editors = ListWiringOf(w)->editors();

    // The edit opens under the header cell; column sizing is off while it is open.
    FilterButtonClick(g, kCode);
    QLineEdit* edit = g->findChild<QLineEdit*>("PP");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(Left(g, kCode) + g->viewport()->x(), g->horizontalHeader()->height(),
                                      g->horizontalHeader()->sectionSize(kCode), 20));
    EXPECT_EQ(g->horizontalHeader()->sectionResizeMode(kCode), QHeaderView::Fixed);

    // Capitals typed find the stored lower-case Cyrillic word.
    edit->setFocus();
    TypeText(edit, QStringLiteral("ЗИМНИЙ"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ids(Auto), Ids({winter}));
    // Quotes and "%" are typed text; "%" and "_" still match any run / any one character.
    edit->clear();
    TypeText(edit, QStringLiteral("'neil \"gt\" 5_%"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ids(Auto), Ids({quoted}));
    edit->clear();
    TypeText(edit, QStringLiteral("0%0"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ids(Auto), Ids({plain}));
    // An emptied edit removes the criterion.
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ids(Auto).size(), 3);

    // The same button again closes the editor, and sizing is back (never for the hidden column).
    FilterButtonClick(g, kCode);
    EXPECT_FALSE(editors.isOpen());
    EXPECT_EQ(g->findChild<QLineEdit*>("PP"), nullptr);
    EXPECT_EQ(g->horizontalHeader()->sectionResizeMode(kCode), QHeaderView::Interactive);
    EXPECT_EQ(g->horizontalHeader()->sectionResizeMode(16), QHeaderView::Fixed);

    // Pressed in one column's button and released over another: nothing opens.
    QTest::mousePress(HeaderArea(g), Qt::LeftButton, {}, At(g, Right(g, kSold) - 10));
    QTest::mouseRelease(HeaderArea(g), Qt::LeftButton, {}, At(g, Right(g, kPhoto) - 10));
    EXPECT_FALSE(editors.isOpen());

    // The drop-downs: "Sold" stores its value "1", "Available" the photo test.
    FilterButtonClick(g, kSold);
    QComboBox* combo = g->findChild<QComboBox*>("PP1");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_GE(combo->width(), 100);
    EXPECT_EQ(combo->geometry().right() + 1, Right(g, kSold) + g->viewport()->x());
    QTest::keyClick(combo, Qt::Key_Down);   // "Sold"
    EXPECT_EQ(state.extSearchValues.value(kSold), "1");
    EXPECT_EQ(ids(Auto), Ids({winter}));
    QTest::keyClick(combo, Qt::Key_Up);     // "any"
    EXPECT_EQ(ids(Auto).size(), 3);
    FilterButtonClick(g, kPhoto);
    combo = g->findChild<QComboBox*>("PP1");
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Down);   // "No"
    EXPECT_EQ(ids(Auto), Ids({winter, plain}));
    QTest::keyClick(combo, Qt::Key_Down);   // "Available"
    EXPECT_EQ(ids(Auto), Ids({quoted}));

    // Clicks elsewhere leave the editor open while the last press was on the
    // header; a press on a data row closes it.
    QTest::mouseClick(w.Page(Auto)->EditFind, Qt::LeftButton);
    EXPECT_TRUE(editors.isOpen());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 2)).center());
    EXPECT_FALSE(editors.isOpen());
    EXPECT_EQ(ids(Auto), Ids({quoted}));   // closing keeps the criteria
}

// Completeness "-" of the tyres, the rims and the tyres on rims, stored
// "-" (as the store keeps it) or " - " (rows written before): the list's
// "Pcs." cell shows "-" for both, and the column's filter "-" finds both.
TEST_F(ListWiringTest, CompletenessDashIsShownAndFoundInEitherSpelling)
{
    struct Ads {
        int section;
        qint64 dash, spaced, pair, four;
    };
    std::vector<Ads> ads;
    for (const int s : {int(Tyre), int(Wheel), int(TyreWheel)})
        ads.push_back({s, addAd(s, {{"compl", "-"}}), addAd(s, {{"compl", " - "}}), addAd(s, {{"compl", "1"}}),
                       addAd(s, {{"compl", "4"}})});
    TFrmMain& w = loaded();
    ColumnFilterEditors& editors = ListWiringOf(w)->editors();
    for (const Ads& a : ads) {
        SCOPED_TRACE(testing::Message() << "section " << a.section);
        const int column = ComplCols[a.section];
        const QAbstractItemModel* model = w.SectionGrid(a.section)->model();
        QMap<QString, QString> cells;   // id -> the "Pcs." cell as shown
        for (int r = 0; r < model->rowCount(); ++r)
            cells[model->index(r, 1).data().toString()] = model->index(r, column).data().toString();
        EXPECT_EQ(cells.value(QString::number(a.dash)), QStringLiteral("-"));
        EXPECT_EQ(cells.value(QString::number(a.spaced)), QStringLiteral("-"));
        EXPECT_EQ(cells.value(QString::number(a.pair)), QStringLiteral("Split pair"));
        EXPECT_EQ(cells.value(QString::number(a.four)), QStringLiteral("4"));

        editors.OpenFilterEditor(a.section, column);
        QComboBox* combo = editors.combo();
        ASSERT_NE(combo, nullptr);
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), QStringLiteral("-"));
        EXPECT_EQ(ids(a.section), Ids({a.dash, a.spaced}));
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), QStringLiteral("Split pair"));
        EXPECT_EQ(ids(a.section), Ids({a.pair}));
        QTest::keyClick(combo, Qt::Key_Home);   // "any"
        EXPECT_EQ(ids(a.section).size(), 4);
        editors.CloseFilterEditor();
    }
}

TEST_F(ListWiringTest, OpenEditTakesTheFocusBackFromItsGridOnly)
{
    addAd(Auto);
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    FilterButtonClick(g, kYear);
    QLineEdit* edit = g->findChild<QLineEdit*>("PP");
    ASSERT_NE(edit, nullptr);

    g->setFocus();
    w.ApplicationEvents1Idle();
    EXPECT_TRUE(edit->hasFocus());
    w.Page(Auto)->EditFind->setFocus();
    w.ApplicationEvents1Idle();
    EXPECT_TRUE(w.Page(Auto)->EditFind->hasFocus());
}

TEST_F(ListWiringTest, ColumnWidthsAreDraggedHeldAtTheCaptionAndKeptAcrossRuns)
{
    addAd(Auto);
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    QWidget* area = HeaderArea(g);
    const int before = g->columnWidth(kYear);
    const int edge = Right(g, kYear);

    // The border right of "Year" dragged 40 pixels to the right.
    QTest::mousePress(area, Qt::LeftButton, {}, At(g, edge - 1));
    QTest::mouseMove(area, At(g, edge + 19));
    QTest::mouseMove(area, At(g, edge + 39));
    QTest::mouseRelease(area, Qt::LeftButton, {}, At(g, edge + 39));
    EXPECT_EQ(g->columnWidth(kYear), before + 40);
    EXPECT_TRUE(w.States[Auto].sortList.isEmpty());

    // Dragged far to the left it stops at the caption's first 8 characters + 16.
    const int minimum = g->fontMetrics().horizontalAdvance(ColumnCaption(Auto, kCode).left(8)) + 16;
    const int codeLeft = Left(g, kCode);
    QTest::mousePress(area, Qt::LeftButton, {}, At(g, Right(g, kCode) - 1));
    QTest::mouseMove(area, At(g, codeLeft + 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, At(g, codeLeft + 2));
    EXPECT_EQ(g->columnWidth(kCode), minimum);
    EXPECT_EQ(MinimumColumnWidth(g, Auto, kCode), minimum);

    // The hidden last column cannot be sized.
    EXPECT_EQ(g->horizontalHeader()->sectionResizeMode(16), QHeaderView::Fixed);

    const int year = g->columnWidth(kYear);
    const int codeWidth = g->columnWidth(kCode);
    w.close();
    // Key 9 is the ninth column of the first grid: grid 0, column 8.
    const IniFile ini(SettingsFilePath());
    EXPECT_EQ(ini.readString("Grid", "9", ""), QStringLiteral("0008%1").arg(year, 6, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(ini.readString("Grid", "16", "").left(4), "000F");   // the last stored Auto column
    EXPECT_EQ(ini.readString("Grid", "17", "").left(4), "0100");   // then the machinery grid

    window.reset();
    TFrmMain& again = shownWindow();
    EXPECT_EQ(again.SectionGrid(Auto)->columnWidth(kYear), year);
    EXPECT_EQ(again.SectionGrid(Auto)->columnWidth(kCode), codeWidth);
    EXPECT_EQ(again.SectionGrid(Auto)->columnWidth(16), 1);
}

// A column no stored width sizes fits its values once they are loaded; a
// stored width stays as stored, however narrow.
TEST_F(ListWiringTest, DefaultColumnWidthsFitTheValuesStoredOnesStay)
{
    const QString code = QStringLiteral("ORDER-CODE-7711-0042-LONG");
    addAd(Auto, {{"origcode", code}, {"ayear", 2005}});
    Settings::Program().WriteIniValues(QStringLiteral("Grid"), {{QStringLiteral("9"), QStringLiteral("0008000014")}});
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    EXPECT_GE(g->columnWidth(kCode), g->fontMetrics().horizontalAdvance(code));
    EXPECT_EQ(g->columnWidth(kYear), 20);
}

TEST_F(ListWiringTest, SearchBarFindsQuotesPercentAndCyrillicByEnterAndFind)
{
    const qint64 quote = addAd(Auto, {{"note", "Say \"hi\" to O'Neil"}});
    const qint64 percent = addAd(Auto, {{"note", "50% off"}});
    const qint64 cyr = addAd(Auto, {{"note", "Зимние шины в подарок"}});
    const qint64 other = addAd(Auto, {{"note", "500 off"}});
    TFrmMain& w = loaded();
    TSectionPage* page = w.Page(Auto);

    const struct {
        QString typed;
        QStringList expected;
    } cases[] = {
        {"\"hi\" to o'neil", Ids({quote})},
        {"0% o", Ids({percent, other})},           // "%" is a wildcard
        {"0\\% off", {}},                           // no escape: the backslash is text
        {"5_0 off", Ids({other})},                 // "_" is any one character
        {"ЗИМНИЕ", Ids({cyr})},
        {"шины", Ids({cyr})},
        {"", Ids({quote, percent, cyr, other})},
    };
    for (const auto& c : cases) {
        page->EditFind->clear();
        TypeText(page->EditFind, c.typed);
        QTest::keyClick(page->EditFind, Qt::Key_Return);
        EXPECT_EQ(ids(Auto), c.expected) << c.typed.toStdString();
    }

    // "Find" runs the same search; typing alone changes nothing.
    page->EditFind->clear();
    TypeText(page->EditFind, QStringLiteral("подарок"));
    EXPECT_EQ(ids(Auto).size(), 4);
    QTest::mouseClick(page->Find, Qt::LeftButton);
    EXPECT_EQ(ids(Auto), Ids({cyr}));

    // "Clear" empties the box, the search and the criteria; the view mode stays.
    w.States[Auto].extSearchValues[kYear] = "1999";
    ListWiringOf(w)->editors().applyFilterRow(Auto);
    EXPECT_TRUE(ids(Auto).isEmpty());
    QTest::keyClick(page->Filter, Qt::Key_Down);   // "Not sent"
    QTest::mouseClick(page->ClearLbl, Qt::LeftButton);
    EXPECT_TRUE(page->EditFind->text().isEmpty());
    EXPECT_TRUE(w.States[Auto].quickFilter.isEmpty());
    EXPECT_TRUE(w.States[Auto].extSearchValues.join(QString()).isEmpty());
    EXPECT_EQ(page->Filter->currentIndex(), 1);
    EXPECT_EQ(w.States[Auto].stateFilter, StateFilterCondition(1));
    EXPECT_EQ(ids(Auto).size(), 4);
}

TEST_F(ListWiringTest, TuningSearchAndNameFilterWork)
{
    const qint64 spoiler = addAd(Tuning, {{"name", "Spoiler GT"}, {"note", "carbon"}});
    const qint64 rims = addAd(Tuning, {{"name", "Rims R17"}, {"note", "Spoiler-free"}});
    addAd(Tuning, {{"name", "Mirror"}});
    TFrmMain& w = loaded();
    TSectionPage* page = w.Page(Tuning);
    TypeText(page->EditFind, QStringLiteral("spoiler"));
    QTest::mouseClick(page->Find, Qt::LeftButton);
    EXPECT_EQ(ids(Tuning), Ids({spoiler, rims}));

    // The "Name" column filter names the ad's own name.
    page->EditFind->clear();
    QTest::keyClick(page->EditFind, Qt::Key_Return);
    w.States[Tuning].extSearchValues[7] = "gt";
    ListWiringOf(w)->editors().applyFilterRow(Tuning);
    EXPECT_EQ(ids(Tuning), Ids({spoiler}));
}

TEST_F(ListWiringTest, ExtendedSearchAppliesSeveralCriteriaThroughItsWindow)
{
    const qint64 hit = addAd(Auto, {{"ayear", 2004}, {"saled", "1"}, {"photo", "a.jpg;"}});
    addAd(Auto, {{"ayear", 2004}, {"saled", "0"}, {"photo", "b.jpg;"}});
    addAd(Auto, {{"ayear", 2004}, {"saled", "1"}, {"photo", ""}});
    addAd(Auto, {{"ayear", 1999}, {"saled", "1"}, {"photo", "c.jpg;"}});
    TFrmMain& w = loaded();
    TSectionPage* page = w.Page(Auto);

    int shown = 0;
    int height = 0;
    SetModalRunner([&](QDialog& d) {
        ++shown;
        auto& ex = dynamic_cast<TFrmExSearch&>(d);
        height = ex.frameGeometry().height();
        QLineEdit* year = ex.rowEdit("ayear");
        QComboBox* sold = ex.rowCombo("saled");
        QComboBox* photo = ex.rowCombo("photo");
        if (!year || !sold || !photo)
            return int(QDialog::Rejected);
        TypeText(year, "200");
        sold->setCurrentIndex(sold->findText("Sold"));
        photo->setCurrentIndex(photo->findText("Available"));
        QTest::mouseClick(ex.Src_btn, Qt::LeftButton);
        return ex.result();
    });
    QTest::mouseClick(page->FindEx, Qt::LeftButton);
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(height, 25 * ColumnCaptions(Auto).size() + 110);
    EXPECT_EQ(ids(Auto), Ids({hit}));
    EXPECT_EQ(w.States[Auto].extSearchValues.value(kYear), "200");
    EXPECT_EQ(w.States[Auto].extSearchValues.value(kSold), "1");

    // The in-grid editor shows the criterion the window stored.
    FilterButtonClick(w.SectionGrid(Auto), kYear);
    QLineEdit* edit = w.SectionGrid(Auto)->findChild<QLineEdit*>("PP");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "200");

    // "Clear" then "Find" in the window removes every criterion.
    SetModalRunner([&](QDialog& d) {
        auto& ex = dynamic_cast<TFrmExSearch&>(d);
        QTest::mouseClick(ex.spSkinButton1, Qt::LeftButton);
        QTest::mouseClick(ex.Src_btn, Qt::LeftButton);
        return ex.result();
    });
    QTest::mouseClick(page->FindEx, Qt::LeftButton);
    EXPECT_EQ(ids(Auto).size(), 4);
}

// Towns stored as character references, as the site writes names outside
// its code page: the list shows them decoded, and the search bar (with
// either view mode), a column's drop-down filter, the extended search
// window and a header sort all work on that shown text.
TEST_F(ListWiringTest, SearchFilterAndSortWorkOnTheShownTextOfCharacterReferences)
{
    const auto refs = [](const QString& text) {
        QString out;
        for (QChar ch : text)
            out += QStringLiteral("&#%1;").arg(ch.unicode());
        return out;
    };
    db().exec(QStringLiteral("insert into s_town (id, name) values (9001, ?), (9002, ?), (9003, 'Zeta')"),
              {refs(QStringLiteral("Городок 50")), refs(QStringLiteral("Łódź"))});
    const qint64 gorodok = addAd(Auto, {{"l_s_town", 9001}});
    const qint64 lodz = addAd(Auto, {{"l_s_town", 9002}, {"local_value", "2"}});   // sent
    const qint64 zeta = addAd(Auto, {{"l_s_town", 9003}});
    TFrmMain& w = loaded();
    TSectionPage* page = w.Page(Auto);
    constexpr int kLocation = 9;   // Auto "Location": dictionary drop-down (name_town)
    EXPECT_EQ(w.States[Auto].rows.cell(0, kLocation), QStringLiteral("Городок 50"));

    const auto search = [&](const QString& typed) {
        page->EditFind->clear();
        TypeText(page->EditFind, typed);
        QTest::keyClick(page->EditFind, Qt::Key_Return);
        return ids(Auto);
    };
    EXPECT_EQ(search(QStringLiteral("городок 50")), Ids({gorodok}));
    EXPECT_EQ(search(QStringLiteral("ŁÓDŹ")), Ids({lodz}));
    QTest::keyClick(page->Filter, Qt::Key_Down);   // "Not sent"
    EXPECT_EQ(ids(Auto), QStringList{});
    EXPECT_EQ(search(QStringLiteral("ГОРОДОК")), Ids({gorodok}));
    QTest::keyClick(page->Filter, Qt::Key_Up);
    EXPECT_EQ(search(QString()).size(), 3);

    // The drop-down lists the names as shown; picking one finds its ads.
    EXPECT_TRUE(FilterChoices(db(), Auto, kLocation).contains(QStringLiteral("Городок 50")));
    w.States[Auto].extSearchValues[kLocation] = CriterionOfChoice(Auto, kLocation, QStringLiteral("Городок 50"));
    ListWiringOf(w)->editors().applyFilterRow(Auto);
    EXPECT_EQ(ids(Auto), Ids({gorodok}));

    // The extended search window, Location picked from its own list.
    SetModalRunner([&](QDialog& d) {
        auto& ex = dynamic_cast<TFrmExSearch&>(d);
        QComboBox* town = ex.rowCombo(QStringLiteral("name_town"));
        if (!town)
            return int(QDialog::Rejected);
        town->setCurrentIndex(town->findText(QStringLiteral("Łódź")));
        QTest::mouseClick(ex.Src_btn, Qt::LeftButton);
        return ex.result();
    });
    QTest::mouseClick(page->FindEx, Qt::LeftButton);
    EXPECT_EQ(ids(Auto), Ids({lodz}));
    QTest::mouseClick(page->ClearLbl, Qt::LeftButton);
    EXPECT_EQ(ids(Auto).size(), 3);

    // A header click sorts by the names shown ("Z" < "Ł" < "Г"), not the stored "&#...".
    SortClick(w.SectionGrid(Auto), kLocation);
    EXPECT_EQ(ids(Auto), Ids({zeta, lodz, gorodok}));
    SortClick(w.SectionGrid(Auto), kLocation);
    EXPECT_EQ(ids(Auto), Ids({gorodok, lodz, zeta}));
}

// An open column filter editor shows the criterion in force: "Clear" and the
// extended search window (which can change or remove it) leave it showing
// what the list is filtered by.
TEST_F(ListWiringTest, AnOpenFilterEditorShowsTheCriterionInForce)
{
    db().exec(QStringLiteral("insert into s_town (id, name) values (9001, ?), (9002, ?)"),
              {QStringLiteral("Городок 50"), QStringLiteral("Zeta")});
    const qint64 gorodok = addAd(Auto, {{"l_s_town", 9001}, {"origcode", "Kross"}});
    const qint64 zeta = addAd(Auto, {{"l_s_town", 9002}, {"origcode", "Zimnij"}});
    TFrmMain& w = loaded();
    TSectionPage* page = w.Page(Auto);
    QTableView* g = w.SectionGrid(Auto);
    constexpr int kLocation = 9;   // Auto "Location": dictionary drop-down (name_town)
    const QString any = FilterChoices(db(), Auto, kLocation).value(0);

    // "Городок 50" picked from the open Location filter's list with the mouse.
    const auto pickTown = [&](const QString& town) {
        QComboBox* combo = g->findChild<QComboBox*>("PP1");
        if (!combo)
            return static_cast<QComboBox*>(nullptr);
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        const QModelIndex item = list->model()->index(combo->findText(town), 0);
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        return combo;
    };
    FilterButtonClick(g, kLocation);
    QComboBox* combo = pickTown(QStringLiteral("Городок 50"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(ids(Auto), Ids({gorodok}));
    ASSERT_EQ(combo->currentText(), QStringLiteral("Городок 50"));

    // "Clear": every ad, and the open filter reads "any".
    QTest::mouseClick(page->ClearLbl, Qt::LeftButton);
    EXPECT_EQ(ids(Auto).size(), 2);
    EXPECT_EQ(g->findChild<QComboBox*>("PP1"), combo);
    EXPECT_EQ(combo->currentText(), any);

    // The same with the text filter of "Order code" open.
    FilterButtonClick(g, kCode);
    QLineEdit* edit = g->findChild<QLineEdit*>("PP");
    ASSERT_NE(edit, nullptr);
    TypeText(edit, QStringLiteral("zim"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(ids(Auto), Ids({zeta}));
    QTest::mouseClick(page->ClearLbl, Qt::LeftButton);
    EXPECT_EQ(ids(Auto).size(), 2);
    EXPECT_EQ(edit->text(), QString());

    // The extended search window: a town picked there shows in the open
    // filter, and its "Clear" then "Find" empties it again.
    FilterButtonClick(g, kLocation);
    combo = g->findChild<QComboBox*>("PP1");
    ASSERT_NE(combo, nullptr);
    QString chosen;
    SetModalRunner([&](QDialog& d) {
        auto& ex = dynamic_cast<TFrmExSearch&>(d);
        QComboBox* town = ex.rowCombo(QStringLiteral("name_town"));
        if (!town)
            return int(QDialog::Rejected);
        if (chosen.isEmpty())
            QTest::mouseClick(ex.spSkinButton1, Qt::LeftButton);
        else
            town->setCurrentIndex(town->findText(chosen));
        QTest::mouseClick(ex.Src_btn, Qt::LeftButton);
        return ex.result();
    });
    chosen = QStringLiteral("Zeta");
    QTest::mouseClick(page->FindEx, Qt::LeftButton);
    EXPECT_EQ(ids(Auto), Ids({zeta}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Zeta"));
    chosen.clear();
    QTest::mouseClick(page->FindEx, Qt::LeftButton);
    EXPECT_EQ(ids(Auto).size(), 2);
    EXPECT_EQ(combo->currentText(), any);
}

TEST_F(ListWiringTest, ViewModeShowsAllOrUnsentAdsAndIgnoresTyping)
{
    const qint64 unsent = addAd(Auto, {{"local_value", "0"}});
    const qint64 sent = addAd(Auto, {{"local_value", "2"}});
    const qint64 accepted = addAd(Auto, {{"local_value", "1"}});
    const qint64 empty = addAd(Auto, {{"local_value", ""}});   // before "1": not sent
    TFrmMain& w = loaded();
    TSectionPage* page = w.Page(Auto);
    EXPECT_EQ(ids(Auto), Ids({unsent, sent, accepted}));

    QTest::keyClick(page->Filter, Qt::Key_Down);
    EXPECT_EQ(page->Filter->currentIndex(), 1);
    EXPECT_EQ(ids(Auto), Ids({unsent, empty}));
    QTest::keyClick(page->Filter, Qt::Key_A);       // typing changes nothing
    QTest::keyClick(page->Filter, Qt::Key_N);
    EXPECT_EQ(page->Filter->currentIndex(), 1);
    QTest::keyClick(page->Filter, Qt::Key_Up);
    EXPECT_EQ(ids(Auto), Ids({unsent, sent, accepted}));
    // Other lists keep their own mode.
    EXPECT_EQ(w.States[Spec].stateFilter.text.trimmed(), StateFilterCondition(0).text.trimmed());
}

TEST_F(ListWiringTest, GridScrollBarsFollowRowsAndColumns)
{
    TFrmMain& w = loaded();
    QTableView* g = w.SectionGrid(Auto);
    QScrollBar* v = g->verticalScrollBar();
    QScrollBar* h = g->horizontalScrollBar();
    w.Lists->LoadSection(Auto);
    EXPECT_FALSE(v->isVisible());

    // As many rows as fit, then one more.
    const int fit = g->viewport()->height() / g->verticalHeader()->defaultSectionSize();
    for (int i = 0; i < fit; ++i)
        addAd(Auto);
    w.Lists->LoadSection(Auto);
    QApplication::processEvents();
    EXPECT_EQ(v->maximum(), 0);
    EXPECT_FALSE(v->isVisible());
    addAd(Auto);
    w.Lists->LoadSection(Auto);
    QApplication::processEvents();
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->maximum(), 1);
    // The bar's position is the top row, both ways (at its maximum the last
    // row lies on the bottom edge).
    addAd(Auto);
    addAd(Auto);
    w.Lists->LoadSection(Auto);
    QApplication::processEvents();
    EXPECT_EQ(v->maximum(), 3);
    v->setValue(1);
    EXPECT_EQ(g->rowAt(0), 1);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->value(), 3);

    // Columns: the bar steps one column, its value is the left column.
    EXPECT_FALSE(h->isVisible());
    w.resize(800, 700);
    QApplication::processEvents();
    EXPECT_TRUE(h->isVisible());
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g->columnAt(0), 1);
}
