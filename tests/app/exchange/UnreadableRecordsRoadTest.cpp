// The real start-up and close of the demo database (it holds unsent ads)
// with something else than a regular file under the name of the records
// kept beside it: an upload would send nothing, so neither the start nor
// the close offers one. Once the name is free again, the start offers it.

#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "exchange/upload/AcceptedAds.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kt::test {
namespace {

TEST(UnreadableRecordsRoad, NoOfferToSendWhileTheRecordsCannotBeRead)
{
    struct Case {
        const char* name;
        bool (*make)(const QString& path);
    };
    const Case cases[] = {
        {"a named pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        Settings::Program().WriteIniValue(sk::DbPath, folder.dbPath());
        MessageRecorder messages(mrNo);
        const QString records = AcceptedAdsFile(folder.dbPath()).path();
        ASSERT_TRUE(c.make(records));
        EXPECT_FALSE(WindowsOfAStartAndClose().contains(QStringLiteral("frmUpdate")));

        ASSERT_TRUE(QFile::remove(records) || QDir().rmdir(records));
        EXPECT_EQ(WindowsOfAStartAndClose().count(QStringLiteral("frmUpdate")), 2);   // at the start and at the close
    }
}

} // namespace
} // namespace kt::test
