// The change log and the version restore on a real database.

#include "tests/store/ImmediateMark.h"
#include "tests/store/StoreFixture.h"

#include "store/HistoryLog.h"
#include "store/RestoreStruct.h"

using namespace kt;
using namespace kt::test;

namespace {

// Reads the id of the ad's newest history row with the given action, so a test can restore exactly
// that version; res and pr are spliced into the SQL text, so they must be plain names without
// quotes.
QString VersionId(const SecondConnection& db2, const QString& res, qint64 adId, const QString& pr)
{
    return db2.scalar(QStringLiteral("select max(id) from %1 where par_id = %2 and pr = '%3'").arg(res).arg(adId).arg(pr));
}

} // namespace

TEST_F(StoreTest, RestoreInTheSoundSectionWritesTheVersionAndKeepsTheHash)
{
    QString hash;
    // Add fills hash with the ad's own hash, which keys the options row inserted next.
    const qint64 id = Add(Sound, {{"model", "Amp 1"}, {"pricein", "100"}}, &hash);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(InsertNameValues(dm, "basesound_options", {"hash_basesound|" + hash, "id_s_sound_options|3"}));
    ASSERT_TRUE(store.UpdateAd(Sound, {{"model", "Amp 2"}, {"pricein", "200"}}));

    // Restoring the "add" version brings back the first model and price.
    ASSERT_TRUE(store.RestoreAdVersion(Sound, VersionId(db2, "basesound_res", id, "add").toLongLong()));
    // The price comes back as "100.0".
    EXPECT_EQ(Row("basesound", id, "model, pricein, hash, local_param, local_value"),
              QStringList({"Amp 1", "100.0", hash, "add", "0"}));   // never sent: still new
    // The restore itself is logged as an "update" row that copies the restored values but leaves
    // hash blank.
    EXPECT_EQ(History("basesound_res", id, "pr, model, hash").back(), QStringList({"update", "Amp 1", ""}));

    // The restored version carries no hash; writing it back keeps the ad's own.
    ASSERT_TRUE(store.UpdateAd(Sound, {{"model", "Amp 3"}}));
    // This restores the "update" row the first restore wrote, the one whose hash is blank.
    ASSERT_TRUE(store.RestoreAdVersion(Sound, VersionId(db2, "basesound_res", id, "update").toLongLong()));
    EXPECT_EQ(Row("basesound", id, "model, hash"), QStringList({"Amp 1", hash}));
    // The options row still joins the ad, so the restore did not blank or replace its hash.
    EXPECT_EQ(db2.count("select o.id from basesound_options o join basesound b on b.hash = o.hash_basesound"), 1);
    // Each successful restore reloads the section once, so there are two loads for the two
    // restores.
    EXPECT_EQ(host.loads, QList<int>({Sound, Sound}));
}

TEST_F(StoreTest, RestoreOfASentAdAndOfADeletion)
{
    const qint64 id = Add(Spec, {{"note", "v1"}});
    // The upload mark gives the ad site number 901 and the sent state.
    ASSERT_TRUE(MarkAdSent(dm.DB1, Spec, id, "901"));
    ASSERT_TRUE(store.UpdateAd(Spec, {{"note", "v2"}}, false));
    ASSERT_TRUE(store.DeleteCurrentAd(Spec));
    // Deleting a sent ad leaves its row in place, marked del and not yet sent.
    EXPECT_EQ(Row("specbase", id, "local_param, local_value"), QStringList({"del", "0"}));

    // Another user's program ID in the version: the restored ad is the restorer's.
    dm.DB1.exec("update specbase_res set id_user = 'other' where par_id = ?", {id});
    ASSERT_TRUE(store.RestoreAdVersion(Spec, VersionId(db2, "specbase_res", id, "edit").toLongLong()));
    // Because the ad was sent, restoring the "edit" version marks it update_p, gives it the
    // restorer's id_user and keeps its site number.
    EXPECT_EQ(Row("specbase", id, "note, local_param, local_value, id_user, id_trv"),
              QStringList({"v2", "update_p", "0", kDisk + "100a1_EN", "901"}));

    // A deletion written back leaves the ad deleted, waiting to be sent.
    ASSERT_TRUE(store.RestoreAdVersion(Spec, VersionId(db2, "specbase_res", id, "delete").toLongLong()));
    EXPECT_EQ(Row("specbase", id, "local_param, local_value"), QStringList({"del", "0"}));
}

TEST_F(StoreTest, RestoreRulesFromTheActivationAreUsed)
{
    const qint64 id = Add(Moto, {{"mark", "Old"}});
    ASSERT_TRUE(store.UpdateAd(Moto, {{"mark", "New"}}));
    RestoreRuleLines restore = RestoreRulesLines();
    // A skipped column is left as the ad holds it, so the restore keeps "New".
    restore.Skipped << "MARK";   // names compare without regard to case
    store.setRestoreRules(restore, CopyRulesLines());
    ASSERT_TRUE(store.RestoreAdVersion(Moto, VersionId(db2, "motobase_res", id, "add").toLongLong()));
    EXPECT_EQ(Row("motobase", id, "mark"), QStringList({"New"}));
    // After the rules are released the default rules apply again and mark is restored to "Old".
    store.releaseRestoreRules();
    ASSERT_TRUE(store.RestoreAdVersion(Moto, VersionId(db2, "motobase_res", id, "add").toLongLong()));
    EXPECT_EQ(Row("motobase", id, "mark"), QStringList({"Old"}));
}

TEST_F(StoreTest, RestoreDoesNothingWithoutAVersion)
{
    // A version id with no history row behind it, in any section, returns false without a message
    // or a reload.
    EXPECT_FALSE(store.RestoreAdVersion(Auto, 12345));
    EXPECT_FALSE(store.RestoreAdVersion(PowerParts, 1));
    EXPECT_FALSE(store.RestoreAdVersion(MotoParts, 1));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(host.loads.isEmpty());
}

TEST_F(StoreTest, DeletingACarMovesItsStockRowsIntoHistory)
{
    const qint64 car = Add(Auto, {{"note", "car"}});
    const qint64 spec = Add(Spec, {{"note", "machine"}});
    // The car and the machine share an id, so deleting the machine must leave the car's stock rows
    // alone, as the next two checks show.
    ASSERT_EQ(car, spec);   // the same id in two tables: the stock rows belong to the car only
    dm.DB1.exec("insert into s_sa_beh_family (id, name) values (1, 'Body')");
    dm.DB1.exec("insert into s_sa_beh (id, name, id_s_sa_beh_family) values (1, 'Scratch', 1)");
    dm.DB1.exec("insert into stockauto_beh (id, id_baseauto, id_sa_beh, photo, note) values (10, ?, 1, 'b.jpg', 'left door')",
                {car});
    dm.DB1.exec("insert into stockauto_docs (id, id_baseauto, id_sa_docs, photo, note) values (20, ?, 7, '', 'papers')",
                {car});

    ASSERT_TRUE(store.DeleteCurrentAd(Spec));
    EXPECT_EQ(db2.count("select id from stockauto_beh"), 1);
    EXPECT_EQ(db2.count("select id from stockauto_beh_res"), 0);

    // Deleting the car moves its defect and document rows into their history tables as del_notice.
    ASSERT_TRUE(store.DeleteCurrentAd(Auto)) << store.lastError().toStdString();
    EXPECT_EQ(db2.count("select id from stockauto_beh"), 0);
    EXPECT_EQ(db2.count("select id from stockauto_docs"), 0);
    // The defect's name and family name are copied from the lookup tables at the moment of
    // deletion.
    EXPECT_EQ(db2.rows("select par_id, dateres, id_user, user_act, name, family_name, note, photo, id_baseauto "
                       "from stockauto_beh_res"),
              std::vector<QStringList>({{"10", now(), "1", "del_notice", "Scratch", "Body", "left door", "b.jpg",
                                         QString::number(car)}}));
    EXPECT_EQ(db2.rows("select par_id, user_act, name, note from stockauto_docs_res"),
              std::vector<QStringList>({{"20", "del_notice", "", "papers"}}));
    // The car had no stock rows, so none are written to history.
    EXPECT_EQ(db2.count("select id from stockauto_stock_res"), 0);
}

TEST(RestoreStruct, FirstLineWinsAndCaseIsIgnored)
{
    TRestoreStruct r;
    r.Renames = {"id|par_id", "ID|other"};
    r.Forced = {"hash|", "id_user|7", "ID_USER|8"};
    r.Skipped = {"pr"};
    // "id|par_id" comes before "ID|other", so the earlier line wins even though case differs.
    EXPECT_EQ(r.renameOf("Id"), QString("par_id"));
    EXPECT_EQ(r.forcedOf("Id_User"), QString("7"));
    // "hash|" forces an empty value, which is distinct from a name with no forced value at all.
    EXPECT_EQ(r.forcedOf("hash"), QString(""));
    EXPECT_FALSE(r.forcedOf("note"));
    EXPECT_TRUE(r.isSkipped("PR"));
    // Skipping matches whole names only, so "pr" does not skip "pr2".
    EXPECT_FALSE(r.isSkipped("pr2"));
    EXPECT_EQ(HistActionName(5), "update");
    // Action 6 has no name and yields an empty string.
    EXPECT_EQ(HistActionName(6), "");
}
