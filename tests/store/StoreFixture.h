#pragma once
// A program folder with a copy of the demo database (target structure), a
// logged-in user, a fixed clock, and the store wired to lists, a window
// and a list model of the test's own.

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/settings/Settings.h"
#include "sections/SectionRegistry.h"
#include "sections/SectionState.h"
#include "store/AdStore.h"
#include "store/RowState.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kt::test {

// The main window as the store sees it: the current row of each list is
// its last loaded row unless a test sets another.
class FakeHost : public AdStoreHost {
public:
    explicit FakeHost(SectionStates& states)
        : m_states(states)
    {
    }
    int currentRow(int section) const override
    {
        const auto it = current.find(section);
        if (it != current.end())
            return it->second;
        return static_cast<int>(m_states[section].rows.size()) - 1;
    }
    int confirm(const QString& mode, const QString& adNumber) override
    {
        confirms << mode + QLatin1Char(' ') + adNumber;
        return confirmAnswer;
    }
    void loadSection(int section) override { loads << section; }
    void reloadSections() override { ++reloads; }

    std::map<int, int> current;
    int confirmAnswer = mrOk;
    QStringList confirms;
    QList<int> loads;
    int reloads = 0;

private:
    SectionStates& m_states;
};

// The list model as the store sees it: records what it is told.
class RecordingObserver : public AdListObserver {
public:
    void rowsAboutToBeInserted(int s, int f, int l) override { log << QStringLiteral("before insert %1 %2 %3").arg(s).arg(f).arg(l); }
    void rowsInserted(int s, int f, int l) override { log << QStringLiteral("insert %1 %2 %3").arg(s).arg(f).arg(l); }
    void rowAboutToBeRemoved(int s, int r) override { log << QStringLiteral("before remove %1 %2").arg(s).arg(r); }
    void rowRemoved(int s, int r) override { log << QStringLiteral("remove %1 %2").arg(s).arg(r); }
    void rowsChanged(int s, int f, int l) override { log << QStringLiteral("change %1 %2 %3").arg(s).arg(f).arg(l); }
    void sectionViewChanged(int s) override { log << QStringLiteral("view %1").arg(s); }
    QStringList log;
};

inline const QString kDisk = QStringLiteral("AB12CD34");

class StoreTest : public ::testing::Test {
protected:
    StoreTest()
        : folder(QStringLiteral(KT_DEMO_DB))
        , states(std::make_unique<SectionStates>())
        , host(*states)
        , store(dm)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec(QStringLiteral("insert into users (id, login, pass, disk_ident, user_ident) values "
                                   "(1, 'boss', '', ?, '100a1_EN'), (2, 'clerk', '', ?, '200a2_EN')"),
                    {kDisk, kDisk});
        LogIn(1);
        previousClock = SetStoreClock([] { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); });
        for (int s = 0; s < kSectionCount; ++s)
            (*states)[s].rows.clear();   // lists loaded, no ads yet
        store.setLists(states.get());
        store.setHost(&host);
        store.setObserver(&observer);
    }

    void TearDown() override
    {
        SetStoreClock(previousClock);
        ClearLoggedUser();
    }

    static void LogIn(int id)
    {
        LoggedUserId = QString::number(id);
        LoggedDiskIdent = kDisk;
        LoggedUserIdent = id == 1 ? QStringLiteral("100a1_EN") : QStringLiteral("200a2_EN");
    }

    // The store's writes of the current car ad, each with the words a failed
    // one is told with; an added ad's hash goes to *hash.
    struct WriteAttempt {
        const char* name;
        std::function<bool()> run;
        const char* message;
    };
    std::vector<WriteAttempt> carAdWrites(QString* hash)
    {
        return {
            {"add", [this, hash] { return store.AddAd(Auto, {{"note", "new"}}, hash); }, "Record is not added"},
            {"edit", [this] { return store.UpdateAd(Auto, {{"note", "changed"}}); }, "Record is not updated"},
            {"sold", [this] { return store.MarkAdSold(Auto); }, "Record is not updated"},
            {"unsold", [this] { return store.MarkAdUnsold(Auto); }, "Record is not updated"},
            {"delete", [this] { return store.DeleteCurrentAd(Auto); }, "Record is not deleted"},
        };
    }

    // Gives user 2 exactly these rights.
    void GrantClerk(const QStringList& idents)
    {
        for (const QString& ident : idents)
            dm.DB1.exec(QStringLiteral("insert into users_rule (id_users, id_users_point, bit_read, bit_write) "
                                       "select 2, id, 'y', 'y' from users_point where ident = ?"),
                        {ident});
    }

    // Adds an ad through the store; returns its id (-1 on failure).
    qint64 Add(int section, const AdFields& fields, QString* hash = nullptr)
    {
        QString h;
        if (!store.AddAd(section, fields, &h))
            return -1;
        if (hash)
            *hash = h;
        return db2.scalar(QStringLiteral("select id from %1 where hash = '%2'").arg(ToQString(BaseTables[section]), h))
            .toLongLong();
    }

    // One row of a table read through the second connection.
    QStringList Row(const QString& table, qint64 id, const QString& columns) const
    {
        const auto rows = db2.rows(QStringLiteral("select %1 from %2 where id = %3").arg(columns, table).arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }
    // The history rows of an ad, oldest first.
    std::vector<QStringList> History(const QString& res, qint64 adId, const QString& columns) const
    {
        return db2.rows(QStringLiteral("select %1 from %2 where par_id = %3 order by id").arg(columns, res).arg(adId));
    }

    QString now() const { return QStringLiteral("45292,5"); }   // 1 January 2024, noon

    TempProgramFolder folder;
    TDtModMain dm;
    SecondConnection db2{folder.dbPath()};
    std::unique_ptr<SectionStates> states;
    FakeHost host;
    RecordingObserver observer;
    AdStore store;
    MessageRecorder messages;
    StoreClock previousClock;
};

} // namespace kt::test
