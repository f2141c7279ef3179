#include "core/widgets/ErrorBox.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kt;

namespace {

struct RuleCase {
    const char* control;   // "edit", "combo", "check", "memo"
    const char* text;      // edit/combo/memo text; "1" checks the box
    const char* rule;
    bool fails;
    const char* textAfter; // the edit's text after the check (nullptr: unchanged)
};

const RuleCase kRuleCases[] = {
    // Only "null" catches an empty field.
    {"edit", "", "null", true, nullptr},
    {"edit", "   ", "null", true, nullptr},
    {"edit", "x", "null", false, nullptr},
    {"edit", "", "not_int", false, nullptr},
    {"edit", "", "not_float", false, nullptr},
    {"edit", "", "zero", false, nullptr},
    // Lone "-" for the _sp variants.
    {"edit", "-", "not_int_sp", false, nullptr},
    {"edit", "-", "not_float_sp", false, nullptr},
    {"edit", "-", "not_int", true, nullptr},
    {"edit", "-", "not_float", true, nullptr},
    {"edit", "12a", "not_int", true, nullptr},
    // A whole number in decimal digits only: no sign, blank or hexadecimal.
    {"edit", "12", "not_int", false, nullptr},
    {"edit", "-12", "not_int", true, nullptr},
    {"edit", "+12", "not_int_sp", true, nullptr},
    {"edit", " 12", "not_int", true, nullptr},
    {"edit", "0x10", "not_int", true, nullptr},
    {"edit", "$10", "not_int_sp", true, nullptr},
    {"edit", "99999999999", "not_int", true, nullptr},
    {"edit", "12,5", "not_int", true, nullptr},
    // "zero": 0, 0,0 and text that is no number.
    {"edit", "0", "zero", true, nullptr},
    {"edit", "0,0", "zero", true, nullptr},
    {"edit", "abc", "zero", true, nullptr},
    {"edit", "0,5", "zero", false, nullptr},
    // "." becomes "," in the edit.
    {"edit", "12.5", "not_float", false, "12,5"},
    {"edit", "1.2.3", "not_float", true, "1,2,3"},
    {"edit", "1e3", "not_float", false, nullptr},
    {"edit", "12,5", "not_float", false, nullptr},
    // A number a real column would not keep as typed: more than 15
    // significant digits, or one written back only with an exponent.
    {"edit", "100000000000000000000000", "not_float", true, nullptr},
    {"edit", "1234567890123456", "not_float", true, nullptr},
    {"edit", "-1234567890123456", "not_float_sp", true, nullptr},
    {"edit", "123456789012,3456", "not_float", true, nullptr},
    {"edit", "1e15", "not_float", true, nullptr},
    {"edit", "0,00001", "not_float", true, nullptr},
    {"edit", "123456789012345", "not_float", false, nullptr},
    {"edit", "999999999999999", "not_float", false, nullptr},
    {"edit", "12345678901,2345", "not_float", false, nullptr},
    {"edit", "1500,50000000000000000000", "not_float", false, nullptr},
    {"edit", "0,0001", "not_float", false, nullptr},
    {"edit", "0", "not_float", false, nullptr},
    // Limits.
    {"edit", "10001", "bigger_than=10000", true, nullptr},
    {"edit", "10000", "bigger_than=10000", false, nullptr},
    {"edit", "abc", "bigger_than=10000", false, nullptr},
    {"edit", "-1", "smaller_than=0", true, nullptr},
    {"edit", "0", "smaller_than=0", false, nullptr},
    {"edit", "-1", "smaller_than=x", false, nullptr},   // no limit: rule takes no part
    {"edit", "5", " Bigger_Than = 4 ", true, nullptr},  // kind trimmed and lower-cased
    {"edit", "a|b", "incorrect_value", true, nullptr},
    {"combo", "a|b", "incorrect_value", true, nullptr},
    // Combo "null": typed text must be one of the items (case does not matter).
    {"combo", "Typed", "null", true, nullptr},
    {"combo", "", "null", true, nullptr},
    {"combo", "beta", "null", false, nullptr},
    {"check", "", "null", true, nullptr},
    {"check", "1", "null", false, nullptr},
    {"memo", " \n \n", "null", true, nullptr},
    {"memo", "\nline", "null", false, nullptr},
    // Kinds that do not serve a control, and unknown kinds, never fail.
    {"check", "", "zero", false, nullptr},
    {"combo", "", "not_int", false, nullptr},
    {"edit", "", "no_such_rule", false, nullptr},
    {"edit", "", "NULL", false, nullptr},   // without "=" the kind is compared exactly
};

} // namespace

TEST(ErrorBoxRules, TableOfRuleKinds)
{
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(std::string(c.control) + " '" + c.text + "' " + c.rule);
        QWidget form;
        QWidget* w = nullptr;
        const QString control = QString::fromLatin1(c.control);
        auto* edit = new QLineEdit(&form);
        if (control == "edit") {
            edit->setText(QString::fromUtf8(c.text));
            w = edit;
        } else if (control == "combo") {
            auto* combo = new QComboBox(&form);
            combo->setEditable(true);
            combo->addItems({"Alpha", "Beta"});
            combo->setEditText(QString::fromUtf8(c.text));
            w = combo;
        } else if (control == "check") {
            auto* box = new QCheckBox(&form);
            box->setChecked(QString::fromLatin1(c.text) == "1");
            w = box;
        } else {
            auto* memo = new QPlainTextEdit(&form);
            memo->setPlainText(QString::fromUtf8(c.text));
            w = memo;
        }
        EXPECT_EQ(RuleFails(w, QString::fromUtf8(c.rule)), c.fails);
        if (c.textAfter) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.textAfter));
        }
    }
}

TEST(ErrorBoxRules, MessageTakesTheParameterLiterally)
{
    EXPECT_EQ(RuleMessage("value is greater than %s", "10000"), "value is greater than 10000");
    EXPECT_EQ(RuleMessage("%d %s %s", "5"), "%d 5 %s");
    EXPECT_EQ(RuleMessage("no parameter %s", ""), "no parameter %s");
}

namespace {

// A form like the editors': a tab widget with two pages, fields on them,
// one field inside a panel on the first page.
struct Form {
    QWidget window;
    QTabWidget* tabs;
    QWidget* page1;
    QWidget* page2;
    QLabel* priceCaption;
    QLineEdit* price;
    QLineEdit* year;
    QWidget* panel;
    QLineEdit* inPanel;
    QLineEdit* phone;
    QLineEdit* email;

    Form()
    {
        window.resize(500, 400);
        tabs = new QTabWidget(&window);
        tabs->setGeometry(0, 0, 500, 400);
        page1 = new QWidget;
        page1->setObjectName("Page1");
        page2 = new QWidget;
        page2->setObjectName("Page2");
        tabs->addTab(page1, "Main");
        tabs->addTab(page2, "Contacts");
        priceCaption = new QLabel("Price", page1);
        priceCaption->setGeometry(10, 10, 40, 16);
        price = Edit(page1, "price", 60, 10);
        year = Edit(page1, "year", 60, 50);
        panel = new QWidget(page1);
        panel->setGeometry(10, 100, 300, 100);
        inPanel = Edit(panel, "inPanel", 5, 5);
        phone = Edit(page2, "phone", 60, 10);
        email = Edit(page2, "email", 60, 50);
    }
    static QLineEdit* Edit(QWidget* parent, const char* name, int x, int y)
    {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        e->setGeometry(x, y, 120, 20);
        return e;
    }
};

QLabel* VisibleMessage(TErrorHandler* h)
{
    return h->MessageLabel && !h->MessageLabel->isHidden() ? h->MessageLabel.data() : nullptr;
}

} // namespace

TEST(ErrorBoxValidate, MessagesMarksAndFocusBeforeTheFormIsShown)
{
    Form f;
    TErrorBox box;
    TErrorHandler* hPrice = AddChecks(box, f.price, f.priceCaption, {{"enter the price", "null"}});
    TErrorHandler* hYear = AddChecks(box, f.year, nullptr, {{"year > %s", "bigger_than=2030"}});
    TErrorHandler* hPanel = AddChecks(box, f.inPanel, nullptr, {{"needed", "null"}});
    TErrorHandler* hPhone = AddChecks(box, f.phone, nullptr, {{"phone", "null"}});
    TErrorHandler* hEmail = AddChecks(box, f.email, nullptr, {{"email", "null"}});

    // The caption got its "*" right of it.
    ASSERT_TRUE(hPrice->ControlRules(0)->MarkLabel);
    EXPECT_EQ(hPrice->ControlRules(0)->MarkLabel->text(), "*");
    EXPECT_EQ(hPrice->ControlRules(0)->MarkLabel->x(), 10 + 40 + 2);

    f.year->setText("2031");
    f.tabs->setCurrentIndex(1);
    EXPECT_FALSE(box.Validate());
    EXPECT_FALSE(box.Focused);

    // Every failing control shows its message under it.
    ASSERT_TRUE(VisibleMessage(hPrice));
    EXPECT_EQ(hPrice->MessageLabel->text(), "enter the price");
    EXPECT_EQ(hPrice->MessageLabel->pos(), QPoint(60, 10 + 20 + 2));
    ASSERT_TRUE(VisibleMessage(hYear));
    EXPECT_EQ(hYear->MessageLabel->text(), "year > 2030");
    ASSERT_TRUE(VisibleMessage(hPanel));
    EXPECT_TRUE(VisibleMessage(hPhone));
    EXPECT_TRUE(VisibleMessage(hEmail));

    // One "!" per tab, though two fields fail on each; the panel adds none.
    ASSERT_EQ(box.TabMarkCount(), 2);
    EXPECT_EQ(box.TabMarkPage(0), f.page1);
    EXPECT_EQ(box.TabMarkPage(1), f.page2);
    EXPECT_EQ(box.TabMark(0)->text(), "!");
    EXPECT_EQ(box.TabMark(0)->parentWidget(), f.tabs);

    // The first failing control (the price, on the page that was not
    // current) got the focus, its page made current.
    EXPECT_EQ(f.tabs->currentWidget(), f.page1);
    EXPECT_EQ(f.window.focusWidget(), f.price);

    // Corrected input: a second validation removes messages and marks.
    f.price->setText("1500");
    f.year->setText("2020");
    f.inPanel->setText("x");
    f.phone->setText("123");
    f.email->setText("a@b");
    EXPECT_TRUE(box.Validate());
    EXPECT_EQ(box.TabMarkCount(), 0);
    for (TErrorHandler* h : {hPrice, hYear, hPanel, hPhone, hEmail})
        EXPECT_FALSE(VisibleMessage(h));
}

TEST(ErrorBoxValidate, HiddenControlsAndHiddenCaptionsTakeNoPart)
{
    Form f;
    f.priceCaption->hide();
    f.price->hide();
    TErrorBox box;
    TErrorHandler* h = AddChecks(box, f.price, f.priceCaption, {{"enter the price", "null"}});
    EXPECT_FALSE(h->ControlRules(0)->MarkLabel);
    EXPECT_TRUE(box.Validate());
    EXPECT_FALSE(VisibleMessage(h));
    EXPECT_EQ(box.TabMarkCount(), 0);
}

TEST(ErrorBoxValidate, GroupOfOptionBoxes)
{
    QWidget form;
    QCheckBox* boxes[3];
    TErrorBox box;
    TErrorHandler* handlers[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new QCheckBox(&form);
        boxes[i]->setObjectName(QString("opt%1").arg(i));
        boxes[i]->setGeometry(10, 10 + 30 * i, 100, 20);
        handlers[i] = AddChecks(box, boxes[i], nullptr, {{i == 0 ? "specify one of variants" : " ", "null", true}}, 1);
    }
    // None checked: each box shows its message, the first gets the focus.
    EXPECT_FALSE(box.Validate());
    EXPECT_EQ(handlers[0]->MessageLabel->text(), "specify one of variants");
    EXPECT_TRUE(VisibleMessage(handlers[1]));
    EXPECT_EQ(handlers[2]->MessageLabel->text(), " ");
    EXPECT_EQ(form.focusWidget(), boxes[0]);

    // One checked: the group passes and no message shows.
    boxes[1]->setChecked(true);
    EXPECT_TRUE(box.Validate());
    for (TErrorHandler* h : handlers)
        EXPECT_FALSE(VisibleMessage(h));
}

TEST(ErrorBoxValidate, GroupSatisfiedChecksOnlyTheMembersOtherRules)
{
    Form f;
    TErrorBox box;
    // Contacts: at least one filled; each, when filled, must be sound.
    TErrorHandler* hPhone =
        AddChecks(box, f.phone, nullptr, {{"one contact", "null", true}, {"no |", "incorrect_value", false}}, 2);
    TErrorHandler* hEmail =
        AddChecks(box, f.email, nullptr, {{"one contact", "null", true}, {"no |", "incorrect_value", false}}, 2);
    f.phone->setText("123");
    f.email->setText("");
    EXPECT_TRUE(box.Validate());
    EXPECT_FALSE(VisibleMessage(hEmail));

    f.phone->setText("12|3");
    EXPECT_FALSE(box.Validate());
    EXPECT_EQ(hPhone->MessageLabel->text(), "no |");
    EXPECT_FALSE(VisibleMessage(hEmail));

    // Neither filled: every rule of both applies.
    f.phone->setText("");
    EXPECT_FALSE(box.Validate());
    EXPECT_EQ(hPhone->MessageLabel->text(), "one contact");
    EXPECT_EQ(hEmail->MessageLabel->text(), "one contact");
}

TEST(ErrorBoxValidate, NamedChildOfATabPageIsLookedUpWhenValidating)
{
    Form f;
    TErrorBox box;
    TErrorHandler* h = box.AddHandler();
    h->AddControl(nullptr, nullptr, f.page2, "fPHOTO_1")->AddRule("choose a photo", "null", false);
    TErrorHandler* missing = box.AddHandler();
    missing->AddControl(nullptr, nullptr, f.page2, "noSuchChild")->AddRule("x", "null", false);

    // Made after the rules were registered.
    QLineEdit* photo = Form::Edit(f.page2, "fphoto_1", 10, 200);
    EXPECT_FALSE(box.Validate());
    EXPECT_EQ(h->ControlRules(0)->Control, photo);
    EXPECT_TRUE(VisibleMessage(h));
    EXPECT_FALSE(VisibleMessage(missing));
    ASSERT_EQ(box.TabMarkCount(), 1);
    EXPECT_EQ(box.TabMarkPage(0), f.page2);

    box.ClearControl("FPHOTO_1");
    EXPECT_FALSE(VisibleMessage(h));

    // The row is made anew: it is found again.
    delete photo;
    QLineEdit* again = Form::Edit(f.page2, "fPHOTO_1", 10, 200);
    again->setText("/x.jpg");
    EXPECT_TRUE(box.Validate());
    EXPECT_EQ(h->ControlRules(0)->Control, again);
}
