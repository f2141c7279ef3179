/*
 * Tests the messages window, TFrmNews, against rows inserted into the news table. SetUp opens the
 * database in a temporary folder and swaps in two replacements. The modal runner only shows the
 * dialog and returns 0, so ShowNews returns while the window stays up for the test to inspect and
 * click. The link opener records each URL it is asked to open. The helpers insert a row, show the
 * list and return its panels, click a caption, and read a row's flag through a second connection.
 * TearDown closes the window, puts both replacements back and closes the database.
 */
#include "exchange/messages/FrmNews.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "exchange/messages/Messeger.h"
#include "exchange/messages/RtfText.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/NewsService.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

class MessagesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDtModMain::Instance().DB1.open(folder.dbPath());
        // Returning at once instead of running an event loop lets the test keep driving the shown
        // dialog.
        m_previousRunner = SetModalRunner([](QDialog& d) {
            d.show();
            return 0;
        });
        m_previousOpener = GetMessageLinkOpener();
        // Reports success and keeps each URL, so a test checks what would have been opened.
        SetMessageLinkOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // Closes whatever window a test left open before the runner and opener it may use are put
        // back and the database is closed.
        window.reject();
        SetModalRunner(m_previousRunner);
        SetMessageLinkOpener(m_previousOpener);
        TDtModMain::Instance().DB1.close();
    }
    void add(int id, const QString& title, const QString& type = QStringLiteral("information"),
             const QString& flag = QStringLiteral("not read"), const QString& source = QString(),
             const QString& link = QString(), const QString& noteType = QStringLiteral("palin"),
             const QString& note = QStringLiteral("body"))
    {
        // Every row gets the same stored day number, which the date checks expect to read as
        // "05.11.09". The note type "palin" is how plain bodies are stored here.
        TDtModMain::Instance().DB1.exec(
            QStringLiteral("INSERT INTO news (n_id, n_title, n_type, n_flag, n_source, n_source_type, note_type, note, "
                           "n_datein) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 40122.0)"),
            {id, title, type, flag, source, link, noteType, note});
    }
    std::vector<TNewPanel*> show()
    {
        // Passing false shows the stored messages without contacting the site, as
        // ShowingWithAFetchAsksTheSiteFirst checks.
        window.ShowNews(false);
        return window.Messeger()->RootPanel->ChildPanels;
    }
    // Clicks a fixed point near the panel's top, which these tests treat as its caption; that
    // click toggles the panel open or shut.
    static void clickCaption(TNewPanel* panel) { QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(60, 8)); }
    QString flag(int id)
    {
        // Reads through its own connection, so it sees what the window wrote to the database file
        // rather than anything held by DB1.
        return SecondConnection(folder.dbPath()).scalar(QStringLiteral("select n_flag from news where n_id = %1").arg(id));
    }

    TempProgramFolder folder;
    TFrmNews window;
    QStringList opened;

private:
    ModalRunner m_previousRunner;
    MessageLinkOpener m_previousOpener;
};

} // namespace

TEST_F(MessagesWindowTest, TheListHoldsTheLast301MessagesInStoredOrder)
{
    for (int i = 1; i <= 10; ++i)
        add(i, QStringLiteral("m%1").arg(i));
    EXPECT_EQ(show().size(), 10u);
    // Closing between the two shows makes the second show build a new list.
    window.reject();
    {
        // The 340 further rows are committed together in one transaction.
        Transaction t(TDtModMain::Instance().DB1);
        for (int i = 11; i <= 350; ++i)
            add(i, QStringLiteral("m%1").arg(i));
        t.commit();
    }
    const auto panels = show();
    // Of 350 rows only the last 301 are listed: 350 - 301 + 1 = 50, so the first panel is m50 and
    // the last is m350.
    ASSERT_EQ(panels.size(), 301u);
    EXPECT_EQ(panels.front()->TitleText, QStringLiteral("m50"));
    EXPECT_EQ(panels.back()->TitleText, QStringLiteral("m350"));
    // Closing frees the list.
    window.reject();
    EXPECT_EQ(window.Messeger(), nullptr);
}

TEST_F(MessagesWindowTest, CaptionsShowTypeReadStateAndDate)
{
    struct Case {
        const char* type;
        const char* flag;
        int icon;
        bool read;
    };
    // Types match regardless of case, and unknown types such as "something" or "nil" get the
    // information icon. Only "read" in any case counts as read; empty and "unread" do not.
    const Case cases[] = {
        {"ERROR", "read", IconError, true},       {"warning", "READ", IconWarning, true},
        {"question", "not read", IconQuestion, false}, {"something", "", IconInformation, false},
        {"nil", "unread", IconInformation, false},
    };
    int id = 0;
    for (const Case& c : cases)
        add(++id, QStringLiteral("t"), QLatin1String(c.type), QLatin1String(c.flag));
    const auto panels = show();
    ASSERT_EQ(panels.size(), std::size(cases));
    for (size_t i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i]->TypeIcon, cases[i].icon) << cases[i].type;
        EXPECT_EQ(panels[i]->IsRead, cases[i].read) << cases[i].flag;
        // The day number is read as the number it is stored as.
        EXPECT_EQ(panels[i]->DateText, QStringLiteral("05.11.09"));
    }
}

TEST_F(MessagesWindowTest, AMessageKeptOpenIsMarkedReadOneClosedAtOnceIsNot)
{
    add(7, QStringLiteral("kept open"));
    add(8, QStringLiteral("closed again"));
    const auto panels = show();
    ASSERT_EQ(panels.size(), 2u);
    // A collapsed panel's height, taken before any click.
    const int collapsed = panels[0]->height();

    clickCaption(panels[1]);
    EXPECT_TRUE(panels[1]->isExpanded());
    EXPECT_GT(panels[1]->height(), collapsed);
    // Opening a panel starts its read timer and closing it stops the timer, which is why message 8
    // stays "not read".
    EXPECT_TRUE(panels[1]->ReadTimer.isActive());
    clickCaption(panels[1]);
    EXPECT_FALSE(panels[1]->isExpanded());
    EXPECT_FALSE(panels[1]->ReadTimer.isActive());

    // A 1 ms interval lets the timer fire within the wait below.
    panels[0]->ReadInterval = 1;
    clickCaption(panels[0]);
    // The second panel moved down by what the first one grew.
    EXPECT_EQ(panels[1]->y(), panels[0]->y() + panels[0]->height() + 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panels[0]->IsRead; }, test::kPatienceMs));
    EXPECT_EQ(flag(7), QStringLiteral("read"));
    EXPECT_EQ(flag(8), QStringLiteral("not read"));
    EXPECT_FALSE(panels[1]->IsRead);
}

TEST_F(MessagesWindowTest, SourceLinksOpenOnlyWhenThereIsALink)
{
    add(1, QStringLiteral("with link"), QStringLiteral("information"), QString(), QStringLiteral("Desk"),
        QStringLiteral("http://example.invalid/news"));
    add(2, QStringLiteral("without"), QStringLiteral("information"), QString(), QStringLiteral("Desk"));
    const auto panels = show();
    ASSERT_EQ(panels.size(), 2u);
    // Each panel is opened first, then its Source label is looked up.
    for (TNewPanel* p : panels)
        clickCaption(p);
    auto* withLink = panels[0]->findChild<QLabel*>(QStringLiteral("Source"));
    auto* without = panels[1]->findChild<QLabel*>(QStringLiteral("Source"));
    ASSERT_TRUE(withLink && without);
    EXPECT_EQ(withLink->text(), QStringLiteral("Source: Desk"));
    EXPECT_EQ(withLink->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(without->cursor().shape(), Qt::ArrowCursor);
    // A source without a link opens nothing when clicked and keeps the arrow cursor.
    QTest::mouseClick(without, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(withLink, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://example.invalid/news")});
    EXPECT_EQ(panels[0]->findChild<QLabel*>(QStringLiteral("Date"))->text(), QStringLiteral("Date:  05.11.09"));
}

TEST_F(MessagesWindowTest, RtfBodiesAreShownFormattedPlainBodiesAsTheyAre)
{
    // The bold group should come out as bold, the escaped characters as the letters in the
    // expected text, and \par as a line break.
    add(1, QStringLiteral("rich"), QStringLiteral("information"), QString(), QString(), QString(), QStringLiteral("RTF"),
        QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}Hello {\\b bold} \\'cf\\'f0\\u1080?\\par next}"));
    add(2, QStringLiteral("plain"), QStringLiteral("information"), QString(), QString(), QString(),
        QStringLiteral("palin"), QStringLiteral("{\\b not rtf} <b>nor html</b>"));
    const auto panels = show();
    auto* rich = panels[0]->findChild<QTextEdit*>(QStringLiteral("Body"));
    auto* plain = panels[1]->findChild<QTextEdit*>(QStringLiteral("Body"));
    EXPECT_EQ(rich->toPlainText(), QString::fromUtf8("Hello bold При\nnext"));
    EXPECT_TRUE(rich->toHtml().contains(QStringLiteral("font-weight:700")));
    // A plain body is shown literally: neither its braces nor its tags are read as formatting.
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("{\\b not rtf} <b>nor html</b>"));
}

TEST_F(MessagesWindowTest, ShowingWithAFetchAsksTheSiteFirst)
{
    fakesite::FakeSite site;
    fakesite::InstallAllServices(site);
    ASSERT_GT(site.start(), 0);
    Settings::Program().WritePlain(sk::DispatherPath,
                                   QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath));
    Settings::Program().WritePlain(sk::NewsPath, QStringLiteral("1"));   // until the dispatcher names it
    // With a fetch, ShowNews returns how many messages the site sent, and all of them are listed.
    EXPECT_EQ(window.ShowNews(true), static_cast<int>(fakesite::InventedMessages().size()));
    EXPECT_EQ(window.Messeger()->RootPanel->ChildPanels.size(), fakesite::InventedMessages().size());
    window.reject();
    // "View messages" never contacts the site.
    site.clearRequests();
    // Without a fetch it returns 0 even though messages are stored, so the result counts fetched
    // messages, not listed ones.
    EXPECT_EQ(window.ShowNews(false), 0);
    EXPECT_TRUE(site.requests().empty());
}

TEST(RtfText, WhatCannotBeShownIsSaid)
{
    // `omitted` is set only when something was dropped. A picture group is removed along with its
    // hex data, and the text on either side of it is kept.
    EXPECT_FALSE(RtfToHtml("{\\rtf1 text\\par}").omitted);
    const RtfText picture = RtfToHtml("{\\rtf1 before{\\pict\\pngblip 89504e47}after}");
    EXPECT_TRUE(picture.omitted);
    EXPECT_EQ(picture.html, QStringLiteral("beforeafter"));
    // Unbalanced and cut-off input is read as far as it goes.
    for (const char* broken : {"{\\rtf1 {{{\\b x", "}}}\\", "{\\rtf1 \\'", "{\\rtf1 \\u-", "\\uc9999999\\u65 abc"})
        RtfToHtml(broken);
}
