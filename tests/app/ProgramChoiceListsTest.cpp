// The lists of a large dictionary in the whole program, in this process, on
// the demo database whose towns are grown to a hundred thousand: the cars'
// New editor's Location list, the Extended search window's and the Location
// filter under the cars list's header, each opened as the user opens it.
// What an item's room in a list costs is its text laid out in the list's
// font and style: the application's style is wrapped here in one that
// notes every item of a drop-down list whose size is asked.

#include "core/db/Database.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/ListColumns.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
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

} // namespace
} // namespace kt::test
