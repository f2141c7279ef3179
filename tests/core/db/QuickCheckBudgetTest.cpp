// The start's check of a file whose largest table takes far longer to check
// than its budget: it returns within the budget, found nothing, and the
// file reads as before.
#include "core/db/Database.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeAllowance.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kt;
using namespace kt::test;

namespace {

// A file of one table of towns (with an index on the name, as the
// dictionaries have) of the given number of rows.
QString TownsFile(const QTemporaryDir& dir, const QString& name, int rows)
{
    const QString path = dir.filePath(name);
    Database db;
    db.open(path, Database::OpenMode::CreateIfMissing);
    db.exec(QStringLiteral("create table s_town (id integer primary key, name text not null, region integer);"
                           "create index s_town_name on s_town (name);"));
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into s_town select i, 'town ' || i || ' ' || hex(randomblob(6)), i % 90 from n")
                .arg(rows));
    return path;
}

// SQLite's own check of the whole file, unbounded, in the calling thread's
// own time: the less of two tries.
qint64 FullCheckMs(const QString& path)
{
    Database db;
    db.open(path);
    qint64 best = -1;
    for (int i = 0; i < 2; ++i) {
        ThreadTime time;
        EXPECT_EQ(db.scalar(QStringLiteral("pragma quick_check")), QStringLiteral("ok"));
        best = best < 0 ? time.ownMs() : std::min(best, time.ownMs());
    }
    return best;
}

} // namespace

TEST(QuickCheckBudgetTest, ALargeTableIsCheckedNoLongerThanTheBudget)
{
    QTemporaryDir dir;
    constexpr int kRows = 400000;
    const QString large = TownsFile(dir, QStringLiteral("large.kdb"), kRows);
    // Like work: the whole check of a table an eighth of the size. The
    // large table's whole check takes about eight times that.
    const QString small = TownsFile(dir, QStringLiteral("small.kdb"), kRows / 8);
    constexpr int kBudgetMs = 2;
    TimeAllowance allowance(kBudgetMs, 2, [&small] { return FullCheckMs(small); });

    Database db;
    db.open(large);
    ThreadTime time;
    const QString found = db.quickCheck(kBudgetMs);
    const qint64 took = time.ownMs();
    EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    EXPECT_TRUE(allowance.admits(took)) << "the check took " << took << " ms; " << allowance.describe();
    // A check cut short leaves the connection as it was.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from s_town")).toInt(), kRows);
}
