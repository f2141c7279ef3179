// Real copies of the program, each started from a program folder of its own
// (the executable beside its settings, skin and database), sharing one
// runtime folder of their own for the single-instance lock.
#include "app/ProgramMain.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "tests/app/ProgramCopy.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kt;
using namespace kt::test;

namespace {

const QString kAlreadyRunning = QStringLiteral("Программа Ra Duduvez уже запущена.");

} // namespace

TEST(ProgramCopies, SecondCopyBringsTheFirstToTheFrontAndEnds)
{
    QTemporaryDir runtime;
    ProgramCopy first(QStringLiteral("1"));
    first.start(runtime.path());
    ASSERT_TRUE(first.waitShown()) << first.errors().toStdString();

    ProgramCopy second(QStringLiteral("1"));
    second.start(runtime.path());
    ASSERT_TRUE(second.waitEnded());
    EXPECT_EQ(second.exitCode(), 0);
    // The first answered: no message, and the second made no window.
    EXPECT_FALSE(second.errors().contains(QStringLiteral("KtOffline message")));
    EXPECT_EQ(second.ini("COMMON", "DISPATHER_PATH"), QStringLiteral("<none>"));
    EXPECT_TRUE(first.running());

    // The first crashes; its lock does not keep the next copy out.
    first.kill();
    ProgramCopy third(QStringLiteral("1"));
    third.start(runtime.path());
    EXPECT_TRUE(third.waitShown()) << third.errors().toStdString();
}

TEST(ProgramCopies, CopyThatGetsNoAnswerSaysTheProgramRuns)
{
    QTemporaryDir runtime;
    // A copy holding the lock that does not answer (still in its start-up).
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    SingleInstance holder{QLatin1String(kInstanceName)};
    const bool held = holder.acquire();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    ASSERT_TRUE(held);

    ProgramCopy copy(QStringLiteral("1"));
    copy.start(runtime.path());
    ASSERT_TRUE(copy.waitEnded());
    EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline message: ") + kAlreadyRunning));
    EXPECT_EQ(copy.ini("COMMON", "DISPATHER_PATH"), QStringLiteral("<none>"));
}

TEST(ProgramCopies, AnythingButExactlyOneLetsCopiesRun)
{
    QTemporaryDir runtime;
    ProgramCopy first(QStringLiteral("0"));
    ProgramCopy second(QStringLiteral("1 "));
    first.start(runtime.path());
    ASSERT_TRUE(first.waitShown()) << first.errors().toStdString();
    second.start(runtime.path());
    ASSERT_TRUE(second.waitShown()) << second.errors().toStdString();
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
}

TEST(ProgramCopies, FailedStartsLeaveNoLockBehind)
{
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));

    // No skin file: its message, then the end with a failure code.
    QFile::rename(copy.path(QStringLiteral("Skins/first/skin.ini")), copy.path(QStringLiteral("Skins/first/away.ini")));
    copy.start(runtime.path());
    ASSERT_TRUE(copy.waitEnded());
    EXPECT_NE(copy.exitCode(), 0);
    EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline message: The skin file ")));
    QFile::rename(copy.path(QStringLiteral("Skins/first/away.ini")), copy.path(QStringLiteral("Skins/first/skin.ini")));

    // No database file: its message, then the end.
    const QString db = copy.ini("COMMON", "DB_PATH");
    copy.set("COMMON", "DB_PATH", copy.path(QStringLiteral("missing.kdb")));
    copy.start(runtime.path());
    ASSERT_TRUE(copy.waitEnded());
    EXPECT_TRUE(copy.errors().contains(
        QStringLiteral("KtOffline message: The database is not found. The program will be closed")));
    EXPECT_EQ(copy.ini("CONNECT", "Timeout"), QStringLiteral("<none>"));

    // The next start is a first copy.
    copy.set("COMMON", "DB_PATH", db);
    copy.start(runtime.path());
    EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
}
