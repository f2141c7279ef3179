// The site stand-in as a program of its own: its usage when asked for, and
// a wrong argument named before anything listens.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(FakeSiteProgram, TheUsageWhenAskedAndAWrongArgumentNamed)
{
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* out;   // how the standard output begins
        const char* err;   // how the error output begins
    };
    const char* usage = "usage: KtFakeSite [PORT] [--moved-gateway] [MISBEHAVIOUR]\n";
    const Case cases[] = {
        {"help", {"--help"}, 0, usage, ""},
        {"a misspelt option", {"--moved-gatway"}, 2, "", "KtFakeSite: unknown argument \"--moved-gatway\"\n"},
        {"an unknown misbehaviour", {"8081", "tricle"}, 2, "", "KtFakeSite: unknown argument \"tricle\"\n"},
        {"a port out of range", {"70000"}, 2, "", "KtFakeSite: the port \"70000\" is not one of 1 to 65535\n"},
        {"port 0", {"0"}, 2, "", "KtFakeSite: the port \"0\" is not one of 1 to 65535\n"},
        {"two misbehaviours", {"trickle", "nested"}, 2, "",
         "KtFakeSite: one misbehaviour at a time: \"trickle\" and \"nested\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess site;
        site.start(QStringLiteral(KT_FAKESITE_FILE), c.args);
        ASSERT_TRUE(site.waitForFinished(30000));
        const QString out = QString::fromUtf8(site.readAllStandardOutput());
        const QString err = QString::fromUtf8(site.readAllStandardError());
        EXPECT_EQ(site.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(site.exitCode(), c.exitCode);
        const QString outStart = QString::fromUtf8(c.out), errStart = QString::fromUtf8(c.err);
        EXPECT_EQ(out.left(outStart.size()), outStart);
        EXPECT_EQ(err.left(errStart.size()), errStart);
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            // Every misbehaviour is offered, the last of the list too.
            EXPECT_TRUE(out.contains(QStringLiteral("trickle|endless|oversized|"))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("|nul\n"))) << out.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();   // nothing started
            EXPECT_TRUE(err.contains(QString::fromUtf8(usage))) << err.toStdString();
        }
    }
}

} // namespace
