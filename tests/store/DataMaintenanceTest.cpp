// Moving constructor ads into cars, and the live-ad check, on a real database.

#include "tests/store/StoreFixture.h"

#include "store/DataMaintenance.h"
#include "store/HistoryLog.h"
#include "store/NewCarIds.h"

#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <limits>
#include <vector>

using namespace kt;
using namespace kt::test;

namespace {

// The record table as the program makes it, as the refusals the table causes name it.
const char* const kRecordTableAsMade = "constr_id integer primary key, car_id integer not null, base text not null";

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

// The closing message names the engine type, drive gear and body type the
// copies were given as their directories name them, as the car list shows
// them; a directory without that entry is said to have none.
TEST_F(MoveTest, TheClosingMessageNamesTheValuesTheCopiesWereGiven)
{
    struct Case {
        const char* name;
        std::vector<const char*> before;   // run on the database first
        const char* told;
    };
    const Case cases[] = {
        {"the demo's directories", {},
         "engine type: \"petrol\", a drive kind: \"front\", car type: \"sedan\""},
        {"a renamed entry and a missing one",
         {"update s_typeauto set name = 'saloon' where id = 1", "delete from s_driving_gear where id = 1"},
         "engine type: \"petrol\", a drive kind: none (the directory has no entry № 1), car type: \"saloon\""},
    };
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sql : c.before)
            dm.DB1.exec(QString::fromLatin1(sql));
        // A constructor ad of the user's not moved yet.
        ++id;
        dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                    "values (?, 'Body', 'add', '0', ?, ?)",
                    {id, kDisk + "100a1_EN", QString("HASH%1").arg(id)});
        messages.clear();
        ASSERT_TRUE(MoveConstructorsToCars(store));
        const QString closing = messages.texts().back();
        EXPECT_TRUE(closing.contains(QString::fromUtf8(c.told))) << closing.toStdString();
        // What the copies hold, as the car list names it.
        const QString written = db2.scalar(
            "select coalesce(e.name, '') || '|' || coalesce(g.name, '') || '|' || coalesce(t.name, '') "
            "from autobase a left join s_name_engine e on e.id = a.enginetype "
            "left join s_driving_gear g on g.id = a.l_autobase_driving_gear "
            "left join s_typeauto t on t.id = a.l_s_type order by a.id desc limit 1");
        const QStringList names = written.split('|');
        ASSERT_EQ(names.size(), 3);
        for (const QString& name : names) {
            if (!name.isEmpty()) {
                EXPECT_TRUE(closing.contains('"' + name + '"')) << name.toStdString();
            }
        }
    }
}

TEST_F(MoveTest, EachConstructorAdIsCopiedOnce)
{
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const auto carsAfterFirst = db2.rows("select * from autobase order by id");
    ASSERT_EQ(carsAfterFirst.size(), 3u);

    // The ad sent without confirmation stays listed, and a later move
    // finds the car ad the first made of it; a constructor ad new since
    // then is copied. One whose car copy has been deleted, or whose car
    // row is gone, is not copied again.
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                "values (6, 'Body 6', 'add', '0', ?, 'HASH6')",
                {kDisk + "100a1_EN"});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows(QString("select model, hash from autobase where id > %1 order by id").arg(carsAfterFirst.back()[0])),
              std::vector<QStringList>({{"Body 6", "HASH6"}}));
    EXPECT_EQ(db2.rows("select * from autobase order by id limit 3"), carsAfterFirst);

    const qint64 car3 = db2.scalar("select id from autobase where hash = 'HASH3'").toLongLong();
    ASSERT_TRUE(store.DeleteAd(Auto, car3));
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select hash, local_param from autobase where hash = 'HASH3' order by id"),
              std::vector<QStringList>({{"HASH3", "del"}}));
    dm.DB1.exec("delete from autobase where id = ?", {car3});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.count("select id from autobase"), 3);
    EXPECT_EQ(Constructors()[2], QStringList({"3", "add", "1"}));   // still listed in Constr
}

TEST_F(MoveTest, AnAdWithoutAHashIsCopiedOnceUnderAHashOfItsOwn)
{
    // Files carried over may hold ads without a hash, among them one sent
    // without confirmation, which stays listed after its move. Each gets a
    // new hash of its own, which its car copy carries, so later moves find
    // the copy; a car ad without a hash names none of them.
    dm.DB1.exec("insert into autobase (id, model, local_param, local_value, id_user, hash) "
                "values (50, 'Old car', 'add', '0', ?, '')",
                {kDisk + "100a1_EN"});
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                "values (6, 'Body 6', 'add', '0', ?, ''), (7, 'Body 7', 'add', '1', ?, '')",
                {kDisk + "100a1_EN", kDisk + "100a1_EN"});
    dm.DB1.exec("update constrbase set hash = '' where id = 3");
    const auto constrHistoryBefore = db2.count("select id from constrbase_res");
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const auto cars = db2.rows("select model, hash from autobase where id > 50 order by id");
    ASSERT_TRUE(MoveConstructorsToCars(store));
    ASSERT_TRUE(MoveConstructorsToCars(store));

    EXPECT_EQ(db2.rows("select model, hash from autobase where id > 50 order by id"), cars);
    ASSERT_EQ(cars.size(), 5u);
    QSet<QString> hashes;
    for (size_t i = 2; i < cars.size(); ++i) {
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(cars[i][1]).hasMatch()) << cars[i].join(' ').toStdString();
        hashes.insert(cars[i][1]);
    }
    EXPECT_EQ(hashes.size(), 3);
    EXPECT_EQ(db2.rows("select body, hash from constrbase where id in (3, 6, 7) order by id"),
              std::vector<QStringList>({{"Body 3", cars[2][1]}, {"Body 6", cars[3][1]}, {"Body 7", cars[4][1]}}));
    EXPECT_EQ(db2.rows("select id, local_param, local_value from constrbase where id in (3, 6, 7) order by id"),
              std::vector<QStringList>({{"3", "add", "1"}, {"6", "del", "1"}, {"7", "add", "1"}}));
    EXPECT_EQ(db2.scalar("select hash from autobase where id = 50"), "");
    // The new hash names the ad; it is no change of the user's to keep in its history.
    EXPECT_EQ(db2.count("select id from constrbase_res"), constrHistoryBefore);
}

TEST_F(MoveTest, AnEditOfAListedAdAfterItsCopyIsCarriedOntoTheCarCopy)
{
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const QString car = db2.scalar("select id from autobase where hash = 'HASH3'");
    // The upload has sent the car copy meanwhile.
    dm.DB1.exec("update autobase set local_value = '2', id_trv = '9003' where id = ?", {car});
    const auto otherCars = db2.rows("select * from autobase where id <> " + car + " order by id");

    // The ad left listed in Constructors is opened and edited: new texts,
    // a new photo, and one whose name the car folder holds already.
    for (const char* name : {"c6.jpg", "c7.jpg"}) {
        QFile f(folder.path(QStringLiteral("photo/constr/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("jpeg ") + name);
    }
    {
        QFile f(folder.path("photo/auto/c7.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the car's own");
    }
    SetStoreClock([] { return QDateTime(QDate(2024, 1, 1), QTime(13, 0)); });
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"body", "Body 3 edited"}, {"note", "new note"}, {"photo", "c3.jpg;c6.jpg;c7.jpg"}},
                               true));
    ASSERT_EQ(Constructors()[2], QStringList({"3", "update_photo", "0"}));
    const QDateTime moved(QDate(2024, 1, 1), QTime(14, 0));
    SetStoreClock([moved] { return moved; });
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));

    // The car copy holds the edit, as an edit of it: changed again since it
    // was sent, so the upload sends it again.
    EXPECT_EQ(db2.count("select id from autobase"), 3);
    EXPECT_EQ(Row("autobase", car.toLongLong(),
                  "model, note, photo, video_url, local_param, local_value, id_trv, hash, datein, l_ktuser"),
              QStringList({"Body 3 edited", "new note", "c3.jpg;c6.jpg;c7.jpg", "v3", "update_photo", "0", "9003",
                           "HASH3", DayCountText(moved), "1"}));
    EXPECT_EQ(History("autobase_res", car.toLongLong(), "pr, model, note, photo, local_param, local_value, id_user, dateres"),
              std::vector<QStringList>(
                  {{"edit", "Body 3 edited", "new note", "c3.jpg;c6.jpg;c7.jpg", "update_photo", "0", "1", DayCountText(moved)}}));
    EXPECT_EQ(db2.rows("select * from autobase where id <> " + car + " order by id"), otherCars);
    EXPECT_EQ(Constructors()[2], QStringList({"3", "del", "0"}));
    EXPECT_EQ(CarPhotos(), QStringList({"c1.jpg", "c2.jpeg", "c3.jpg", "c6.jpg", "c7.jpg"}));
    EXPECT_EQ(FileBytes(folder.path("photo/auto/c7.jpg")), "the car's own");
    EXPECT_EQ(host.reloads, 2);
    EXPECT_EQ(messages.messages().back().type, MsgDlgType::Information);

    // Nothing more to carry: a third move changes nothing.
    const auto carsAfter = db2.rows("select * from autobase order by id");
    const auto historyAfter = db2.rows("select * from autobase_res order by id");
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select * from autobase order by id"), carsAfter);
    EXPECT_EQ(db2.rows("select * from autobase_res order by id"), historyAfter);
}

// What the car copy did since its copy, as the program does it.
enum class CarChange { None, Sold, Edited, Deleted };

// The closing message's lines that name ads left listed, one per ad: the
// ad's number and why.
QStringList LeftListed(const QString& message)
{
    QStringList named;
    for (const QString& line : message.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("changed in both sections")) || line.contains(QLatin1String("car copy was deleted")))
            named << line;
    return named;
}

TEST_F(MoveTest, ACarriedEditChangesOnlyWhatTheConstructorAdChanged)
{
    // Listed ads (sent without confirmation), copied by a first move; then
    // the car copy is changed (sold, edited, deleted) and after that the
    // constructor ad is edited. The next move writes onto the car copy only
    // what the constructor ad's edit changed, never undoing the car ad's own
    // change; where both changed one value the car ad keeps it and the
    // constructor ad stays listed, named with the reason.
    struct Case {
        int id;
        CarChange car;
        AdFields carEdit;
        AdFields constrEdit;
        QStringList carAfter;   // model, note, saled, local_param of its car copy
        int carHistory;         // its history rows after the move
        bool listed;            // the constructor ad stays listed
        const char* why;        // its line of the closing message, if any
    };
    const Case cases[] = {
        {6, CarChange::Sold, {}, {{"note", "N6"}}, {"Body 6", "N6", "1", "add"}, 2, false, nullptr},
        {7, CarChange::Edited, {{"model", "Car 7"}}, {{"note", "N7"}}, {"Car 7", "N7", "0", "add"}, 2, false, nullptr},
        {8, CarChange::Edited, {{"note", "car 8"}}, {{"note", "constr 8"}}, {"Body 8", "car 8", "0", "add"}, 1, true,
         "changed in both sections"},
        {9, CarChange::Edited, {{"note", "same"}}, {{"note", "same"}}, {"Body 9", "same", "0", "add"}, 1, false, nullptr},
        {10, CarChange::Deleted, {}, {{"note", "N10"}}, {"Body 10", "", "0", "del"}, 1, true, "its car copy was deleted"},
        {11, CarChange::Deleted, {}, {}, {"Body 11", "", "0", "del"}, 1, true, nullptr},   // listed: sent without confirmation
        {12, CarChange::None, {}, {{"body", "B12"}}, {"B12", "", "0", "add"}, 1, false, nullptr},
    };
    for (const Case& c : cases)
        dm.DB1.exec("insert into constrbase (id, body, note, local_param, local_value, id_user, hash, saled) "
                    "values (?, ?, '', 'add', '1', ?, ?, 0)",
                    {c.id, QString("Body %1").arg(c.id), kDisk + "100a1_EN", QString("HASH%1").arg(c.id)});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const int carsAfterCopy = db2.count("select id from autobase");
    auto carOf = [&](int id) { return db2.scalar(QString("select id from autobase where hash = 'HASH%1'").arg(id)).toLongLong(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const qint64 car = carOf(c.id);
        switch (c.car) {
        case CarChange::None:
            break;
        case CarChange::Sold:
            ASSERT_TRUE(store.MarkAdSold(Auto, car));
            break;
        case CarChange::Edited:
            ASSERT_TRUE(store.UpdateAd(Auto, car, c.carEdit, false));
            break;
        case CarChange::Deleted:
            ASSERT_TRUE(store.DeleteAd(Auto, car));
            break;
        }
        if (!c.constrEdit.empty()) {
            ASSERT_TRUE(store.UpdateAd(Constr, c.id, c.constrEdit, false));
        }
    }
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));

    EXPECT_EQ(db2.count("select id from autobase"), carsAfterCopy);
    QStringList expectedLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const qint64 car = carOf(c.id);
        EXPECT_EQ(Row("autobase", car, "model, note, saled, local_param"), c.carAfter);
        EXPECT_EQ(db2.count(QString("select id from autobase_res where par_id = %1").arg(car)), c.carHistory);
        EXPECT_EQ(db2.scalar(QString("select local_param <> 'del' from constrbase where id = %1").arg(c.id)),
                  c.listed ? "1" : "0");
        if (c.why)
            expectedLines << QString::number(c.id) + QLatin1Char(' ') + QLatin1String(c.why);
    }
    ASSERT_FALSE(messages.messages().empty());
    const QString closing = messages.texts().back();
    EXPECT_TRUE(closing.contains("successfully translated")) << closing.toStdString();
    const auto named = [&](const QString& message) {
        QStringList found;
        for (const QString& line : LeftListed(message))
            for (const Case& c : cases)
                if (line.contains(QRegularExpression(QString("\\b%1\\b").arg(c.id))))
                    found << QString::number(c.id) + QLatin1Char(' ')
                                 + (line.contains("changed in both sections") ? "changed in both sections"
                                                                              : "its car copy was deleted");
        return found;
    };
    EXPECT_EQ(named(closing), expectedLines) << closing.toStdString();

    // Nothing else to move: the next move says only which ads it leaves listed, and why.
    const auto carsBefore = db2.rows("select * from autobase order by id");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select * from autobase order by id"), carsBefore);
    ASSERT_EQ(messages.messages().size(), 2u);   // the question, then the closing message
    EXPECT_FALSE(messages.texts().back().contains("successfully translated"));
    EXPECT_EQ(named(messages.texts().back()), expectedLines) << messages.texts().back().toStdString();
}

TEST_F(MoveTest, EachConstructorAdIsMatchedToItsOwnCopy)
{
    // Two listed constructor ads with one hash (a file from elsewhere): each
    // is copied under a hash of its own, and the edit of the second reaches
    // its own copy only.
    for (int id : {6, 7})
        dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                    "values (?, ?, 'add', '1', ?, 'TWIN')",
                    {id, QString("Body %1").arg(id), kDisk + "100a1_EN"});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const auto copies = db2.rows("select id, model, hash from autobase where model in ('Body 6', 'Body 7') order by id");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0][2], "TWIN");
    EXPECT_NE(copies[1][2], "TWIN");
    EXPECT_EQ(db2.scalar("select hash from constrbase where id = 7"), copies[1][2]);
    ASSERT_TRUE(store.UpdateAd(Constr, 7, {{"body", "Body 7 edited"}}, false));
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(Row("autobase", copies[0][0].toLongLong(), "model"), QStringList({"Body 6"}));
    EXPECT_EQ(Row("autobase", copies[1][0].toLongLong(), "model"), QStringList({"Body 7 edited"}));

    // The same ads copied by an earlier version under their one hash (no
    // record of the copies): matched by their content, which their history
    // shows from their addition on.
    for (int id : {8, 9}) {
        dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                    "values (?, ?, 'add', '1', ?, 'PAIR')",
                    {id, QString("Body %1").arg(id), kDisk + "100a1_EN"});
        ASSERT_TRUE(LogAdChange(dm.DB1, Constr, HistAction::Add, id));
    }
    dm.DB1.exec("insert into autobase (id, model, local_param, local_value, id_user, hash) values "
                "(80, 'Body 8', 'add', '0', ?, 'PAIR'), (81, 'Body 9', 'add', '0', ?, 'PAIR')",
                {kDisk + "100a1_EN", kDisk + "100a1_EN"});
    ASSERT_TRUE(store.UpdateAd(Constr, 9, {{"body", "Body 9 edited"}}, false));
    const int cars = db2.count("select id from autobase");
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.count("select id from autobase"), cars);
    EXPECT_EQ(db2.rows("select id, model from autobase where id in (80, 81) order by id"),
              std::vector<QStringList>({{"80", "Body 8"}, {"81", "Body 9 edited"}}));
}

TEST_F(MoveTest, PairsCopiedByAnEarlierVersionAreFoundByTheirHash)
{
    // A file whose constructor ads an earlier version copied: their car
    // copies carry their hashes and nothing recorded the pairs. Whatever the
    // car ad changed since (told by its history) is kept, its sale above
    // all, and a sale changes no other value; an ad whose copy that version
    // made again after its deletion finds the copy made last.
    struct Case {
        int id;
        CarChange car;
        bool copiedAgain;
        QStringList carAfter;   // model, note, saled of the live car copy
        bool listed;
        bool named;             // "changed in both sections"
    };
    const Case cases[] = {
        {6, CarChange::None, false, {"Body 6", "N6", "0"}, false, false},
        {7, CarChange::Sold, false, {"Body 7", "N7", "1"}, false, false},
        {8, CarChange::Deleted, true, {"Body 8", "N8", "0"}, false, false},
    };
    for (const Case& c : cases)
        dm.DB1.exec("insert into constrbase (id, body, note, local_param, local_value, id_user, hash, saled) "
                    "values (?, ?, '', 'add', '1', ?, ?, 0)",
                    {c.id, QString("Body %1").arg(c.id), kDisk + "100a1_EN", QString("HASH%1").arg(c.id)});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    dm.DB1.exec("drop table if exists constr_moved");   // as an earlier version left the file
    const QString columns = db2.columns("autobase").filter(QRegularExpression("^(?!id$)")).join(',');
    for (const Case& c : cases) {
        const qint64 car = db2.scalar(QString("select id from autobase where hash = 'HASH%1'").arg(c.id)).toLongLong();
        if (c.car == CarChange::Sold) {
            ASSERT_TRUE(store.MarkAdSold(Auto, car));
        }
        if (c.car == CarChange::Deleted) {
            ASSERT_TRUE(store.DeleteAd(Auto, car));
            dm.DB1.exec(QString("insert into autobase (%1) select %1 from autobase where id = ?").arg(columns), {car});
            dm.DB1.exec("update autobase set local_param = 'add', local_value = '0' where id = ?", {dm.DB1.lastInsertRowId()});
        }
        ASSERT_TRUE(store.UpdateAd(Constr, c.id, {{"note", QString("N%1").arg(c.id)}}, false));
    }
    const int cars = db2.count("select id from autobase");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));

    EXPECT_EQ(db2.count("select id from autobase"), cars);
    const QStringList named = LeftListed(messages.texts().back());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto live = db2.rows(
            QString("select model, note, saled from autobase where hash = 'HASH%1' and local_param <> 'del'").arg(c.id));
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(live[0], c.carAfter);
        EXPECT_EQ(db2.scalar(QString("select local_param <> 'del' from constrbase where id = %1").arg(c.id)),
                  c.listed ? "1" : "0");
        EXPECT_EQ(named.filter(QRegularExpression(QString("\\b%1\\b").arg(c.id))).size(), c.named ? 1 : 0)
            << messages.texts().back().toStdString();
    }
}

TEST_F(MoveTest, ACarriedEditThatFailsMovesNothing)
{
    ASSERT_TRUE(MoveConstructorsToCars(store));
    {
        QFile f(folder.path("photo/constr/c6.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"body", "Body 3 edited"}, {"photo", "c6.jpg"}}, true));
    const auto carsBefore = db2.rows("select * from autobase order by id");
    const auto constrBefore = db2.rows("select * from constrbase order by id");
    const auto photosBefore = CarPhotos();
    for (const char* table : {"autobase", "autobase_res"}) {
        SCOPED_TRACE(table);
        dm.DB1.exec(QString("create trigger fail before %1 on %2 begin select raise(abort, 'full'); end")
                        .arg(QLatin1String(table) == QLatin1String("autobase") ? "update" : "insert", table));
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        EXPECT_EQ(messages.texts().back(), QString("The data of the section \"Constructors\" is not moved\n\n"
                                                   "The table %1 refuses what the move writes into it: its trigger "
                                                   "\"fail\" says \"full\".")
                                               .arg(table));
        EXPECT_EQ(db2.rows("select * from autobase order by id"), carsBefore);
        EXPECT_EQ(db2.count("select id from autobase_res"), 0);
        EXPECT_EQ(db2.rows("select * from constrbase order by id"), constrBefore);
        EXPECT_EQ(CarPhotos(), photosBefore);
        dm.DB1.exec("drop trigger fail");
    }
    // Carrying an edit onto a car ad is an edit of it: the right to edit is
    // asked too (the ads made the clerk's, whose program ID differs).
    for (const char* table : {"constrbase", "autobase"})
        dm.DB1.exec(QString("update %1 set id_user = ? where id_user = ?").arg(table), {kDisk + "200a2_EN", kDisk + "100a1_EN"});
    const auto carsOfTheClerk = db2.rows("select * from autobase order by id");
    const auto constrOfTheClerk = db2.rows("select * from constrbase order by id");
    LogIn(2);
    GrantClerk({"adv_add", "adv_del"});
    messages.clear();
    EXPECT_FALSE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select * from autobase order by id"), carsOfTheClerk);
    EXPECT_EQ(db2.rows("select * from constrbase order by id"), constrOfTheClerk);
    EXPECT_EQ(CarPhotos(), photosBefore);
    ASSERT_FALSE(messages.messages().empty());
    EXPECT_TRUE(messages.texts().back().contains("rights")) << messages.texts().join('\n').toStdString();
}

TEST_F(MoveTest, AFailureMovesNothing)
{
    const auto carsBefore = db2.rows("select * from autobase");
    const auto constrBefore = db2.rows("select * from constrbase order by id");
    for (const char* table : {"autobase", "constrbase"}) {
        SCOPED_TRACE(table);
        dm.DB1.exec(QString("create trigger fail before %1 on %2 begin select raise(abort, 'full'); end")
                        .arg(QLatin1String(table) == QLatin1String("autobase") ? "insert" : "update", table));
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        EXPECT_EQ(messages.texts().back(), QString("The data of the section \"Constructors\" is not moved\n\n"
                                                   "The table %1 refuses what the move writes into it: its trigger "
                                                   "\"fail\" says \"full\".")
                                               .arg(table));
        EXPECT_EQ(db2.rows("select * from autobase"), carsBefore);
        EXPECT_EQ(db2.rows("select * from constrbase order by id"), constrBefore);
        EXPECT_TRUE(CarPhotos().isEmpty());
        EXPECT_EQ(host.reloads, 0);
        dm.DB1.exec("drop trigger fail");
    }
}

// A trigger that refuses the move is told in its own words, quoted as they
// came (a quote in them too), the trigger and its table named when one
// trigger alone raises them; words of any length are quoted bounded.
TEST_F(MoveTest, ATriggersRefusalIsToldInItsOwnWords)
{
    const QString longWords = QString("no room: ") + QString("x").repeated(8000) + QString(" - ask the seller");
    struct Case {
        QString words;     // as the trigger raises them
        bool twoTriggers;  // another trigger raises the same words
        QString cause;     // the message's paragraph after "is not moved"
    };
    const Case cases[] = {
        {"it's full", false, "The table autobase refuses what the move writes into it: its trigger \"fail\" says "
                             "\"it's full\"."},
        {"full", true, "The database refuses what the move writes: a trigger says \"full\"."},
        {longWords, false, "The table autobase refuses what the move writes into it: its trigger \"fail\" says \""
                               + longWords.left(160) + QString("…") + longWords.right(80) + "\"."},
    };
    const auto constrBefore = db2.rows("select * from constrbase order by id");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.left(20).toStdString());
        const QString literal = "'" + QString(c.words).replace("'", "''") + "'";
        dm.DB1.exec("create trigger fail before insert on autobase begin select raise(abort, " + literal + "); end");
        if (c.twoTriggers)
            dm.DB1.exec("create trigger also before delete on constrbase begin select raise(abort, " + literal + "); end");
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        ASSERT_FALSE(messages.messages().empty());
        EXPECT_EQ(messages.messages().back().type, MsgDlgType::Error);
        EXPECT_EQ(messages.texts().back(), "The data of the section \"Constructors\" is not moved\n\n" + c.cause);
        EXPECT_EQ(db2.count("select id from autobase"), 0);
        EXPECT_EQ(db2.rows("select * from constrbase order by id"), constrBefore);
        dm.DB1.exec("drop trigger fail");
        dm.DB1.exec("drop trigger if exists also");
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

namespace {

// A copy of constructor ad constrId as an earlier version made it: car ad
// carId with the constructor ad's values and hash, and no record of the pair.
void EarlierCopy(Database& db, int constrId, qint64 carId)
{
    db.exec("insert into autobase (id, datein, ayear, model, engine, photo, note, contact, l_s_town, l_s_firms, "
            "l_s_marks, l_ktuser, transtype, l_firms, saled, maincontact, local_param, local_value, id_trv, id_user, "
            "origcode, hash, video_url) select ?, datein, ayear, body, engine, photo, note, contact, l_s_town, "
            "l_s_firms, l_s_marks, l_ktuser, transtype, l_firms, saled, maincontact, 'add', '0', id_trv, id_user, "
            "origcode, hash, video_url from constrbase where id = ?",
            {carId, constrId});
}

// The lines of a closing message that name ad id, and what they say of it.
QStringList LinesNaming(const QString& message, int id)
{
    return message.split(QLatin1Char('\n')).filter(QRegularExpression(QString("^№ %1\\b").arg(id)));
}

} // namespace

TEST_F(MoveTest, PairsAnEarlierVersionLeftAreNotCrossedWhenTwoAdsShareAHash)
{
    // Constructor ads 8 and 9 share one hash; an earlier version copied them
    // into car ads 11 and 12 without a record, and the user deleted car 11
    // (ad 8's copy). Ads 6 and 7 share another hash and were copied alike,
    // so that nothing tells their copies 13 and 14 apart. Then ads 7, 8 and
    // 9 were edited (each stays listed: sent without confirmation). Each ad
    // has its history from its addition on, as the program keeps it.
    struct Ad {
        int id;
        const char* body;
        const char* hash;
        int car;
    };
    const Ad ads[] = {{6, "Twin", "TWIN", 13}, {7, "Twin", "TWIN", 14}, {8, "Body 8", "PAIR", 11}, {9, "Body 9", "PAIR", 12}};
    for (const Ad& a : ads) {
        dm.DB1.exec("insert into constrbase (id, body, note, local_param, local_value, id_user, hash, saled) "
                    "values (?, ?, 'old', 'add', '1', ?, ?, 0)",
                    {a.id, a.body, kDisk + "100a1_EN", a.hash});
        ASSERT_TRUE(LogAdChange(dm.DB1, Constr, HistAction::Add, a.id));
        EarlierCopy(dm.DB1, a.id, a.car);
    }
    ASSERT_TRUE(store.DeleteAd(Auto, 11));
    for (int id : {7, 8, 9}) {
        ASSERT_TRUE(store.UpdateAd(Constr, id, {{"note", QString("N%1").arg(id)}}, false));
    }
    const auto untouched = db2.rows("select * from autobase where id in (11, 13, 14) order by id");
    const auto untouchedHistory = db2.rows("select * from autobase_res where par_id in (11, 13, 14) order by id");
    const int cars = db2.count("select id from autobase");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));

    // Ad 9's edit reached its own copy, car 12, and nothing else did.
    EXPECT_EQ(Row("autobase", 12, "model, note"), QStringList({"Body 9", "N9"}));
    EXPECT_EQ(History("autobase_res", 12, "pr, model, note"), std::vector<QStringList>({{"edit", "Body 9", "N9"}}));
    EXPECT_EQ(db2.rows("select * from autobase where id in (11, 13, 14) order by id"), untouched);
    EXPECT_EQ(db2.rows("select * from autobase_res where par_id in (11, 13, 14) order by id"), untouchedHistory);
    EXPECT_EQ(db2.count("select id from autobase"), cars + 3);   // the fixture's ads 1 to 3; none of these again
    EXPECT_EQ(db2.rows("select id, local_param from constrbase where id between 6 and 9 order by id"),
              std::vector<QStringList>({{"6", "add"}, {"7", "update"}, {"8", "update"}, {"9", "del"}}));
    // The closing message names ads 7 and 8, each for its own reason, and
    // neither 6 (unchanged, listed as sent) nor 9.
    const QString closing = messages.texts().back();
    EXPECT_EQ(LinesNaming(closing, 6).size(), 0) << closing.toStdString();
    EXPECT_EQ(LinesNaming(closing, 9).size(), 0) << closing.toStdString();
    ASSERT_EQ(LinesNaming(closing, 8).size(), 1) << closing.toStdString();
    EXPECT_TRUE(LinesNaming(closing, 8)[0].contains("its car copy was deleted")) << closing.toStdString();
    ASSERT_EQ(LinesNaming(closing, 7).size(), 1) << closing.toStdString();
    EXPECT_TRUE(LinesNaming(closing, 7)[0].contains("cannot be told")) << closing.toStdString();

    // What the message asks of the user for ad 7 is in the program: a car ad is changed in the section "Cars".
    // (Before, it sent the user to a delete the constructors section does not have.)
    EXPECT_TRUE(LinesNaming(closing, 7)[0].contains("change that car ad in the section \"Cars\"")) << closing.toStdString();
    EXPECT_FALSE(closing.contains("delete it")) << closing.toStdString();
    // And that, left unchanged, it leaves the constructors at the next move (as it does below).
    EXPECT_TRUE(LinesNaming(closing, 7)[0].contains(
        "left unchanged, it is moved at the next move like any other ad, leaving the section \"Constructors\""))
        << closing.toStdString();

    // Changed again before the next move, it is named again; nothing is carried, nothing written to the cars.
    const auto carsAfter = db2.rows("select * from autobase order by id");
    ASSERT_TRUE(store.UpdateAd(Constr, 7, {{"note", QString("N7 again")}}, false));
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select * from autobase order by id"), carsAfter);
    EXPECT_EQ(LinesNaming(messages.texts().back(), 8).size(), 1);
    ASSERT_EQ(LinesNaming(messages.texts().back(), 7).size(), 1) << messages.texts().back().toStdString();
    EXPECT_TRUE(LinesNaming(messages.texts().back(), 7)[0].contains("cannot be told"));

    // A move with nothing of it changed since it was named names it no more (before, it was named at every move)
    // and moves it, as any ad whose record's base it holds; ad 8, whose edit still reaches no car ad, is named again.
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select * from autobase order by id"), carsAfter);
    EXPECT_EQ(LinesNaming(messages.texts().back(), 8).size(), 1);
    EXPECT_EQ(LinesNaming(messages.texts().back(), 7).size(), 0) << messages.texts().back().toStdString();
    EXPECT_EQ(LinesNaming(messages.texts().back(), 6).size(), 0) << messages.texts().back().toStdString();
    EXPECT_EQ(Row("constrbase", 7, "local_param"), QStringList({"del"}));
}

TEST_F(MoveTest, WhatTheCarCopyOfAnEarlierVersionChangedIsReadFromItsHistory)
{
    // Pairs an earlier version copied, without a record. What each car copy
    // did since (its history), then what its constructor ad did. A sale or an
    // unsale changes no value; a value the car ad never changed is carried;
    // where the history cannot show what the car ad had before its first
    // edit and both differ, the car ad keeps its value and the ad is named.
    enum Step { Sold, Unsold, EditNote, EditModel };
    struct Case {
        int id;
        std::vector<Step> car;
        AdFields constrEdit;
        QStringList carAfter;   // model, note, saled
        bool listed;
        bool named;             // "changed in both sections"
    };
    const Case cases[] = {
        {6, {Sold}, {{"note", "N6"}}, {"Body 6", "N6", "1"}, false, false},
        {7, {Sold}, {}, {"Body 7", "old", "1"}, true, false},   // listed as sent, nothing to tell
        {8, {Sold, EditNote}, {}, {"Body 8", "car 8", "1"}, true, false},
        {9, {Sold, EditModel}, {{"note", "N9"}}, {"Car 9", "N9", "1"}, false, false},
        {10, {EditNote}, {}, {"Body 10", "car 10", "0"}, true, false},   // the constructor ad never changed
        {11, {EditNote}, {{"note", "N11"}}, {"Body 11", "car 11", "0"}, true, true},
        {12, {Sold, Unsold}, {{"body", "B12"}}, {"B12", "old", "0"}, false, false},
    };
    for (const Case& c : cases) {
        dm.DB1.exec("insert into constrbase (id, body, note, local_param, local_value, id_user, hash, saled) "
                    "values (?, ?, 'old', 'add', '1', ?, ?, 0)",
                    {c.id, QString("Body %1").arg(c.id), kDisk + "100a1_EN", QString("HASH%1").arg(c.id)});
        EarlierCopy(dm.DB1, c.id, 100 + c.id);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const qint64 car = 100 + c.id;
        for (Step step : c.car) {
            switch (step) {
            case Sold:
                ASSERT_TRUE(store.MarkAdSold(Auto, car));
                break;
            case Unsold:
                ASSERT_TRUE(store.MarkAdUnsold(Auto, car));
                break;
            case EditNote:
                ASSERT_TRUE(store.UpdateAd(Auto, car, {{"note", QString("car %1").arg(c.id)}}, false));
                break;
            case EditModel:
                ASSERT_TRUE(store.UpdateAd(Auto, car, {{"model", QString("Car %1").arg(c.id)}}, false));
                break;
            }
        }
        if (!c.constrEdit.empty()) {
            ASSERT_TRUE(store.UpdateAd(Constr, c.id, c.constrEdit, false));
        }
    }
    for (int move = 0; move < 2; ++move) {
        SCOPED_TRACE(move);
        messages.clear();
        ASSERT_TRUE(MoveConstructorsToCars(store));
        const QString closing = messages.texts().back();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(Row("autobase", 100 + c.id, "model, note, saled"), c.carAfter);
            EXPECT_EQ(db2.scalar(QString("select local_param <> 'del' from constrbase where id = %1").arg(c.id)),
                      c.listed ? "1" : "0");
            const QStringList lines = LinesNaming(closing, c.id);
            EXPECT_EQ(lines.size(), c.named ? 1 : 0) << closing.toStdString();
            if (c.named && !lines.isEmpty()) {
                EXPECT_TRUE(lines[0].contains("changed in both sections (Additional data)")) << closing.toStdString();
            }
        }
    }
}

// What is done to ad 3's record, and what the closing message says of ad 3;
// first, when carType is set, the record table is made again as another
// program might have made it, with car_id declared of that type.
struct BadRecord {
    const char* sql;
    const char* said;
    const char* carType = nullptr;
};

void PrintTo(const BadRecord& record, std::ostream* os)
{
    *os << record.sql;
    if (record.carType)
        *os << " (car_id " << record.carType << ")";
}

class UnreadableRecordTest : public MoveTest, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(UnreadableRecordTest, AffectsOnlyItsOwnAd)
{
    // A record that cannot be read, or that leads to a car ad another
    // record names too or to none: ad 3, listed and edited since its copy,
    // is named with the reason and left as it is, its car copy too; a new
    // ad moves all the same, once.
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const qint64 copy = db2.scalar("select id from autobase where hash = 'HASH3'").toLongLong();
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"note", "edited"}}, false));
    if (const char* type = GetParam().carType) {
        dm.DB1.exec("alter table constr_moved rename to moved_before");
        dm.DB1.exec(QString("create table constr_moved (constr_id integer primary key, car_id %1 not null, "
                            "base text not null)")
                        .arg(type));
        dm.DB1.exec("insert into constr_moved select * from moved_before");
        dm.DB1.exec("drop table moved_before");
    }
    for (const QString& sql : QString::fromUtf8(GetParam().sql).split(';'))
        dm.DB1.exec(sql);
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                "values (6, 'Body 6', 'add', '0', ?, 'HASH6')",
                {kDisk + "100a1_EN"});
    const auto copyBefore = Row("autobase", copy, "*");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store)) << messages.texts().join('\n').toStdString();

    EXPECT_EQ(Row("autobase", copy, "*"), copyBefore);
    EXPECT_EQ(db2.count(QString("select id from autobase_res where par_id = %1").arg(copy)), 0);
    EXPECT_EQ(Constructors()[2], QStringList({"3", "update", "0"}));   // listed, as it was
    EXPECT_EQ(db2.rows("select model from autobase where hash = 'HASH6'"), std::vector<QStringList>({{"Body 6"}}));
    EXPECT_EQ(db2.scalar("select local_param from constrbase where id = 6"), "del");
    const QString closing = messages.texts().back();
    EXPECT_TRUE(closing.contains("successfully translated")) << closing.toStdString();
    const QStringList named = LinesNaming(closing, 3);
    ASSERT_EQ(named.size(), 1) << closing.toStdString();
    EXPECT_TRUE(named[0].contains(GetParam().said)) << closing.toStdString();

    // Ad 6 is recorded: a later move copies only the ad new since, ad 7,
    // and names ad 3 again.
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash) "
                "values (7, 'Body 7', 'add', '0', ?, 'HASH7')",
                {kDisk + "100a1_EN"});
    const int cars = db2.count("select id from autobase");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store)) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(db2.count("select id from autobase"), cars + 1);
    EXPECT_EQ(db2.rows("select model from autobase where hash = 'HASH7'"), std::vector<QStringList>({{"Body 7"}}));
    EXPECT_EQ(LinesNaming(messages.texts().back(), 3).size(), 1) << messages.texts().back().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    MoveTest, UnreadableRecordTest,
    ::testing::Values(BadRecord{"update constr_moved set base = 'no json' where constr_id = 3", "cannot be read"},
                      BadRecord{"update constr_moved set base = '[1, 2]' where constr_id = 3", "cannot be read"},
                      BadRecord{"update constr_moved set car_id = 'car' where constr_id = 3", "cannot be read"},
                      // a table whose car_id keeps texts: only an integer's own text is that id
                      BadRecord{"update constr_moved set car_id = '3.5' where constr_id = 3", "cannot be read", "text"},
                      BadRecord{"update constr_moved set car_id = '03' where constr_id = 3", "cannot be read", "text"},
                      BadRecord{"update constr_moved set car_id = '' where constr_id = 3", "cannot be read", "text"},
                      BadRecord{"update constr_moved set car_id = '  ' where constr_id = 3", "cannot be read", "text"},
                      BadRecord{"update constr_moved set car_id = '9223372036854775808' where constr_id = 3",
                                "cannot be read", "text"},
                      // one whose car_id keeps reals: only an integral one within the integer range
                      BadRecord{"update constr_moved set car_id = 3.5 where constr_id = 3", "cannot be read", "real"},
                      BadRecord{"update constr_moved set car_id = 1e19 where constr_id = 3", "cannot be read", "real"},
                      // the table as another program might have left it: no base
                      BadRecord{"alter table constr_moved rename to moved_before;"
                                "create table constr_moved (constr_id integer primary key, car_id integer);"
                                "insert into constr_moved select constr_id, car_id from moved_before;"
                                "drop table moved_before",
                                "its record of the move holds no base"},
                      // without its key: two records of ad 3
                      BadRecord{"alter table constr_moved rename to moved_before;"
                                "create table constr_moved (constr_id integer, car_id integer, base text);"
                                "insert into constr_moved select * from moved_before;"
                                "insert into constr_moved select * from moved_before where constr_id = 3;"
                                "drop table moved_before",
                                "cannot be read"},
                      // ad 3's record names ad 1's copy
                      BadRecord{"update constr_moved set car_id = (select car_id from constr_moved where constr_id = 1) "
                                "where constr_id = 3",
                                "which the record of another ad names too"},
                      // the same in a table whose car_id has no type: ad 3's id kept as an integer, ad 1's as a text
                      BadRecord{"update constr_moved set car_id = (select car_id from constr_moved where constr_id = 1) "
                                "where constr_id = 3;"
                                "update constr_moved set car_id = cast(car_id as text) where constr_id = 1",
                                "which the record of another ad names too", ""},
                      // ad 3's record names an id no car ad holds: just above the car ads (no new
                      // copy may take it), and at the top of SQLite's integer range
                      BadRecord{"update constr_moved set car_id = (select max(id) + 1 from autobase) where constr_id = 3",
                                "names the car ad № 4, which is not in the database"},
                      BadRecord{"update constr_moved set car_id = 9223372036854775806 where constr_id = 3",
                                "names the car ad № 9223372036854775806, which is not in the database"},
                      BadRecord{"update constr_moved set car_id = 9223372036854775807 where constr_id = 3",
                                "names the car ad № 9223372036854775807, which is not in the database"}));

// A record table made elsewhere before the first move, with car_id declared
// of this type; rewrite, when set, what another program then did to its
// ids; kept, how the table keeps them.
struct RecordTable {
    const char* carType;
    const char* rewrite;
    const char* kept;
};

void PrintTo(const RecordTable& table, std::ostream* os)
{
    *os << "car_id " << table.carType << (table.rewrite ? ", rewritten" : "");
}

class RecordTableTest : public MoveTest, public ::testing::WithParamInterface<RecordTable> {};

TEST_P(RecordTableTest, TheMoveReadsTheIdsItRecordsAsTheyAreKept)
{
    // Before, a table whose car_id keeps texts or reals held each record of
    // the move as one that cannot be read: the edits of listed ads never
    // reached their car copies.
    dm.DB1.exec(QString("create table constr_moved (constr_id integer primary key, car_id %1 not null, "
                        "base text not null)")
                    .arg(GetParam().carType));
    ASSERT_TRUE(MoveConstructorsToCars(store));
    ASSERT_EQ(db2.rows("select id, hash from autobase order by id"),
              std::vector<QStringList>({{"1", "HASH1"}, {"2", "HASH2"}, {"3", "HASH3"}}));
    // The record of an ad no longer in the file names the id above the copies.
    dm.DB1.exec("insert into constr_moved values (70, 4, '{}')");
    if (GetParam().rewrite)
        dm.DB1.exec(GetParam().rewrite);
    ASSERT_EQ(db2.rows("select distinct typeof(car_id) from constr_moved"),
              std::vector<QStringList>({{GetParam().kept}}));

    // Listed ad 3 edited, and a new ad: the edit reaches ad 3's copy, and the
    // new ad's copy passes over the id the record names.
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"note", "carried"}}, false));
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash, saled) "
                "values (6, 'Body 6', 'add', '0', ?, 'HASH6', 0)",
                {kDisk + "100a1_EN"});
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const QString closing = messages.texts().back();
    EXPECT_EQ(Row("autobase", 3, "note"), QStringList({"carried"}));
    EXPECT_EQ(Constructors()[2], QStringList({"3", "del", "0"}));
    EXPECT_TRUE(LinesNaming(closing, 3).isEmpty()) << closing.toStdString();
    EXPECT_EQ(db2.rows("select id from autobase where hash = 'HASH6'"), std::vector<QStringList>({{"5"}}));
}

INSTANTIATE_TEST_SUITE_P(MoveTest, RecordTableTest,
                         ::testing::Values(RecordTable{"integer", nullptr, "integer"},
                                           RecordTable{"text", nullptr, "text"},
                                           RecordTable{"real", nullptr, "real"},
                                           RecordTable{"", "update constr_moved set car_id = cast(car_id as text)",
                                                       "text"}));

// A record table that another program gave a constraint the move's records
// fail: nothing is moved, and the message names the table and the
// constraint, and says what the user can do.
TEST_F(MoveTest, ARecordTableConstraintTheRecordsFailIsNamed)
{
    struct Case {
        const char* columns;   // after constr_id, car_id and base
        const char* named;
    };
    const Case cases[] = {
        {", constraint one_car check (car_id < 2)", "its CHECK constraint \"one_car\" fails"},
        {", check (car_id < 2)", "its CHECK constraint \"car_id < 2\" fails"},
        {", seller text not null", "its NOT NULL constraint on seller fails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        dm.DB1.exec("drop table if exists constr_moved");
        dm.DB1.exec(QString("create table constr_moved (constr_id integer primary key, car_id integer not null, "
                            "base text not null%1)")
                        .arg(c.columns));
        const auto cars = db2.rows("select * from autobase order by id");
        const auto constr = Constructors();
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        EXPECT_EQ(db2.rows("select * from autobase order by id"), cars);
        EXPECT_EQ(Constructors(), constr);
        EXPECT_EQ(db2.count("select constr_id from constr_moved"), 0);
        ASSERT_FALSE(messages.messages().empty());
        EXPECT_EQ(messages.messages().back().type, MsgDlgType::Error);
        const QString text = messages.texts().back();
        EXPECT_TRUE(text.startsWith("The data of the section \"Constructors\" is not moved\n\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("The table constr_moved") && text.contains("refuses the move's records: "
                                                                             + QString(c.named)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(kRecordTableAsMade)) << text.toStdString();
    }
}

// A constraint without a name is quoted as its expression, which may run
// to kilobytes, on one line or over many: quoted bounded, its beginning and
// its end, and what the user can do follows it.
TEST_F(MoveTest, ALongConstraintIsQuotedBoundedBeforeTheRemedy)
{
    QStringList terms;
    for (int i = 0; i < 400; ++i)
        terms << QString("car_id <> %1").arg(1000000 + i);
    for (const char* between : {" and ", " and\n"}) {
        const QString expression = "car_id < 2 and (" + terms.join(between) + ")";
        SCOPED_TRACE(expression.left(40).toStdString());
        ASSERT_GT(expression.size(), 8000);
        dm.DB1.exec("drop table if exists constr_moved");
        dm.DB1.exec("create table constr_moved (constr_id integer primary key, car_id integer not null, "
                    "base text not null, check (" + expression + "))");
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        EXPECT_EQ(db2.count("select id from autobase"), 0);
        ASSERT_FALSE(messages.messages().empty());
        const QString text = messages.texts().back();
        const QString quote = "its CHECK constraint \"" + expression.left(160) + "…" + expression.right(80) + "\" fails";
        EXPECT_EQ(text, "The data of the section \"Constructors\" is not moved\n\nThe table constr_moved, where the "
                        "program records the ads it has moved, refuses the move's records: " + quote + ". That table "
                        "is not as this program makes it (" + kRecordTableAsMade + "): give it that structure again "
                        "with a database tool, keeping its rows, and move the data again.")
            << text.size() << " characters: " << text.left(300).toStdString();
    }
}

TEST_F(MoveTest, NoRecordIsWrittenThatItsTableKeepsAsAnotherId)
{
    // A record table whose car_id keeps reals, and a car ad of the user's at
    // 2^60, where a real holds only every 256th integer: a record of a copy
    // at 2^60 + 1 would name that car ad, and a later move would write the
    // constructor ad's edits onto it. The move writes nothing, for new
    // copies as for a copy an earlier version made.
    constexpr qint64 kHigh = qint64(1) << 60;
    dm.DB1.exec("create table constr_moved (constr_id integer primary key, car_id real not null, base text not null)");
    dm.DB1.exec("insert into autobase (id, note, local_param, local_value, id_user, hash) "
                "values (?, 'mine', 'add', '0', ?, 'MINE')",
                {kHigh, kDisk + "100a1_EN"});
    const auto tables = [this] {
        return std::vector<std::vector<QStringList>>({db2.rows("select * from autobase order by id"),
                                                      db2.rows("select * from constrbase order by id"),
                                                      db2.rows("select * from constr_moved order by constr_id")});
    };
    const auto expectRefused = [&] {
        const auto before = tables();
        messages.clear();
        EXPECT_FALSE(MoveConstructorsToCars(store));
        EXPECT_EQ(tables(), before);
        ASSERT_FALSE(messages.messages().empty());
        EXPECT_EQ(messages.messages().back().type, MsgDlgType::Error);
        // Why, and what the user can do.
        const QString text = messages.texts().back();
        EXPECT_TRUE(text.startsWith("The data of the section \"Constructors\" is not moved\n\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("The table constr_moved") && text.contains("cannot hold the ids of the new car ads")
                    && text.contains("car_id keeps them as real numbers"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(kRecordTableAsMade)) << text.toStdString();
    };
    {
        SCOPED_TRACE("new copies");
        expectRefused();
    }
    // Ad 3 alone to copy, and its copy as an earlier version made it, above that car ad.
    dm.DB1.exec("update constrbase set local_param = 'del' where id in (1, 2)");
    EarlierCopy(dm.DB1, 3, kHigh + 1);
    {
        SCOPED_TRACE("an earlier version's copy");
        expectRefused();
    }
}

TEST_F(MoveTest, ARecordNeverLeadsTheMoveToAnotherProgramIdsCarAd)
{
    // Ad 3's record names a car ad of another program ID's (a file carried
    // between users): the edit of ad 3 is written nowhere, and ad 3 is named.
    ASSERT_TRUE(MoveConstructorsToCars(store));
    dm.DB1.exec("insert into autobase (id, model, note, local_param, local_value, id_user, hash) "
                "values (70, 'Theirs', 'theirs', 'update', '2', 'someone', 'HASH70')");
    dm.DB1.exec("update constr_moved set car_id = 70 where constr_id = 3");
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"body", "Body 3 edited"}, {"note", "edited"}}, false));
    const auto carsBefore = db2.rows("select * from autobase order by id");
    const auto historyBefore = db2.rows("select * from autobase_res order by id");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));

    EXPECT_EQ(db2.rows("select * from autobase order by id"), carsBefore);
    EXPECT_EQ(db2.rows("select * from autobase_res order by id"), historyBefore);
    EXPECT_EQ(Constructors()[2], QStringList({"3", "update", "0"}));
    const QString closing = messages.texts().back();
    EXPECT_FALSE(closing.contains("successfully translated")) << closing.toStdString();
    const QStringList named = LinesNaming(closing, 3);
    ASSERT_EQ(named.size(), 1) << closing.toStdString();
    EXPECT_TRUE(named[0].contains("70") && named[0].contains("another program ID")) << closing.toStdString();
}

TEST_F(MoveTest, ADeletedCarCopyRestoredFromItsHistory)
{
    // What the History viewer's restore does to a deleted car copy: a copy
    // deleted before any change of its own has only its deletion in its
    // history, and restoring that version brings back a deletion; a copy
    // sold before its deletion comes back with its sale restored, and the
    // next move carries the edit of its constructor ad onto it.
    dm.DB1.exec("insert into constrbase (id, body, note, local_param, local_value, id_user, hash, saled) "
                "values (6, 'Body 6', 'old', 'add', '1', ?, 'HASH6', 0)",
                {kDisk + "100a1_EN"});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    const qint64 car3 = db2.scalar("select id from autobase where hash = 'HASH3'").toLongLong();
    const qint64 car6 = db2.scalar("select id from autobase where hash = 'HASH6'").toLongLong();
    ASSERT_TRUE(store.DeleteAd(Auto, car3));
    ASSERT_TRUE(store.MarkAdSold(Auto, car6));
    ASSERT_TRUE(store.DeleteAd(Auto, car6));
    ASSERT_EQ(History("autobase_res", car3, "pr"), std::vector<QStringList>({{"delete"}}));

    ASSERT_TRUE(store.RestoreAdVersion(Auto, History("autobase_res", car3, "id")[0][0].toLongLong()));
    ASSERT_TRUE(store.RestoreAdVersion(Auto, History("autobase_res", car6, "id")[0][0].toLongLong()));
    EXPECT_EQ(Row("autobase", car3, "local_param"), QStringList({"del"}));
    EXPECT_EQ(Row("autobase", car6, "local_param, saled"), QStringList({"update_p", "1"}));

    for (int id : {3, 6})
        ASSERT_TRUE(store.UpdateAd(Constr, id, {{"note", QString("N%1").arg(id)}}, false));
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(Row("autobase", car3, "ifnull(note, ''), local_param"), QStringList({"", "del"}));
    EXPECT_EQ(Row("autobase", car6, "note, saled"), QStringList({"N6", "1"}));
    EXPECT_TRUE(LinesNaming(messages.texts().back(), 3).join("").contains("its car copy was deleted"))
        << messages.texts().back().toStdString();
}

TEST_F(MoveTest, NewCarAdsTakeIdsThatNoCarAdHoldsAndNoRecordOrCarHistoryNames)
{
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    constexpr qint64 kBottom = std::numeric_limits<qint64>::min();
    struct Case {
        const char* name;
        std::vector<qint64> cars, named, history;   // history: the par_id of a version of the cars' history
        qint64 count;
        std::vector<qint64> ids;
    };
    const Case cases[] = {
        {"an ordinary file: above the largest", {1, 2, 3}, {2}, {1, 3}, 2, {4, 5}},
        {"past the ids records name above the cars", {1, 2, 3}, {4, 6}, {}, 3, {5, 7, 8}},
        {"past the ids the history names above the cars (rows removed by hand)", {1, 2, 3}, {}, {4, 6, 6}, 3,
         {5, 7, 8}},
        {"the top held: the lowest free beneath", {1, 3, kTop}, {2, 5}, {}, 3, {4, 6, 7}},
        {"the top held: beneath, past what the history names", {1, 3, kTop}, {5}, {2, 4}, 3, {6, 7, 8}},
        {"the top named: what is left above, then beneath", {2, kTop - 2}, {kTop}, {}, 3, {kTop - 1, 1, 3}},
        {"the top named by the history", {2, kTop - 2}, {}, {kTop - 1}, 2, {kTop, 1}},
        // 0 is what a record keeps for a copy that cannot be told; an id below 1 no ad can be edited at.
        {"car ads only below 1: from 1", {-1}, {}, {}, 2, {1, 2}},
        {"car ads only below 1, a record's mark among the history", {-3, -2}, {}, {0}, 2, {1, 2}},
        {"car ads only at the bottom of the range: from 1", {kBottom}, {}, {}, 2, {1, 2}},
        {"nothing free", {}, {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.DB1.exec("delete from autobase");
        dm.DB1.exec("delete from autobase_res");
        dm.DB1.exec("create table if not exists constr_moved (constr_id integer primary key, car_id integer not null, "
                    "base text not null)");
        dm.DB1.exec("delete from constr_moved");
        for (qint64 id : c.cars)
            dm.DB1.exec("insert into autobase (id) values (?)", {id});
        for (size_t i = 0; i < c.named.size(); ++i)
            dm.DB1.exec("insert into constr_moved values (?, ?, '{}')", {qint64(100 + i), c.named[i]});
        for (qint64 id : c.history)
            dm.DB1.exec("insert into autobase_res (par_id, pr) values (?, 'edit')", {id});
        std::vector<qint64> ids;
        for (const CarIdRun& run : NewCarIds(dm.DB1, c.count))
            for (qint64 i = 0; i < run.count; ++i)
                ids.push_back(run.first + i);
        EXPECT_EQ(ids, c.ids);
    }

    // A history made elsewhere whose par_id compares as text ('10' < '9'): read as the History viewer reads it.
    dm.DB1.exec("delete from autobase");
    dm.DB1.exec("drop table autobase_res");
    dm.DB1.exec("create table autobase_res (id integer primary key, par_id varchar(20), pr varchar(32))");
    dm.DB1.exec("insert into autobase_res (par_id, pr) values ('10', 'edit')");
    dm.DB1.exec("with recursive c(x) as (select 1 union all select x + 1 from c where x < 9) "
                "insert into autobase (id) select x from c");
    const std::vector<CarIdRun> runs = NewCarIds(dm.DB1, 2);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 11);
    EXPECT_EQ(runs[0].count, 2);
}

TEST_F(MoveTest, ACarAdIsSavedBesideARecordTableMadeWithoutItsCarColumn)
{
    // A table of the record's name made by something else, without car_id. Before, the car editor refused every
    // new car ad ("Record is not added", no reason) until a move mended the table.
    dm.DB1.exec("create table constr_moved (constr_id integer primary key, base text)");
    dm.DB1.exec("insert into constr_moved values (70, '{}')");
    const qint64 mine = Add(Auto, {{"note", "my own car"}});
    EXPECT_EQ(mine, 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().join('\n').toStdString();

    // The move mends the table as before; the copies come after the editor's ad.
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select constr_id, car_id from constr_moved order by constr_id"),
              std::vector<QStringList>({{"1", "2"}, {"2", "3"}, {"3", "4"}, {"70", "<NULL>"}}));
    ASSERT_EQ(Add(Auto, {{"note", "another car"}}), 5) << messages.texts().join('\n').toStdString();
}

TEST_F(MoveTest, NoNewCarAdTakesTheIdARecordKeepsForACopyThatCannotBeTold)
{
    // Every car ad below id 1 (a file made elsewhere). Before, the car editor and the move gave out id 0, and the
    // record of a copy placed there read as "its copy cannot be told": its edits were never carried.
    dm.DB1.exec("insert into autobase (id, note) values (-1, 'below')");
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select constr_id, car_id from constr_moved order by constr_id"),
              std::vector<QStringList>({{"1", "1"}, {"2", "2"}, {"3", "3"}}));
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"note", "carried"}}, false));
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(Row("autobase", 3, "model, note"), QStringList({"Body 3", "carried"}));
    EXPECT_EQ(LinesNaming(messages.texts().back(), 3).size(), 0) << messages.texts().back().toStdString();

    // The car editor alike.
    dm.DB1.exec("delete from autobase where id > 0");
    dm.DB1.exec("delete from constr_moved");
    EXPECT_EQ(Add(Auto, {{"note", "my own car"}}), 1) << messages.texts().join('\n').toStdString();
}

TEST_F(MoveTest, ACarAdMadeInTheEditorTakesNoIdThatTheCarsHistoryNames)
{
    // A car ad with versions whose row was removed by hand (the program only marks an ad deleted). Before, the
    // next new car ad took its id, and the History viewer showed the removed ad's versions as the new ad's own.
    const qint64 removed = Add(Auto, {{"note", "removed by hand"}});
    ASSERT_TRUE(store.UpdateAd(Auto, removed, {{"note", "edited"}}, false));
    dm.DB1.exec("delete from autobase where id = ?", {removed});
    const qint64 mine = Add(Auto, {{"note", "my own car"}});
    EXPECT_EQ(mine, removed + 1);
    EXPECT_EQ(History("autobase_res", mine, "pr, note"), std::vector<QStringList>({{"add", "my own car"}}));

    // The move's copies pass over it too.
    dm.DB1.exec("delete from autobase where id = ?", {mine});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select car_id from constr_moved order by constr_id"),
              std::vector<QStringList>({{QString::number(mine + 1)}, {QString::number(mine + 2)},
                                        {QString::number(mine + 3)}}));
}

TEST_F(MoveTest, CopiesIntoManyRunsOfFreeIdsTakeTheIdsTheRuleGives)
{
    // Records of ads long gone name every other id above the cars: each copy takes a run of one id, in the order
    // of the constructor ads' ids, as the rule gives them and as the car editor would.
    const QString mine = kDisk + "100a1_EN";
    for (int id = 10; id < 40; ++id)
        dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash, saled, photo) "
                    "values (?, ?, 'add', '0', ?, ?, 0, ?)",
                    {id, QString("New %1").arg(id), mine, QString("NEW%1").arg(id), id == 39 ? "c4.jpg" : ""});
    dm.DB1.exec("create table constr_moved (constr_id integer primary key, car_id integer not null, base text not null)");
    dm.DB1.exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 40) "
                "insert into constr_moved select 1000 + i, 2 * i, '{}' from c");
    std::vector<qint64> expected;
    for (const CarIdRun& run : NewCarIds(dm.DB1, 33)) {
        ASSERT_EQ(run.count, 1);
        expected.push_back(run.first);
    }
    ASSERT_EQ(expected.front(), 1);
    ASSERT_EQ(expected.back(), 65);

    ASSERT_TRUE(MoveConstructorsToCars(store));
    std::vector<QStringList> records;
    std::vector<QStringList> cars;
    std::vector<int> constr{1, 2, 3};
    for (int id = 10; id < 40; ++id)
        constr.push_back(id);
    for (size_t i = 0; i < constr.size(); ++i) {
        records.push_back({QString::number(constr[i]), QString::number(expected[i])});
        cars.push_back({QString::number(expected[i]), constr[i] < 10 ? QString("Body %1").arg(constr[i])
                                                                     : QString("New %1").arg(constr[i])});
    }
    EXPECT_EQ(db2.rows("select constr_id, car_id from constr_moved where constr_id < 1000 order by constr_id"), records);
    EXPECT_EQ(db2.rows("select id, model from autobase order by id"), cars);
    EXPECT_EQ(Row("autobase", expected.back(), "photo"), QStringList({"c4.jpg"}));
    EXPECT_EQ(CarPhotos(), QStringList({"c1.jpg", "c2.jpeg", "c3.jpg", "c4.jpg"}));
}

TEST_F(MoveTest, ACarAdMadeInTheEditorNeverTakesTheIdOfARecordsCopy)
{
    // Ads 1-3 copied into cars 1-3; ad 3 stays listed (sent without confirmation). Car 3's row is gone (a file
    // mended by hand): ad 3's record names an id no car ad holds.
    ASSERT_TRUE(MoveConstructorsToCars(store));
    ASSERT_EQ(db2.rows("select constr_id, car_id from constr_moved order by constr_id"),
              std::vector<QStringList>({{"1", "1"}, {"2", "2"}, {"3", "3"}}));
    dm.DB1.exec("delete from autobase where id = 3");
    // A car ad made in the editor: before, it took id 3, and the next move wrote ad 3's edit onto it.
    QString hash;
    ASSERT_TRUE(store.AddAd(Auto, {{"note", "my own car"}}, &hash));
    const QString mine = db2.scalar("select id from autobase where note = 'my own car'");
    EXPECT_EQ(mine, "4");
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"note", "edited after the copy"}}, false));
    const auto cars = db2.rows("select * from autobase order by id");
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select * from autobase order by id"), cars);
    EXPECT_EQ(db2.count("select id from autobase_res where par_id = 4 and pr = 'edit'"), 0);
    const QString closing = messages.texts().back();
    ASSERT_EQ(LinesNaming(closing, 3).size(), 1) << closing.toStdString();
    EXPECT_TRUE(LinesNaming(closing, 3)[0].contains("names the car ad № 3, which is not in the database")) << closing.toStdString();

    // The move's own copies fill the ids beneath a record's id exactly; the editor's next car ad passes over it.
    dm.DB1.exec("update constr_moved set car_id = 8 where constr_id = 3");
    const QString mine_ = kDisk + "100a1_EN";
    for (int id = 10; id < 13; ++id)
        dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash, saled) "
                    "values (?, 'New', 'add', '0', ?, ?, 0)",
                    {id, mine_, QString("NEW%1").arg(id)});
    ASSERT_TRUE(MoveConstructorsToCars(store));
    EXPECT_EQ(db2.rows("select constr_id, car_id from constr_moved where constr_id >= 10 order by constr_id"),
              std::vector<QStringList>({{"10", "5"}, {"11", "6"}, {"12", "7"}}));
    ASSERT_TRUE(store.AddAd(Auto, {{"note", "another car"}}, &hash));
    EXPECT_EQ(db2.scalar("select id from autobase where note = 'another car'"), "9");
}

TEST_F(MoveTest, ACarAdAtTheTopOfTheRangeStopsNoMove)
{
    // Ads 1-3 moved; then a car ad at the top of SQLite's integer range (a file made elsewhere), an edit of
    // listed ad 3 and a new constructor ad. Before, every move failed ("No ids are left").
    ASSERT_TRUE(MoveConstructorsToCars(store));
    dm.DB1.exec("insert into autobase (id, note) values (9223372036854775807, 'at the top')");
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"note", "carried"}}, false));
    dm.DB1.exec("delete from autobase where id = 2");   // a gap beneath
    dm.DB1.exec("delete from constr_moved where constr_id = 2");
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash, saled) "
                "values (10, 'New', 'add', '0', ?, 'NEW10', 0)",
                {kDisk + "100a1_EN"});
    messages.clear();
    ASSERT_TRUE(MoveConstructorsToCars(store)) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts().filter("is not moved").isEmpty()) << messages.texts().join('\n').toStdString();
    // The edit reached ad 3's copy; the new ad took the free id beneath (ad 2's copy's row is gone, and no record
    // names it now).
    EXPECT_EQ(Row("autobase", 3, "note"), QStringList({"carried"}));
    EXPECT_EQ(db2.rows("select car_id from constr_moved where constr_id = 10"), std::vector<QStringList>({{"2"}}));
    EXPECT_EQ(Row("autobase", 2, "model"), QStringList({"New"}));

    // With no id left at all, the new ad is named and stays listed; the others move.
    dm.DB1.exec("insert into constrbase (id, body, local_param, local_value, id_user, hash, saled) "
                "values (11, 'Newer', 'add', '0', ?, 'NEW11', 0)",
                {kDisk + "100a1_EN"});
    // Ad 3 sent once more without confirmation, and edited: listed again.
    dm.DB1.exec("update constrbase set local_param = 'update', local_value = '1' where id = 3");
    ASSERT_TRUE(store.UpdateAd(Constr, 3, {{"note", "carried again"}}, false));
    dm.DB1.exec("with recursive c(x) as (select 4 union all select x + 1 from c where x < 9) "
                "insert or ignore into autobase (id, note) select x, 'filler' from c");
    // (The range made to end at 9, where every id is held: its top cannot be reached by a test.)
    {
        const qint64 top = SetCarIdTop(9);
        const auto restore = qScopeGuard([top] { SetCarIdTop(top); });   // whatever the move does, the next test
        messages.clear();
        ASSERT_TRUE(MoveConstructorsToCars(store));
    }
    EXPECT_EQ(Row("autobase", 3, "note"), QStringList({"carried again"}));
    EXPECT_EQ(db2.count("select * from constr_moved where constr_id = 11"), 0);
    EXPECT_EQ(Row("constrbase", 11, "local_param"), QStringList({"add"}));
    ASSERT_EQ(LinesNaming(messages.texts().back(), 11).size(), 1) << messages.texts().back().toStdString();
    EXPECT_TRUE(LinesNaming(messages.texts().back(), 11)[0].contains("no id is left")) << messages.texts().back().toStdString();
}
