// Every ad editor of the fourteen sections, New and Edit (a single form in
// both of its modes), after a refused save: no shown control, caption or
// validation message covers another, and everything stays inside its tab.
// With the program's skin: every drop-down list opens as a list of at most
// eight rows whose highlighted item stands where the others stand, and the
// price hint stays inside the editor and goes when another list opens.

#include "tests/editors/forms/SectionEditorFixture.h"

#include "editors/forms/FrmCarPair.h"
#include "editors/forms/FrmPartsMoto.h"
#include "editors/forms/FrmPartsSpec.h"
#include "editors/forms/FrmSound.h"
#include "editors/forms/FrmTuning.h"
#include "editors/forms/FrmTyre.h"
#include "editors/forms/FrmTyreWheel.h"
#include "editors/forms/FrmWheel.h"
#include "editors/frame/EditorCombo.h"
#include "core/widgets/HintWindow.h"
#include "platform/Skin.h"
#include "sections/SectionRegistry.h"

#include <QAbstractItemView>
#include <QApplication>

#include <cstdlib>
#include <set>

namespace kt::test {
namespace {

class EditorLayoutTest : public SectionEditorTest {
protected:
    void SetUp() override
    {
        SectionEditorTest::SetUp();
        if (HasFatalFailure())
            return;
        others.push_back(std::make_unique<TFrmNewHalf>());
        others.push_back(std::make_unique<TFrmEditHalf>());
        others.push_back(std::make_unique<TFrmNewHlam>());
        others.push_back(std::make_unique<TFrmEditHlam>());
        others.push_back(std::make_unique<TFrmNewConstr>());
        others.push_back(std::make_unique<TFrmEditConstr>());
        others.push_back(std::make_unique<TFrmTuning>());
        others.push_back(std::make_unique<TFrmTyre>());
        others.push_back(std::make_unique<TFrmWheel>());
        others.push_back(std::make_unique<TFrmTyreWheel>());
        others.push_back(std::make_unique<TFrmSound>());
        others.push_back(std::make_unique<TFrmPartsSpec>());
        others.push_back(std::make_unique<TFrmPartsMoto>());
        LoadDictionaries();
    }
    void TearDown() override
    {
        others.clear();
        SectionEditorTest::TearDown();
    }

    std::vector<std::unique_ptr<QWidget>> others;
};

std::string Name(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    const QRect r = w->geometry();
    return (w->objectName() + QLatin1Char('[') + text + QLatin1Char(']')).toStdString() + " at "
           + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

TEST_F(EditorLayoutTest, RefusedSaveMessagesCoverNothingOnAnyEditor)
{
    // The Additional tab of these sections' forms says how a line is broken in its memo.
    const std::set<int> lineBreakLabel{0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // Tuning, tyres, rims and rims with tyres say how large their photos may be.
    const std::set<int> photoSizeNote{7, 8, 9, 10};
    for (int section = 0; section < kSectionCount; ++section)
        for (const bool edit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "section " << section << (edit ? " edit" : " new"));
            if (edit) {
                StoreAd(section, QString::fromLatin1(BaseTables[static_cast<size_t>(section)]),
                        {{QStringLiteral("note"), QStringLiteral("n")}});
                ASSERT_TRUE(OpenEditAdEditor(section));
            } else {
                ASSERT_TRUE(OpenNewAdEditor(section));
            }
            TAdEditor& f = *FindEditor(section, edit);
            ASSERT_TRUE(f.isVisible());
            for (QLineEdit* e : f.findChildren<QLineEdit*>())
                if (!e->isReadOnly() && e->isVisibleTo(&f))
                    e->clear();
            if (QAbstractButton* add = f.Box(QStringLiteral("Add"))) {
                add->click();   // two more photo rows
                add->click();
            }
            f.SaveButton()->click();
            ASSERT_TRUE(f.isVisible());

            int messages = 0;
            for (int t = 0; t < f.PageControl()->count(); ++t)
                messages += CheckTabLayout(f, t, Name, "tab " + std::to_string(t));
            EXPECT_GT(messages, 0);
            QLabel* label = f.Label(QStringLiteral("lNoteCtrlEnter"));
            EXPECT_EQ(label && label->parentWidget() == f.Page(1) && label->isVisibleTo(f.Page(1)),
                      lineBreakLabel.count(section) == 1);
            QLabel* note = f.Label(QStringLiteral("lPhotoSize"));
            EXPECT_EQ(note && note->parentWidget() == f.Page(0) && note->isVisibleTo(f.Page(0))
                          && note->text() == QStringLiteral("(all photos can't exceed 2.5 MB)"),
                      photoSizeNote.count(section) == 1);
            f.CancelClick();
        }
}

// Where the text of a row of an open list begins: the first column, from
// the left, holding a pixel far from the row's background (-1: no text).
int TextLeft(const QImage& image, const QRect& row)
{
    const QColor bg = image.pixelColor(row.left() + 1, row.center().y());
    for (int x = row.left() + 1; x < row.right(); ++x)
        for (int y = row.top() + 1; y < row.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 150)
                return x;
        }
    return -1;
}

// Opens the list with its third item (or last) highlighted and checks it as
// a user sees it: at most eight rows tall, the highlighted item's text
// where the other items' texts begin.
void CheckOpenList(QComboBox* list, const std::string& where)
{
    SCOPED_TRACE(where + " " + list->objectName().toStdString());
    list->showPopup();
    QAbstractItemView* view = list->view();
    const QModelIndex highlighted = list->model()->index(std::min(2, list->count() - 1), list->modelColumn());
    view->setCurrentIndex(highlighted);
    EXPECT_LE(list->maxVisibleItems(), TEditorCombo::kDropDownRows);
    const int rowHeight = view->visualRect(list->model()->index(0, list->modelColumn())).height();
    const int rows = std::min(list->count(), list->maxVisibleItems());
    EXPECT_LE(view->window()->height(), rows * rowHeight + 12)
        << list->count() << " items of " << rowHeight << " px";
    const QImage image = view->viewport()->grab().toImage();
    int others = -1;
    int chosen = -1;
    for (int i = 0; i < list->count(); ++i) {
        const QModelIndex index = list->model()->index(i, list->modelColumn());
        // The rows shown whole, as far as the list is wide.
        const QRect whole = view->visualRect(index);
        const QRect row = whole.intersected(view->viewport()->rect());
        if (row.height() < whole.height())
            continue;
        const int left = TextLeft(image, row);
        if (left < 0)
            continue;
        if (index == highlighted)
            chosen = left;
        else
            others = others < 0 ? left : std::min(others, left);
    }
    list->hidePopup();
    EXPECT_GE(chosen, 0);
    EXPECT_GE(others, 0);
    if (chosen >= 0 && others >= 0) {
        EXPECT_LE(std::abs(chosen - others), 4) << "highlighted text at " << chosen << ", the others at " << others;
    }
}

TEST_F(EditorLayoutTest, OpenListsAndThePriceHintStayInPlace)
{
    SkinApplied skin;
    ASSERT_TRUE(skin.loaded);
    for (int section = 0; section < kSectionCount; ++section)
        for (const bool edit : {false, true}) {
            const std::string where = "section " + std::to_string(section) + (edit ? " edit" : " new");
            SCOPED_TRACE(where);
            if (edit) {
                StoreAd(section, QString::fromLatin1(BaseTables[static_cast<size_t>(section)]),
                        {{QStringLiteral("note"), QStringLiteral("n")}});
                ASSERT_TRUE(OpenEditAdEditor(section));
            } else {
                ASSERT_TRUE(OpenNewAdEditor(section));
            }
            TAdEditor& f = *FindEditor(section, edit);
            f.activateWindow();
            // The price hint of a long price lies inside the editor.
            if (auto* price = f.Control<QLineEdit>(QString::fromLatin1(f.traits().priceField))) {
                price->setFocus();
                price->setText(QStringLiteral("777000"));
                ASSERT_NE(EditorHint, nullptr);
                const QRect hint = EditorHint->geometry();
                const QRect form(f.mapToGlobal(QPoint(0, 0)), f.size());
                EXPECT_GE(hint.left(), price->mapToGlobal(QPoint(0, 0)).x());
                EXPECT_LE(hint.right(), form.right()) << EditorHint->text().toStdString();
            }
            // Every list opens in place; the first to open takes the hint away.
            for (int t = 0; t < f.PageControl()->count(); ++t) {
                f.PageControl()->setCurrentIndex(t);
                for (QComboBox* list : f.Page(t)->findChildren<QComboBox*>())
                    if (list->isVisibleTo(f.Page(t)) && list->count() > 1) {
                        CheckOpenList(list, where);
                        if (list->objectName() != QLatin1String(f.traits().currencyField)) {
                            EXPECT_EQ(EditorHint, nullptr) << list->objectName().toStdString();
                        }
                    }
            }
            f.PageControl()->setCurrentIndex(0);
            f.CancelClick();
        }
}

} // namespace
} // namespace kt::test
