#include "tests/mainwin/AdCommandsFixture.h"

#include "core/net/FrmParam.h"
#include "mainwin/commands/MainMenus.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/dialogs/FrmProgramcode.h"
#include "mainwin/lists/ListPopup.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace kt;
using namespace kt::test;

namespace {

const QString kNoRight = QStringLiteral("You have no rights to for operation :\"%1\"");

class MenusTest : public MainWorkTest {
protected:
    void SetUp() override
    {
        MainWorkTest::SetUp();
        addUsers({"adv_view"});
        loginAs(1);
        makeWindow();
        buildSectionModel();
    }
    // Right click on a cell of the current list; the popup's item captions.
    QStringList rightClick(int section, int row, int column)
    {
        QTableView* grid = window->SectionGrid(section);
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
        // What a right press does in a list: the cell becomes current.
        grid->setCurrentIndex(grid->model()->index(row, column));
        emit grid->customContextMenuRequested(cell.center());
        QStringList captions;
        for (QAction* a : work.popup->PopupMenu->actions())
            captions << a->text();
        work.popup->PopupMenu->hide();
        return captions;
    }
};

} // namespace

TEST_F(MenusTest, CopyToClipboardOffersTheAdCodeOnTheSiteNumberColumnOnly)
{
    struct Case {
        int section;
        const char* number;
        const char* code;
    };
    const Case cases[] = {{Auto, "731001", "A731001"}, {Wheel, "55", "T55"}, {Spec, "9", "P9"}};
    for (const Case& c : cases) {
        addAd(c.section, QLatin1String(c.number), "0", "update", "2");
        showSection(c.section);
        loadList(c.section);
        EXPECT_TRUE(rightClick(c.section, 0, 2).isEmpty()) << c.code;
        ASSERT_EQ(rightClick(c.section, 0, 0), QStringList{"Copy to clipboard"}) << c.code;
        work.popup->PopupMenu->actions().front()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QLatin1String(c.code));
    }
}

TEST_F(MenusTest, ProgramIdWindowShowsAndCopiesTheProgramId)
{
    QGuiApplication::clipboard()->clear();
    answer = [](QDialog& d) {
        auto* w = qobject_cast<TFrmProgramcode*>(&d);
        if (!w)
            return 2;
        w->show();
        QTest::mouseClick(w->CopyBtn, Qt::LeftButton);
        w->hide();
        return 1;
    };
    // No right is needed.
    loginAs(2);
    window->N8->trigger();
    ASSERT_NE(FrmProgramcode, nullptr);
    EXPECT_EQ(dialogs, QStringList{"FrmProgramcode"});
    EXPECT_EQ(FrmProgramcode->fPcode->text(), QStringLiteral("DISK00012a2_EN"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("DISK00012a2_EN"));
    EXPECT_EQ(FrmProgramcode->fPcode->cursorPosition(), 0);
}

TEST_F(MenusTest, MenuItemsCheckTheirRights)
{
    struct Case {
        QAction* TFrmMain::*item;
        const char* descr;
    };
    const Case cases[] = {
        {&TFrmMain::N7, "Connection setup"},     {&TFrmMain::N5, "User management"},
        {&TFrmMain::N6, "History of changes"},   {&TFrmMain::N1, "Update directories"},
        {&TFrmMain::N3, "Send ads to the site"},
    };
    loginAs(2);
    for (const Case& c : cases) {
        messages.clear();
        (window.get()->*c.item)->trigger();
        EXPECT_EQ(messages.texts(), QStringList{kNoRight.arg(QLatin1String(c.descr))}) << c.descr;
    }
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(plugLog.calls.contains(QStringLiteral("RunByName users 2")));

    // Granted, the plug-ins run by name and the connection dialog opens
    // filled from the settings (no [CONNECT]: the proxy box checked, empty fields).
    loginAs(1);
    messages.clear();
    window->N5->trigger();
    window->N6->trigger();
    EXPECT_TRUE(plugLog.calls.contains(QStringLiteral("RunByName users 2")));
    EXPECT_TRUE(plugLog.calls.contains(QStringLiteral("RunByName History 2")));
    bool proxyChecked = false;
    QString server = QStringLiteral("<not shown>");
    answer = [&](QDialog& d) {
        if (auto* p = dynamic_cast<TFrmParam*>(&d)) {
            proxyChecked = p->BLan->isChecked();
            server = p->BProxyServer->text();
        }
        return 2;
    };
    window->N7->trigger();
    EXPECT_EQ(dialogs, QStringList{"FrmParam"});
    EXPECT_TRUE(proxyChecked);
    EXPECT_EQ(server, QString());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(MenusTest, SendCommandsNeedTheRightAndTheMenuItemAnAdInTheCurrentList)
{
    const auto isUploadPlace = [](const QString& t) { return t.startsWith(QStringLiteral("Sending ads to Torvane\n")); };
    // Ads wait in the motorcycles, the current list (cars) is empty.
    addAd(Moto, "", "0", "add", "0");
    loadList(Auto);
    window->N3->trigger();
    EXPECT_EQ(messages.texts(), QStringList{"There is no ad to sending."});

    // The button sends whatever the current list holds.
    messages.clear();
    QTest::mouseClick(window->towwwBtn, Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(isUploadPlace(messages.texts().front()));

    addAd(Auto, "", "0", "add", "0");
    loadList(Auto);
    messages.clear();
    window->N3->trigger();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(isUploadPlace(messages.texts().front()));

    loginAs(2);
    messages.clear();
    QTest::mouseClick(window->towwwBtn, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{kNoRight.arg(QStringLiteral("Send ads to the site"))});
}

TEST_F(MenusTest, SendPromptLooksForUnsentAdsOfTheUserOnly)
{
    struct Case {
        const char* localValue;
        const char* owner;   // "" the logged-in user
        bool offered;
    };
    const Case cases[] = {
        {"2", "", false},                  // sent
        {"0", "OTHER1a1_EN", false},       // somebody else's
        {"0", "", true},                   // waiting
    };
    for (const Case& c : cases) {
        db().exec("delete from basetyre");
        addAd(TyreWheel, "", "0", "del", QLatin1String(c.localValue));
        if (*c.owner)
            db().exec("update basetyre set id_user = ?", {QString::fromLatin1(c.owner)});
        EXPECT_EQ(HasUnsentAds(TDtModMain::Instance()), c.offered) << c.localValue << c.owner;
        dialogs.clear();
        EXPECT_FALSE(OfferUnsentUpload(*window));
        EXPECT_EQ(dialogs.size(), c.offered ? 1 : 0);
    }
    // Without the right to send, no prompt at all.
    loginAs(2);
    db().exec("update basetyre set id_user = ?", {GetProgramId()});
    dialogs.clear();
    EXPECT_FALSE(OfferUnsentUpload(*window));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The user answers the start's upload offer (Escape) and at once clicks the
// main window's close: both wait in the queue while the machine is busy,
// and the close reaches the main window while the offer's run, its window
// gone, has not returned. The close does nothing (the offer could not be
// shown again inside its own run): the main window stays, and the next
// close offers the upload.
TEST_F(MenusTest, ACloseThatComesAsTheStartsUploadOfferEndsDoesNothing)
{
    addAd(Auto, "", "0", "add", "0");
    answer = [this](QDialog& d) {
        if (d.objectName() != QLatin1String("frmUpdate"))
            return 2;
        if (dialogs.size() > 1)
            return int(TfrmUpdate::Cancel);
        QTimer::singleShot(0, &d, [this, &d] {
            QCoreApplication::postEvent(&d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
        });
        return d.exec();
    };
    work.activation->OfferUnsentUpload();   // as the start offers it
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("frmUpdate")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(plugLog.calls.contains(QStringLiteral("Shutdown")));
    EXPECT_NE(window->Plugs, nullptr);

    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("frmUpdate"), QStringLiteral("frmUpdate")}));
    EXPECT_TRUE(plugLog.calls.contains(QStringLiteral("Shutdown")));
}

TEST_F(MenusTest, ViewLinksOpenOnlyWebAddresses)
{
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"http://auto.torvane.example/?code=viewnotice&mode=auto&val=A1", true},
        {"https://torvane.example/", true},
        {"ftp://files.torvane.example/a.avi", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:support@torvane.example", false},
        {"http://", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(OpenWebAddress(QUrl(QLatin1String(c.address))), c.opened) << c.address;
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0) << c.address;
    }
    // An ad's page: the stored number cannot change what the address names.
    opened.clear();
    OpenAdPage(Auto, QStringLiteral("731001"));
    OpenAdPage(PowerParts, QStringLiteral("12/../x?y"));
    OpenAdPage(Auto, QString());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("val=A731001")));
    EXPECT_TRUE(opened[1].contains(QStringLiteral("/kt/view/powerparts/J12%2F..%2Fx%3Fy.html"))) << opened[1].toStdString();
}

// Without a web browser the page of an ad is not opened, and the user is told.
TEST(LinkOpener, AnAdPageWithoutABrowserIsTold)
{
    const UrlOpener previous = SetUrlOpener([](const QUrl&) { return false; });
    MessageRecorder messages;
    OpenAdPage(Auto, QStringLiteral("731001"));
    SetUrlOpener(previous);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("No web browser could be started to show the page http")));
    EXPECT_TRUE(messages.texts()[0].endsWith(QStringLiteral("val=A731001")));
}

