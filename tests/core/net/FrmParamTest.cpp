/*
 * Tests the connection setup dialog TFrmParam, which fills its boxes from the four proxy keys of
 * the program settings and writes them back through Apply, Return or SaveSettings, while Escape
 * writes nothing. StoreProxy sets the file up and StoredProxy reads back exactly what the dialog
 * left in it. Every test starts in a fresh TempProgramFolder, so the settings begin without a
 * [CONNECT] section.
 */
#include "core/net/FrmParam.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

QStringList StoredProxy()
{
    const Settings s = Settings::Program();
    QStringList out;
    // The "<missing>" default tells a key that was never written from one written empty, which the
    // rows below compare against "".
    for (const char* key : {"ProxyServer", "ProxyPort", "ProxyUsername", "ProxyPassword"})
        out << s.ReadPlain("CONNECT", key, "<missing>");
    return out;
}

void StoreProxy(const QString& server, const QString& port, const QString& user, const QString& password)
{
    Settings s = Settings::Program();
    s.WritePlain(sk::ProxyServer, server);
    s.WritePlain(sk::ProxyPort, port);
    s.WritePlain(sk::ProxyUsername, user);
    s.WritePlain(sk::ProxyPassword, password);
}

} // namespace

TEST(FrmParam, OpensFromTheSettingsWithoutShowingThePassword)
{
    TempProgramFolder folder{QString()};
    TFrmParam dialog;
    EXPECT_EQ(dialog.windowTitle(), "Connection setup");
    EXPECT_EQ(dialog.size(), QSize(449, 226));

    // No [CONNECT] section: the server key reads as its own name, so the box is checked.
    dialog.FillFromSettings();
    EXPECT_TRUE(dialog.BLan->isChecked());
    EXPECT_TRUE(dialog.BProxyServer->text().isEmpty());

    // With all four keys stored empty, the server reads as empty rather than as its own name, so
    // BLan is unchecked this time.
    StoreProxy("", "", "", "");
    dialog.FillFromSettings();
    EXPECT_FALSE(dialog.BLan->isChecked());

    StoreProxy("proxy.lan", "3128", "me", "s3cret");
    dialog.FillFromSettings();
    // The dialog is shown before the visibility checks because a child of a hidden window is never
    // visible, so the BApply check would pass for any dialog.
    dialog.show();
    EXPECT_TRUE(dialog.BLan->isChecked());
    EXPECT_EQ(dialog.BProxyServer->text(), "proxy.lan");
    EXPECT_EQ(dialog.BProxyPort->text(), "3128");
    EXPECT_EQ(dialog.BProxyUsername->text(), "me");
    // The stored password is never put in the box; the Apply step below shows that an untouched
    // empty box keeps the stored one.
    EXPECT_EQ(dialog.BProxyPassword->text(), "");
    EXPECT_EQ(dialog.BProxyPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.BApply->isVisible());
    EXPECT_FALSE(dialog.Changed());

    // A change shows "Apply"; applying keeps the stored password.
    QTest::keyClicks(dialog.BProxyPort, "0");
    EXPECT_TRUE(dialog.BApply->isVisible());
    EXPECT_TRUE(dialog.Changed());
    // The "0" typed at the end of "3128" makes "31280". Apply saves but leaves the dialog open.
    QTest::mouseClick(dialog.BApply, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(StoredProxy(), QStringList({"proxy.lan", "31280", "me", "s3cret"}));

    // A password typed is stored; Esc leaves the file alone.
    QTest::keyClicks(dialog.BProxyPassword, "new");
    // Return in the password box accepts the dialog, which hides it and saves, so "new" replaces
    // "s3cret".
    QTest::keyClick(dialog.BProxyPassword, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(StoredProxy(), QStringList({"proxy.lan", "31280", "me", "new"}));

    dialog.FillFromSettings();
    dialog.show();
    QTest::keyClicks(dialog.BProxyServer, "x");
    // Escape rejects the dialog, so the "x" typed into the server box never reaches the file.
    QTest::keyClick(dialog.BProxyServer, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(StoredProxy(), QStringList({"proxy.lan", "31280", "me", "new"}));
}

TEST(FrmParam, SavingWithoutAProxyClearsAllFour)
{
    struct Case {
        bool lan;
        const char* server;
        const char* port;
        QStringList stored;
    };
    // Only the first row keeps a proxy, since it has BLan checked and both server and port filled;
    // unchecking BLan or leaving either box empty clears all four keys.
    const Case cases[] = {
        {true, "proxy.lan", "8080", {"proxy.lan", "8080", "", ""}},   // user and password left empty
        {false, "proxy.lan", "8080", {"", "", "", ""}},
        {true, "", "8080", {"", "", "", ""}},
        {true, "proxy.lan", "", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        TempProgramFolder folder{QString()};
        // Non-empty old values make each cleared key show up as a write rather than as a key left
        // alone.
        StoreProxy("old", "1", "olduser", "oldpw");
        TFrmParam dialog;
        dialog.FillFromSettings();
        dialog.BLan->setChecked(c.lan);
        dialog.BProxyServer->setText(c.server);
        dialog.BProxyPort->setText(c.port);
        dialog.BProxyUsername->clear();
        // The password edit was touched and left empty.
        QTest::keyClicks(dialog.BProxyPassword, "a");
        QTest::keyClick(dialog.BProxyPassword, Qt::Key_Backspace);
        ASSERT_TRUE(dialog.SaveSettings());
        EXPECT_EQ(StoredProxy(), c.stored) << c.server << " " << c.port << " " << c.lan;
    }
}
