#include "platform/SingleInstance.h"

#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Every test gets a runtime folder of its own, so that nothing of a running
// program or of another test meets it.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    QTemporaryDir m_runtime;
    QByteArray m_saved;
};

} // namespace

TEST_F(SingleInstanceTest, OnlyOneHolderAtATime)
{
    SingleInstance first(QStringLiteral("kt_test_instance"));
    SingleInstance second(QStringLiteral("kt_test_instance"));
    EXPECT_TRUE(SingleInstance::RuntimeFolder().startsWith(m_runtime.path()));
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    first.release();
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleInstanceTest, LockOfAProcessThatIsGoneIsTakenOver)
{
    // A lock file as a copy that crashed leaves it: its process no longer runs.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 pid = gone.processId() ? gone.processId() : 999999;
    QFile lock(SingleInstance::RuntimeFolder() + QStringLiteral("kt_test_instance.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\nKtOffline\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    SingleInstance instance(QStringLiteral("kt_test_instance"));
    EXPECT_TRUE(instance.acquire());
}

TEST_F(SingleInstanceTest, NobodyToAskWhenNoCopyListens)
{
    EXPECT_FALSE(SingleInstance::AskToShow(QStringLiteral("kt_test_instance"), 2000));
    SingleInstance holder(QStringLiteral("kt_test_instance"));
    ASSERT_TRUE(holder.acquire());
    // Holding the lock without listening (a copy still starting up).
    EXPECT_FALSE(SingleInstance::AskToShow(QStringLiteral("kt_test_instance"), 2000));
}

TEST_F(SingleInstanceTest, ListeningReplacesASocketLeftBehind)
{
    QFile stale(SingleInstance::RuntimeFolder() + QStringLiteral("kt_test_instance.socket"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(QStringLiteral("kt_test_instance"));
    ASSERT_TRUE(instance.acquire());
    EXPECT_TRUE(instance.listen([] {}));
    // Not the lock holder: no listening.
    SingleInstance other(QStringLiteral("kt_test_instance"));
    EXPECT_FALSE(other.listen([] {}));
}
