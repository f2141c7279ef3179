/*
 * Tests a Settings object bound to an ini file in a fresh temporary directory, so each test starts
 * from an empty file. The tests cover the default rule of ReadIniValue, how line breaks are stored
 * and read back, whether letter case in section and key names matters, and concurrent writers. In
 * the concurrency test, several Settings objects share one file, and each opens it through the
 * fixture's filePath.
 */
#include "core/settings/Settings.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include "tests/support/TestSupport.h"

#include <vector>

using namespace kt;

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared before settings, so it exists when its filePath is taken here; swapping the
    // two members would build settings from an unconstructed directory.
    Settings settings{dir.filePath("KtOffline.ini")};
};

TEST_F(SettingsTest, DefaultRule)
{
    // Only the exact default "-1" turns into the key's own name. For example, "-1 " with a
    // trailing blank, or "-01", comes back unchanged.
    struct Case { const char* def; const char* expected; } cases[] = {
        {"-1", "LAST_DIR"},      // the key's own name
        {"-1 ", "-1 "},          // anything else is used unchanged
        {"-01", "-01"},
        {"", ""},
        {"Vladivostok", "Vladivostok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings.ReadIniValue("COMMON", "LAST_DIR", c.def), c.expected) << c.def;
    EXPECT_EQ(settings.ReadIniValue(sk::LastDir), "LAST_DIR");
    EXPECT_EQ(settings.ReadIniValue(sk::DbPath), "");
    EXPECT_EQ(settings.ReadIniValue(sk::AloneInTheDark), "1");
}

TEST_F(SettingsTest, LineBreaksAreStoredAsHashes)
{
    // The stored form replaces each CR LF with "##", which the plain reader below shows.
    settings.WriteIniValue("COMMON", "CL_REM", "line one\r\nline two");
    EXPECT_EQ(settings.ReadIniValue("COMMON", "CL_REM", ""), "line one\r\nline two");
    // The plain (upload) reader sees the stored form.
    EXPECT_EQ(settings.ReadPlainKeyDefault("COMMON", "CL_REM", "-1"), "line one##line two");
    EXPECT_EQ(settings.ReadPlainKeyDefault("COMMON", "MISSING", "-1"), "MISSING");
    // A value that itself holds "##" comes back with a line break there.
    settings.WritePlain("COMMON", "X", "a##b####c");
    // Each "##" reads as one CR LF, so "####" gives two breaks in a row.
    EXPECT_EQ(settings.ReadIniValue("COMMON", "X", ""), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(settings.ReadPlain("COMMON", "X", ""), "a##b####c");
    // Qt's editors give bare line feeds.
    settings.WriteIniValue("COMMON", "CL_REM", "a\nb");
    EXPECT_EQ(settings.ReadIniValue("COMMON", "CL_REM", ""), "a\r\nb");
}

TEST_F(SettingsTest, CaseOfSectionAndKeyPlaysNoPart)
{
    settings.WriteIniValue("Common", "last_town", "Moscow");
    EXPECT_EQ(settings.ReadIniValue("COMMON", "LAST_TOWN", "x"), "Moscow");
    EXPECT_EQ(settings.ReadIniValue(sk::LastTown), "Moscow");
}

// Four threads write 40 keys each, 160 values in all, with value k*t; for example T3/K5 holds
// "15".
TEST_F(SettingsTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kKeys = 40;
    std::vector<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(QThread::create([this, t] {
            Settings own(settings.filePath());   // each thread its own object, one file
            for (int k = 0; k < kKeys; ++k)
                own.WriteIniValue(QStringLiteral("T%1").arg(t), QStringLiteral("K%1").arg(k), QString::number(k * t));
        }));
        threads.back()->start();
    }
    // wait comes before delete because a QThread must not be destroyed while it is still running.
    for (QThread* th : threads) {
        th->wait();
        delete th;
    }
    // The default "lost" tells a missing key apart from any written number, and ASSERT stops at
    // the first one missing.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(settings.ReadIniValue(QStringLiteral("T%1").arg(t), QStringLiteral("K%1").arg(k), "lost"),
                      QString::number(k * t));
}
