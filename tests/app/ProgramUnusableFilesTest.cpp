// Real copies of the program on files it cannot use as they are: a
// settings file it may not write, a database file that is empty.
#include "tests/app/ProgramCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kt;
using namespace kt::test;

namespace {

// The superuser writes read-only files anyway; a copy started by it runs
// without that power, so that file permissions hold for it as for a user.
QStringList WithoutOverridePower()
{
    if (::geteuid() != 0)
        return {};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    return {setpriv, QStringLiteral("--bounding-set=-dac_override,-dac_read_search")};
}

int Count(const QString& text, const QString& part)
{
    return static_cast<int>(text.count(part));
}

} // namespace

TEST(ProgramUnusableFiles, ReadOnlySettingsAreReportedOnceAndTheProgramRuns)
{
    const QStringList launcher = WithoutOverridePower();
    if (::geteuid() == 0 && launcher.isEmpty())
        GTEST_SKIP() << "setpriv is needed to run a copy without the superuser's override";
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString ini = copy.path(QStringLiteral("KtOffline.ini"));
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    copy.start(runtime.path(), launcher);
    const QString report = QStringLiteral("KtOffline message: Unable to write to ") + ini;
    ASSERT_TRUE(copy.waitErrors(report)) << copy.errors().toStdString();

    // A second copy is answered by the first once its main window is up:
    // by then every write of the start has been tried.
    ProgramCopy second(QStringLiteral("1"));
    second.start(runtime.path());
    ASSERT_TRUE(second.waitEnded());
    EXPECT_FALSE(second.errors().contains(QStringLiteral("KtOffline message")));
    EXPECT_TRUE(copy.running());
    EXPECT_EQ(Count(copy.errors(), QStringLiteral("KtOffline message")), 1) << copy.errors().toStdString();
    EXPECT_EQ(copy.ini("CONNECT", "Timeout"), QStringLiteral("<none>"));
}

TEST(ProgramUnusableFiles, EmptyDatabaseFileIsRefusedByNameAndLeftEmpty)
{
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString empty = copy.path(QStringLiteral("empty.kdb"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    copy.set("COMMON", "DB_PATH", empty);
    copy.start(runtime.path());
    ASSERT_TRUE(copy.waitEnded());
    EXPECT_EQ(copy.exitCode(), 0);
    EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline message: The file %1 is not a database of this program").arg(empty)))
        << copy.errors().toStdString();
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("-journal")));
    EXPECT_EQ(copy.ini("CONNECT", "Timeout"), QStringLiteral("<none>"));
}
