/*
 * Tests the confirmation window. The question's title and its two text lines depend on the global
 * ConfirmMode and on ConfirmAdNumber. The answer is read from the dialog's result after a key, a
 * button or closing.
 */
#include "mainwin/dialogs/FormMes.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;

TEST(FormMes, QuestionWordedByMode)
{
    struct Case {
        const char* mode;
        const char* title;
        const char* first;
        const char* second;
    };
    // The mode is matched exactly: "seld" and "UnSeld" put the number right after "number", while
    // "delete" writes "no 25".
    const Case cases[] = {
        {"seld", "Sold", "Ad at number25", "will be marked as \"sold\""},
        {"UnSeld", "Unsell", "Ad at number25", "will be marked as \"not sold\""},
        {"delete", "Delete", "Ad no 25", "will be deleted"},
        {"break", "Sending of ads", "Cancel", "ads"},
        {"other", "Sending of ads", "Cancel", "ads"},   // an unknown mode keeps the last question
    };
    // One form serves every case, so "other" must come after "break" for its expected words to
    // hold.
    TFrmMes form;
    ConfirmAdNumber = QStringLiteral("25");
    for (const Case& c : cases) {
        ConfirmMode = QLatin1String(c.mode);
        // FormActivate is called directly to fill in the words without showing the form.
        form.FormActivate();
        EXPECT_EQ(form.windowTitle(), QLatin1String(c.title)) << c.mode;
        EXPECT_EQ(form.WText1->text(), QLatin1String(c.first)) << c.mode;
        EXPECT_EQ(form.Wtext2->text(), QLatin1String(c.second)) << c.mode;
    }
}

TEST(FormMes, AnswersOfKeysButtonsAndClosing)
{
    struct Case {
        const char* how;
        int expected;
    };
    // Enter and the second button both give 1; Escape, the first button and closing the window all
    // give 7.
    const Case cases[] = {{"enter", 1}, {"escape", 7}, {"yes", 1}, {"no", 7}, {"close", 7}};
    for (const Case& c : cases) {
        TFrmMes form;
        // The mode is set before show, so the form opens with the delete question.
        ConfirmMode = QStringLiteral("delete");
        form.show();
        const QString how = QLatin1String(c.how);
        if (how == QLatin1String("enter"))
            QTest::keyClick(&form, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&form, Qt::Key_Escape);
        else if (how == QLatin1String("yes"))
            form.spSkinButton2->click();
        else if (how == QLatin1String("no"))
            form.spSkinButton1->click();
        else
            form.close();
        EXPECT_FALSE(form.isVisible()) << c.how;
        EXPECT_EQ(form.result(), c.expected) << c.how;
    }
}
