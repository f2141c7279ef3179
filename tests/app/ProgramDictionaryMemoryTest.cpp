// What the program holds of a large dictionary once a list has shown it:
// the start, in this process, on the demo database whose towns are grown to
// half a million, and the cars' New editor opened (its Location list reads
// the towns), against the same on the same database without towns. Each
// run is measured from a heap given back to the system, by the kernel's
// count of the process's resident memory, once the start and its lists are
// done and the editor has been opened.

#include "editors/frame/DictionaryModels.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace kt::test {
namespace {

struct StartMemory {
    qint64 held = -1;   // resident once the start is done, over what it was before
    qint64 peak = -1;   // the highest resident memory during the start, over the same
};

void Exec(const QString& db, const char* sql)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The program's start on db and the cars' New editor opened, its main
// window closed once the start and the lists are done.
StartMemory MeasureStart(const QString& db)
{
    TempProgramFolder folder(db);
    MessageRecorder messages;
    StartMemory m;
    PeakMemory memory;
    memory.start();
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        MainHooks().openAdEditor(*FrmMain, 0, false);
        m.held = memory.held();
        m.peak = memory.growth();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
    return m;
}

TEST(ProgramDictionaryMemory, ALargeDictionaryShownIsHeldInAboutItsSizeOnDisk)
{
    QTemporaryDir dir;
    const QString none = dir.filePath(QStringLiteral("none.kdb"));
    const QString large = dir.filePath(QStringLiteral("large.kdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_PROGRAM_DEMO_DB), none));
    QFile::setPermissions(none, QFile::ReadOwner | QFile::WriteOwner);
    Exec(none, "DELETE FROM s_town; VACUUM");
    ASSERT_TRUE(QFile::copy(none, large));
    QFile::setPermissions(large, QFile::ReadOwner | QFile::WriteOwner);
    // Town names as long as real ones, in an order of their own.
    Exec(large, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 500000) "
                "INSERT INTO s_town (id, name, name_ru) SELECT x, 'Town ' || (x * 7919 % 500009), "
                "'Gorod ' || x FROM n");
    const qint64 dictionary = QFileInfo(large).size() - QFileInfo(none).size();
    ASSERT_GT(dictionary, 15 * 1024 * 1024);

    MeasureStart(none);   // what a first start of this process sets up once
    const StartMemory without = MeasureStart(none);
    const StartMemory with = MeasureStart(large);
    // The models outlive the start in this process: the towns go now.
    DictionaryModels::Program().reset();

    ASSERT_GE(without.held, 0);
    ASSERT_GE(with.held, 0);
    // Held: the towns once, in about what the file takes for them, and the
    // connection's page cache (before, eleven times that: a list item of
    // each row with its name and its id and name again as the item's data,
    // and each row again in a list of the rows). Under AddressSanitizer the
    // rows read one at a time stay resident, held back, beside it.
    EXPECT_LE(with.held - without.held, dictionary * 3 / 2 + kFreedHeldBackBytes)
        << "held " << with.held << " against " << without.held << " for a dictionary of " << dictionary;
    // The peak: the rows as they are read, and the packed rows while they grow.
    if (with.peak >= 0 && without.peak >= 0) {
        EXPECT_LE(with.peak - without.peak, 3 * dictionary + kFreedHeldBackBytes)
            << "peak " << with.peak << " against " << without.peak << " for a dictionary of " << dictionary;
    }
}

} // namespace
} // namespace kt::test
