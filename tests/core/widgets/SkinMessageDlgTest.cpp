/*
 * Checks the skinned message dialog from CreateSkinMessageDialog and the box PlainMessage runs:
 * the result each button, key or close leaves, the order of the buttons and which is the default,
 * the text Ctrl+C copies, the caption and icon of each kind, and that the size stays within the
 * screen. Each test builds a shown dialog through the Dialog helper and inspects its named child
 * widgets.
 */
#include "core/widgets/SkinMessageDlg.h"

#include "core/widgets/ApplicationTitle.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kt;

namespace {

// The caller owns the dialog, so each loop case gets a fresh one that is destroyed at the end of
// its iteration; it is shown here because the tests read its visibility and send keys to it.
std::unique_ptr<QDialog> Dialog(MsgDlgButtons buttons, MsgDlgType type = MsgDlgType::Confirmation,
                                const QString& text = QStringLiteral("Delete the ad?"))
{
    std::unique_ptr<QDialog> d(CreateSkinMessageDialog(text, type, buttons));
    d->show();
    return d;
}

} // namespace

TEST(SkinMessageDlg, ResultsOfButtonsKeysAndClosing)
{
    struct Case {
        const char* name;
        MsgDlgButtons buttons;
        const char* action;   // a button's name, "esc", "enter" or "close"
        int expected;         // -1: the dialog stays open
    };
    const Case cases[] = {
        {"yes", mbYesNo, "Yes", mrYes},
        {"no", mbYesNo, "No", mrNo},
        {"esc answers No", mbYesNo, "esc", mrNo},
        {"enter answers Yes", mbYesNo, "enter", mrYes},
        {"esc on OK alone", mbOK, "esc", mrOk},
        {"esc answers Cancel", mbOKCancel, "esc", mrCancel},
        {"enter answers OK", mbOKCancel, "enter", mrOk},
        {"esc without a cancel button", mbAbort | mbIgnore, "esc", -1},
        {"retry", mbAbort | mbRetry | mbIgnore, "Retry", mrRetry},
        {"ignore", mbAbort | mbRetry | mbIgnore, "Ignore", mrIgnore},
        {"yes to all", mbYesToAll | mbNoToAll | mbAll, "YesToAll", mrYesToAll},
        {"help keeps it open", mbOK | mbHelp, "Help", -1},
        {"closed otherwise", mbYesNo, "close", mrCancel},
    };
    for (const Case& c : cases) {
        auto d = Dialog(c.buttons);
        const QString action = QLatin1String(c.action);
        if (action == QLatin1String("esc"))
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else if (action == QLatin1String("enter"))
            QTest::keyClick(d.get(), Qt::Key_Return);
        else if (action == QLatin1String("close"))
            d->close();
        else
            d->findChild<QPushButton*>(action)->click();
        // A negative expectation means the action must leave the dialog open, as with Esc when
        // there is neither a cancel nor a no button, or with Help.
        if (c.expected < 0) {
            EXPECT_TRUE(d->isVisible()) << c.name;
        } else {
            EXPECT_FALSE(d->isVisible()) << c.name;
            // result() is read only once the dialog has hidden, so it holds the action's answer;
            // closing the window leaves mrCancel.
            EXPECT_EQ(d->result(), c.expected) << c.name;
        }
    }
}

TEST(SkinMessageDlg, ButtonsInIndexOrderWithDefault)
{
    // The flags are given out of order, yet the buttons come out as Yes, No, OK, Cancel, and the
    // default is OK, not the first button.
    auto d = Dialog(mbCancel | mbOK | mbNo | mbYes);
    QStringList names;
    // findChildren lists children in the order they were created, so this shows the order in which
    // the dialog made its buttons.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        names << b->objectName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("OK"))->isDefault());
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("Yes"))->isDefault());
}

TEST(SkinMessageDlg, CtrlCCopiesTheWholeDialog)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto d = Dialog(mbYesNo);
    // Ctrl+Shift+C must not copy: the clipboard still holds the text set before.
    QTest::keyClick(d.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::keyClick(d.get(), Qt::Key_C, Qt::ControlModifier);
    // The copy is the caption, the message and the button captions, each padded by three spaces,
    // with a line of 27 dashes around every part and CRLF line ends.
    const QString divider = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              divider + QStringLiteral("Confirm\r\n") + divider + QStringLiteral("Delete the ad?\r\n") + divider
                  + QStringLiteral("Yes   No   \r\n") + divider);
    EXPECT_TRUE(d->isVisible());
}

TEST(SkinMessageDlg, KindsAndLayout)
{
    struct Case {
        MsgDlgType type;
        const char* caption;
        bool icon;
    };
    // The title is set first because Custom takes it as its caption and shows no icon, while the
    // other kinds have fixed captions and an Image label.
    SetApplicationTitle(QStringLiteral("Ra Duduvez"));
    const Case cases[] = {
        {MsgDlgType::Warning, "Warning", true},
        {MsgDlgType::Error, "Error", true},
        {MsgDlgType::Information, "Information", true},
        {MsgDlgType::Confirmation, "Confirm", true},
        {MsgDlgType::Custom, "Ra Duduvez", false},
    };
    for (const Case& c : cases) {
        auto d = Dialog(mbOK, c.type, QStringLiteral("Done"));
        EXPECT_EQ(d->windowTitle(), QLatin1String(c.caption));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("Image")) != nullptr, c.icon) << c.caption;
        // One short word: the narrowest dialog there is.
        EXPECT_EQ(d->width(), 200) << c.caption;
    }

    // A long text wraps at half the screen's width.
    const QString longText = QString(QStringLiteral("word ")).repeated(200);
    // 200 repetitions of "word " make 1000 characters on one line, wider than half of any screen,
    // so the Message label must wrap to over three lines and keep its text unchanged.
    auto wide = Dialog(mbOK, MsgDlgType::Information, longText);
    const QLabel* label = wide->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->width(), QGuiApplication::primaryScreen()->geometry().width() / 2);
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height());
    EXPECT_EQ(label->text(), longText);
}

// Whatever its text, the box fits the screen with its buttons on it: a word
// longer than a line is broken where it must be, a text taller than the
// screen scrolls; Ctrl+C still copies the text as it was given.
TEST(SkinMessageDlg, ABoxFitsTheScreenWhateverItsText)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A word of 250000 characters with no place to wrap, and 5000 short lines; each exceeds the
    // screen on its own axis, and the third text joins both.
    const QString word = QStringLiteral("near \"") + QString(250000, QLatin1Char('x')) + QStringLiteral("\": syntax error");
    QString lines;
    for (int i = 0; i < 5000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    for (const QString& text : {word, lines, QString(word + QLatin1Char('\n') + lines)}) {
        auto d = Dialog(mbOK, MsgDlgType::Error, text);
        EXPECT_LE(d->width(), screen.width());
        EXPECT_LE(d->height(), screen.height());
        const QPushButton* ok = d->findChild<QPushButton*>(QStringLiteral("OK"));
        ASSERT_NE(ok, nullptr);
        // The OK button's rectangle, mapped into the dialog's coordinates, must lie inside the
        // dialog, so the button stays reachable.
        EXPECT_TRUE(d->rect().contains(QRect(ok->mapTo(d.get(), QPoint(0, 0)), ok->size())));
        // contains() checks that the full text survives in the copy, however the box breaks or
        // scrolls it on screen.
        EXPECT_TRUE(MessageDialogText(d.get()).contains(text));
    }
}

TEST(SkinMessageDlg, APlainBoxFitsTheScreenWhateverItsText)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QString lines;
    for (int i = 0; i < 5000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    for (const QString& text : {QString(250000, QLatin1Char('x')), lines}) {
        QSize shown;
        // PlainMessage runs its box modally and returns only when the box closes, so a zero-delay
        // timer that fires inside that run measures the box and closes it.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            shown = box->size();
            box->close();
        });
        PlainMessage(text, MsgDlgType::Error);
        EXPECT_GT(shown.width(), 0);
        EXPECT_LE(shown.width(), screen.width());
        EXPECT_LE(shown.height(), screen.height());
    }
}
