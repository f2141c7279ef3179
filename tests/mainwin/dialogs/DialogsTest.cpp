/*
 * Tests the small dialogs: the unsent-ads summary (its lines, then its window), the send prompt,
 * the About box and its links, and the information window. Each dialog is built, shown and then
 * answered by key or mouse through QTest. Each test sets the global Summary or the URL opener
 * before building the dialog that uses it. The URL opener is reset afterwards so later tests get
 * the default again.
 */
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/dialogs/Form2.h"
#include "mainwin/dialogs/FrmAbout.h"
#include "mainwin/dialogs/FrmSummary.h"
#include "mainwin/lists/SectionPage.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

TEST(Dialogs, SummaryAddsUpTheSubSections)
{
    // With no sections there are no lines at all, not even the heading line.
    EXPECT_TRUE(SummaryLines({}).isEmpty());
    // A section with an empty subsection name gets a section line that shows the name alone, and
    // its 2048 bytes show as 2 KB.
    const QStringList one = SummaryLines({{QStringLiteral("Boats"), QString(), QStringLiteral("3"), QStringLiteral("2048")}});
    EXPECT_EQ(one, (QStringList{"У Вас есть неотправленные объявления.", "  Общее количество объявлений : 3",
                                "  Общий объем: 2 KB", "", "    Раздел: Boats", "    Количество объявлений: 3",
                                "    Объем: 2 KB", ""}));
    const QStringList two = SummaryLines({{QStringLiteral("Cars"), QStringLiteral("cars"), QStringLiteral("2"),
                                           QStringLiteral("1024")},
                                          {QStringLiteral("Tires"), QStringLiteral("alloy rims"), QStringLiteral("5"),
                                           QStringLiteral("2048,5")}});
    EXPECT_EQ(two.mid(1, 2), (QStringList{"  Общее количество объявлений : 7", "  Общий объем: 3 KB"}));
    // Each section takes four lines after the three total lines and one blank: indexes 4 and 8 are
    // the section lines, joined as name / subsection.
    EXPECT_EQ(two.at(4), QStringLiteral("    Раздел: Cars / cars"));
    EXPECT_EQ(two.at(8), QStringLiteral("    Раздел: Tires / alloy rims"));
}

TEST(Dialogs, SummaryWindowShowsTheSummaryAndAnswersEnterAndEsc)
{
    struct Case {
        Qt::Key key;
        bool inMemo;
        int result;
    };
    // Return and Enter both upload and Escape declines, whether the key reaches the form itself or
    // the read-only memo.
    const Case cases[] = {{Qt::Key_Return, false, TFrmSummary::Upload},
                          {Qt::Key_Escape, false, TFrmSummary::NotSend},
                          {Qt::Key_Enter, true, TFrmSummary::Upload},
                          {Qt::Key_Escape, true, TFrmSummary::NotSend}};
    // The global is filled before any form is built, so each form's memo has a summary to show.
    Summary = {{QStringLiteral("Boats"), QString(), QStringLiteral("1"), QStringLiteral("10")}};
    for (const Case& c : cases) {
        TFrmSummary form;
        form.show();
        EXPECT_TRUE(form.SumMemo->toPlainText().startsWith(QStringLiteral("У Вас есть неотправленные объявления.")));
        EXPECT_TRUE(form.SumMemo->isReadOnly());
        // A key sent to the memo must still end the dialog with the same result as one sent to the
        // form.
        QTest::keyClick(c.inMemo ? static_cast<QWidget*>(form.SumMemo) : &form, c.key);
        EXPECT_EQ(form.result(), c.result);
        EXPECT_FALSE(form.isVisible());
    }
    // With Summary emptied the memo stays blank, and the first button answers NotSend.
    Summary.clear();
    TFrmSummary empty;
    empty.show();
    EXPECT_TRUE(empty.SumMemo->toPlainText().isEmpty());
    QTest::mouseClick(empty.spSkinButton1, Qt::LeftButton);
    EXPECT_EQ(empty.result(), TFrmSummary::NotSend);
}

TEST(Dialogs, SendPromptAnswersEnterAndEsc)
{
    struct Case {
        Qt::Key key;
        int result;
    };
    // Return answers Send and Escape answers Cancel.
    for (const Case& c : {Case{Qt::Key_Return, TfrmUpdate::Send}, Case{Qt::Key_Escape, TfrmUpdate::Cancel}}) {
        TfrmUpdate prompt;
        prompt.show();
        EXPECT_EQ(prompt.spSkinStdLabel1->text(), QStringLiteral(" Send ads on Torvane?"));
        QTest::keyClick(&prompt, c.key);
        EXPECT_EQ(prompt.result(), c.result);
    }
}

TEST(Dialogs, AboutLinksOpenTheSiteAndTheMailProgram)
{
    QStringList opened;
    // The opener records each URL and reports success, so no real browser or mail program starts.
    SetUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    TFrmAbout about;
    about.show();
    QTest::mouseClick(about.Label3, Qt::LeftButton);
    QTest::mouseClick(about.Label4, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("http://www.torvane.example/"),
                                   QStringLiteral("mailto:support@torvane.example")}));
    // Only a plain address is handed to the mail program.
    EXPECT_FALSE(OpenMailAddress(QStringLiteral("a@b.example?attach=/etc/passwd")));
    // The refused address never reaches the opener, so only the two link clicks were recorded.
    EXPECT_EQ(opened.size(), 2);
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    // An empty function puts the default opener back for later tests.
    SetUrlOpener({});

    TForm2 info;
    EXPECT_EQ(info.spSkinStdLabel4->text(), QStringLiteral("http://www.torvane.example/"));
    info.show();
    QTest::mouseClick(info.spSkinButton1, Qt::LeftButton);
    EXPECT_FALSE(info.isVisible());
}

// Without a web browser or a mail program the About box's links tell the
// user the address they could not open.
TEST(Dialogs, AboutLinksWithoutABrowserOrAMailProgramAreTold)
{
    QStringList asked;
    // The previous opener is returned here and restored right after the clicks.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        asked << url.toString();
        return false;
    });
    // The recorder collects the texts of the messages shown while it lives, so they can be
    // compared without any box appearing.
    MessageRecorder messages;
    TFrmAbout about;
    about.show();
    QTest::mouseClick(about.Label3, Qt::LeftButton);
    QTest::mouseClick(about.Label4, Qt::LeftButton);
    SetUrlOpener(previous);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("No web browser could be started to show the page http://www.torvane.example/"),
                           QStringLiteral("No mail program could be started to write to support@torvane.example")}));
}
