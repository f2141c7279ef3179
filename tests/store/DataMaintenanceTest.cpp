// Moving constructor ads into cars, and the live-ad check, on a real database.

#include "tests/store/StoreFixture.h"

#include "store/DataMaintenance.h"

#include <QDir>
#include <QFile>

using namespace kt;
using namespace kt::test;

namespace {

class MoveTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // id, local_param, local_value, owner, photo
        struct Ad {
            int id;
            const char* lp;
            const char* lv;
            const char* owner;
            const char* photo;
        };
        const QString mine = kDisk + "100a1_EN";
        const Ad ads[] = {
            {1, "add", "0", "mine", "c1.jpg;c2.jpeg"},   // never sent
            {2, "update", "2", "mine", ""},
            {3, "add", "1", "mine", "c3.jpg"},           // sent without confirmation
            {4, "del", "0", "mine", "c4.jpg"},
            {5, "add", "0", "other", "c5.jpg"},
        };
        for (const Ad& a : ads)
            dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, photo, hash, id_trv, "
                        "video_url, saled, datein) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '45000,25')",
                        {a.id, QString("Body %1").arg(a.id), a.lp, a.lv,
                         QLatin1String(a.owner) == QLatin1String("mine") ? mine : QString("someone"), a.photo,
                         QString("HASH%1").arg(a.id), QString::number(a.id * 100), QString("v%1").arg(a.id)});
        for (const char* name : {"c1.jpg", "c2.jpeg", "c3.jpg", "c4.jpg", "c5.jpg", "unnamed.jpg"}) {
            QFile f(folder.path(QStringLiteral("photo/constr/") + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("jpeg ") + name);
        }
        messages.setAnswer(mrYes);
    }

    QStringList CarPhotos() const
    {
        return QDir(folder.path("photo/auto")).entryList(QDir::Files, QDir::Name);
    }
    std::vector<QStringList> Constructors() const
    {
        return db2.rows("select id, local_param, local_value from constrbase order by id");
    }
};

} // namespace

TEST_F(MoveTest, MovesTheUsersLiveConstructorAdsIntoCars)
{
    EXPECT_EQ(CountLiveAds(dm.DB1, "constrbase"), 1);
    ASSERT_TRUE(MoveConstructorsToCars(store));

    EXPECT_EQ(db2.rows("select model, local_param, local_value, hash, id_trv, photo, video_url, datein, enginetype, "
                       "run_by_russia, pricein from autobase order by id"),
              std::vector<QStringList>({
                  {"Body 1", "add", "0", "HASH1", "100", "c1.jpg;c2.jpeg", "v1", "45000,25", "1", "2", "0.0"},
                  {"Body 2", "add", "0", "HASH2", "200", "", "v2", "45000,25", "1", "2", "0.0"},
                  {"Body 3", "add", "0", "HASH3", "300", "c3.jpg", "v3", "45000,25", "1", "2", "0.0"},
              }));
    EXPECT_EQ(Constructors(), std::vector<QStringList>({
                                  {"1", "del", "1"},   // never sent: never to be sent
                                  {"2", "del", "0"},
                                  {"3", "add", "1"},   // stays listed in Constr
                                  {"4", "del", "0"},
                                  {"5", "add", "0"},   // another user's
                              }));
    EXPECT_EQ(CarPhotos(), QStringList({"c1.jpg", "c2.jpeg", "c3.jpg"}));
    EXPECT_EQ(db2.count("select id from autobase_res"), 0);   // the move writes no history
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(messages.messages().back().type, MsgDlgType::Information);
    EXPECT_EQ(CountLiveAds(dm.DB1, "constrbase"), 1);
    EXPECT_EQ(CountLiveAds(dm.DB1, "autobase"), 1);
}

TEST_F(MoveTest, EachConstructorAdIsCopiedOnce)
{
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const auto carsAfterFirst = db2.rows("select * from autobase order by id");
    ASSERT_EQ(carsAfterFirst.size(), 3u);

    // The ad sent without confirmation stays listed, and a later move
    // finds the car ad the first made of it; a constructor ad new since
    // then, and one whose car ad has been deleted, are copied.
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                "values (6, 'Body 6', 'add', '0', ?, 'HASH6')",
                {kDisk + "100a1_EN"});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows(QString("select model, hash from autobase where id > %1 order by id").arg(carsAfterFirst.back()[0])),
              std::vector<QStringList>({{"Body 6", "HASH6"}}));
    EXPECT_EQ(db2.rows("select * from autobase order by id limit 3"), carsAfterFirst);

    dm.DB1.exec("update autobase set local_param = 'del' where hash = 'HASH3'");
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select hash, local_param from autobase where hash = 'HASH3' order by id"),
              std::vector<QStringList>({{"HASH3", "del"}, {"HASH3", "add"}}));
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.count("select id from autobase"), 5);
    EXPECT_EQ(Constructors()[2], QStringList({"3", "add", "1"}));   // still listed in Constr
}

TEST_F(MoveTest, AnAdWithoutAHashIsCopiedWhateverTheCarsHold)
{
    // A hash names the ad an earlier move made; an empty one names nothing.
    // Ads carried over without one are copied (never marked deleted
    // uncopied), whatever car ads also lack one.
    dm.DB1.exec("insert into autobase (id, model, local_param, local_value, id_user, hash) "
                "values (50, 'Old car', 'add', '0', ?, '')",
                {kDisk + "100a1_EN"});
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                "values (6, 'Body 6', 'add', '0', ?, ''), (7, 'Body 7', 'add', '0', ?, '')",
                {kDisk + "100a1_EN", kDisk + "100a1_EN"});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select model from autobase where id > 50 and model like 'Body%' order by id"),
              std::vector<QStringList>({{"Body 1"}, {"Body 2"}, {"Body 3"}, {"Body 6"}, {"Body 7"}}));
}

TEST_F(MoveTest, AFailureMovesNothing)
{
    const auto carsBefore = db2.rows("select * from autobase");
    const auto constrBefore = db2.rows("select * from constrbase order by id");
    for (const char* trigger :
         {"create trigger fail before insert on autobase begin select raise(abort, 'full'); end",
          "create trigger fail before update on constrbase begin select raise(abort, 'full'); end"}) {
        SCOPED_TRACE(trigger);
        dm.DB1.exec(trigger);
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        EXPECT_EQ(messages.texts().back(), "The data of the section \"Constructors\" is not moved");
        EXPECT_EQ(db2.rows("select * from autobase"), carsBefore);
        EXPECT_EQ(db2.rows("select * from constrbase order by id"), constrBefore);
        EXPECT_TRUE(CarPhotos().isEmpty());
        EXPECT_EQ(host.reloads, 0);
        dm.DB1.exec("drop trigger fail");
    }
}

TEST_F(MoveTest, NeedsRightsAndTheUsersYes)
{
    const auto constrBefore = Constructors();
    messages.setAnswer(mrNo);
    EXPECT_FALSE(MoveConstructorsToCars(store));
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Confirmation);

    messages.setAnswer(mrYes);
    LogIn(2);
    GrantClerk({"adv_add"});
    EXPECT_FALSE(MoveConstructorsToCars(store));
    EXPECT_EQ(Constructors(), constrBefore);
    EXPECT_EQ(db2.count("select id from autobase"), 0);
}

TEST_F(MoveTest, CountLiveAdsAsksOnlyForTheUsersListedAds)
{
    EXPECT_EQ(CountLiveAds(dm.DB1, "autobase"), 0);
    EXPECT_EQ(CountLiveAds(dm.DB1, "users"), -1);   // not an ad table
    dm.DB1.exec("update constrbase set local_param = 'del' where id = 3");
    EXPECT_EQ(CountLiveAds(dm.DB1, "constrbase"), 1);   // id 1 and 2 still live, whatever their upload state
    dm.DB1.exec("update constrbase set local_param = 'del'");
    EXPECT_EQ(CountLiveAds(dm.DB1, "constrbase"), 0);
}
