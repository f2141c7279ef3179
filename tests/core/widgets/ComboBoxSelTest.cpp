#include "core/widgets/ComboBoxSel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;

namespace {

struct TyreForm {
    QWidget form;
    QTabWidget* tabs;
    QComboBox* make;      // on a tab page: served
    QComboBox* onForm;    // directly on the form: not served
    TyreForm()
    {
        tabs = new QTabWidget(&form);
        auto* page = new QWidget;
        tabs->addTab(page, "Main");
        make = Combo(page);
        onForm = Combo(&form);
        onForm->setCompleter(nullptr);
        form.show();
    }
    static QComboBox* Combo(QWidget* parent)
    {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        c->addItems({"Matador", "Michelin", "Nokian"});
        c->setCurrentIndex(-1);
        c->setEditText("");
        return c;
    }
};

QString Selected(QComboBox* c)
{
    return c->lineEdit()->selectedText();
}

} // namespace

TEST(ComboBoxSel, TypedPrefixCompletesToTheFirstMatchingItem)
{
    TyreForm f;
    TComboBoxSel sel(&f.form);
    f.make->setFocus();
    ASSERT_EQ(sel.ServedCombo(), f.make);

    QTest::keyClicks(f.make, "m");
    EXPECT_EQ(f.make->currentText(), "Matador");
    EXPECT_EQ(Selected(f.make), "atador");
    QTest::keyClicks(f.make, "i");
    EXPECT_EQ(f.make->currentText(), "Michelin");
    EXPECT_EQ(f.make->currentIndex(), 1);
    EXPECT_EQ(Selected(f.make), "chelin");

    // Backspace removes the completion and one typed letter, then completes again.
    QTest::keyClick(f.make, Qt::Key_Backspace);
    EXPECT_EQ(f.make->currentText(), "Matador");
    EXPECT_EQ(Selected(f.make), "atador");

    // No item goes on with the typed text: the first item, all selected.
    QTest::keyClicks(f.make, "iq");
    EXPECT_EQ(f.make->currentText(), "Matador");
    EXPECT_EQ(Selected(f.make), "Matador");
    EXPECT_EQ(f.make->count(), 3);
}

TEST(ComboBoxSel, EnterAndTabInTakeTheFirstItemWhenNoneIsSelected)
{
    TyreForm f;
    TComboBoxSel sel(&f.form);
    f.make->setFocus();
    // The key-up of the Tab that brought the focus here.
    QTest::keyRelease(f.make, Qt::Key_Tab);
    EXPECT_EQ(f.make->currentText(), "Matador");
    EXPECT_EQ(Selected(f.make), "Matador");

    f.make->setCurrentIndex(-1);
    f.make->setEditText("");
    QTest::keyClick(f.make, Qt::Key_Return);
    EXPECT_EQ(f.make->currentText(), "Matador");
    EXPECT_EQ(f.make->count(), 3);   // nothing inserted

    f.make->setCurrentIndex(2);
    QTest::keyClick(f.make, Qt::Key_Return);
    EXPECT_EQ(f.make->currentText(), "Nokian");
}

TEST(ComboBoxSel, ComboOutsideATabPageIsNotServedAndNothingAfterDestruction)
{
    TyreForm f;
    {
        TComboBoxSel sel(&f.form);
        f.onForm->setFocus();
        EXPECT_EQ(sel.ServedCombo(), nullptr);
        QTest::keyClicks(f.onForm, "mi");
        EXPECT_EQ(f.onForm->currentText(), "mi");
    }
    f.make->setCompleter(nullptr);
    f.make->setFocus();
    QTest::keyClicks(f.make, "mi");
    EXPECT_EQ(f.make->currentText(), "mi");
}

// A modifier key alone and the keys of a shortcut (select all, copy)
// leave the list, its text and its selection as they are: only
// a key that types completes.
TEST(ComboBoxSel, ModifierKeysAndShortcutsLeaveTheListAsItIs)
{
    TyreForm f;
    TComboBoxSel sel(&f.form);
    f.make->setFocus();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Shift, Qt::NoModifier},  {Qt::Key_Control, Qt::NoModifier}, {Qt::Key_Alt, Qt::NoModifier},
        {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ControlModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(f.make, key, modifiers);
        EXPECT_EQ(f.make->currentIndex(), -1) << key;
        EXPECT_EQ(f.make->currentText(), "") << key;
    }
    f.make->setCurrentIndex(1);
    f.make->lineEdit()->selectAll();
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(f.make, key, modifiers);
        EXPECT_EQ(f.make->currentText(), "Michelin") << key;
        EXPECT_EQ(Selected(f.make), "Michelin") << key;
    }
    // The shortcut's key released after its modifier is still no typed key.
    f.make->setCurrentIndex(-1);
    QTest::keyPress(f.make, Qt::Key_Control);
    QTest::keyPress(f.make, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(f.make, Qt::Key_Control);
    QTest::keyRelease(f.make, Qt::Key_A);
    EXPECT_EQ(f.make->currentText(), "");
    // A typed key in the empty list takes the first item.
    QTest::keyClick(f.make, Qt::Key_X);
    EXPECT_EQ(f.make->currentText(), "Matador");
}
