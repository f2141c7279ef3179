// The drop-down list of a choice list that may hold a whole dictionary,
// with the program's skin, on the offscreen screen: as wide as the rows in
// view need, within the screen, and what its opening asks of its items.

#include "core/widgets/ChoiceCombo.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>

namespace kt::test {
namespace {

// Town-like names, and the rows whose data was asked for.
class CountedTowns : public QAbstractListModel {
public:
    explicit CountedTowns(int rows)
        : m_rows(rows)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        asked.insert(index.row());
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return QStringLiteral("Town %1").arg(index.row() * 7919 % 100003);
    }
    mutable std::set<int> asked;

private:
    int m_rows;
};

class ChoiceComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(skin.loaded);
        window.resize(800, 300);
        combo = new TChoiceCombo(&window);
        combo->setGeometry(20, 20, 100, 22);
        window.show();
    }

    // The rows in view of the open list whose text has less room than it needs.
    QStringList CutRowsInView() const
    {
        QAbstractItemView* view = combo->view();
        const QRect area = view->viewport()->rect();
        QStringList cut;
        for (QModelIndex i = view->indexAt(QPoint(1, 1)); i.isValid() && view->visualRect(i).top() <= area.bottom();
             i = i.sibling(i.row() + 1, 0))
            if (view->sizeHintForIndex(i).width() > area.width())
                cut << i.data().toString();
        return cut;
    }

    QRect Popup() const { return combo->view()->window()->geometry(); }
    QRect Screen() const { return combo->screen()->availableGeometry(); }
    // Whether the open list lies on the screen. The offscreen platform gives
    // a popup a frame of its own and, at its first showing, puts the list
    // inside that frame where the list itself was put: the screen's edges
    // are taken that frame wider.
    bool PopupOnScreen() const
    {
        QMargins frame;
        if (const QWindow* w = combo->view()->window()->windowHandle())
            frame = w->frameMargins();
        return Screen().marginsAdded(frame).contains(Popup());
    }

    SkinApplied skin;
    QWidget window;
    TChoiceCombo* combo = nullptr;
};

// Each long name among short ones, where the list first shows it: among the
// first rows, around the chosen item, or only once scrolled to (also with
// the box near the screen's right edge, where the list widens leftwards).
TEST_F(ChoiceComboTest, ARowInViewShowsItsWholeNameWhereverItComesFrom)
{
    struct Case {
        const char* where;
        int longRow;
        int chosen;
        int scrolledTo;   // -1: not scrolled
        int boxLeft;
    };
    const Case cases[] = {
        {"among the first rows", 3, 0, -1, 20},
        {"beside the chosen item", 598, 600, -1, 20},
        {"scrolled into view", 907, 0, 907, 20},
        {"scrolled into view, the box at the right", 907, 0, 907, 680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QStringList names;
        for (int r = 0; r < 1000; ++r)
            names << QStringLiteral("Town %1").arg(r);
        names[c.longRow] = QStringLiteral("Petropavlovsk-Kamchatsky Ust-Kamenogorsk");
        QStringListModel towns(names);
        combo->setModel(&towns);
        combo->move(c.boxLeft, 20);
        combo->setCurrentIndex(c.chosen);
        combo->showPopup();
        if (c.scrolledTo >= 0)
            combo->view()->scrollTo(towns.index(c.scrolledTo), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        const QModelIndex longName = towns.index(c.longRow);
        EXPECT_TRUE(combo->view()->viewport()->rect().intersects(combo->view()->visualRect(longName)));
        EXPECT_EQ(CutRowsInView(), QStringList());
        EXPECT_GE(Popup().width(), combo->width());
        EXPECT_TRUE(PopupOnScreen()) << Popup().x() << "," << Popup().width();
        EXPECT_TRUE(combo->view()->selectionModel()->isSelected(towns.index(c.chosen)));
        combo->hidePopup();
        combo->setModel(new QStringListModel(combo));
    }
}

// A name longer than the screen is wide: the list as wide as the screen,
// on it, also when the box stands near the screen's right edge.
TEST_F(ChoiceComboTest, ANameWiderThanTheScreenKeepsTheListOnIt)
{
    QStringListModel towns({QStringLiteral("Bor"), QString(400, QLatin1Char('W')), QStringLiteral("Lesnoy")});
    combo->setModel(&towns);
    for (const int x : {20, 280}) {
        SCOPED_TRACE(x);
        combo->move(x, 20);
        combo->showPopup();
        QCoreApplication::processEvents();
        EXPECT_TRUE(PopupOnScreen()) << Popup().x() << "," << Popup().width();
        EXPECT_GE(Popup().width(), Screen().width() * 9 / 10);
        combo->hidePopup();
    }
}

// Opening a list of 200,000 items, its font set after them (which lays the
// list out again), and paging down it: the items asked for are those shown
// and a bounded few, never all of them.
TEST_F(ChoiceComboTest, OpeningAndScrollingAskForTheRowsShownNotEveryItem)
{
    CountedTowns towns(200000);
    combo->setModel(&towns);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    combo->setFont(font);
    combo->setCurrentIndex(150000);
    combo->showPopup();
    QCoreApplication::processEvents();
    for (int page = 0; page < 3; ++page) {
        QScrollBar* bar = combo->view()->verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(CutRowsInView(), QStringList());
    combo->hidePopup();
    EXPECT_LE(towns.asked.size(), 300u);
}

} // namespace
} // namespace kt::test
