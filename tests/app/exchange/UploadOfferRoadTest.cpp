// The real start-up and close of the demo database (it holds unsent ads)
// while an upload would send nothing: another program writing the file, a
// damaged records file beside the database. Neither the start nor the close
// offers the upload then; once the cause is gone, both offer it.

#include "core/db/Database.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "exchange/upload/AcceptedAds.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace kt::test {
namespace {

TEST(UploadOfferRoad, NoOfferToSendWhileAnUploadWouldSendNothing)
{
    struct Case {
        const char* name;
        // Makes the cause on the program folder's database; the cause goes
        // with what it gives back.
        std::function<std::function<void()>(const QString& db)> make;
    };
    const Case cases[] = {
        {"another program writing the file",
         [](const QString& db) -> std::function<void()> {
             sqlite3* other = nullptr;
             EXPECT_EQ(sqlite3_open(db.toUtf8().constData(), &other), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(other, "begin immediate; update def set value_ = value_", nullptr, nullptr,
                                    nullptr),
                       SQLITE_OK);
             return [other] {
                 sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
                 sqlite3_close(other);
             };
         }},
        {"a damaged records file",
         [](const QString& db) -> std::function<void()> {
             const QString records = AcceptedAdsFile(db).path();
             QFile file(records);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("no records of this program\n");
             file.close();
             return [records] { EXPECT_TRUE(QFile::remove(records)); };
         }},
    };
    // The program's wait for a lock, shortened for the start's own writes
    // that meet another program's.
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(300);
    const auto restore = qScopeGuard([savedTimeout] { SetBusyTimeoutMs(savedTimeout); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        Settings::Program().WriteIniValue(sk::DbPath, folder.dbPath());
        MessageRecorder messages(mrNo);
        std::function<void()> undo = c.make(folder.dbPath());
        const QStringList refused = WindowsOfAStartAndClose();
        undo();
        EXPECT_FALSE(refused.contains(QStringLiteral("frmUpdate"))) << refused.join(' ').toStdString();
        EXPECT_EQ(WindowsOfAStartAndClose().count(QStringLiteral("frmUpdate")), 2);   // at the start and at the close
    }
}

} // namespace
} // namespace kt::test
