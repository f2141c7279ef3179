// The whole row-state table walked on a real database file: every
// operation from the states it distinguishes, checking the ad row and its
// history row as committed.

#include "tests/store/ImmediateMark.h"
#include "tests/store/StoreFixture.h"

#include "store/DataMaintenance.h"
#include "store/HistoryLog.h"

#include <QRegularExpression>

#include <set>

using namespace kt;
using namespace kt::test;

namespace {

constexpr const char* kSame = "=";   // the column keeps its value from before

// One row of the table: the operation, the values forced into local_param, local_value and saled
// before it runs, whether the edit counts as a photo change (read only for Edit), and the columns
// expected afterwards.
struct WalkCase {
    const char* name;
    AdOperation op;
    const char* lpBefore;
    const char* lvBefore;
    const char* saledBefore;
    bool photosChanged;
    // expected after the operation
    const char* saled;
    const char* lp;
    const char* lv;
    bool dateStamped;     // datein now, else unchanged
    bool editorStamped;   // l_ktuser the logged-in user, else unchanged
    const char* pr;       // the history row written, "" for none
};

// Each case starts from its own freshly added ad, so no case depends on another. The same
// operation can end differently by state: "delete sent" (add/2) ends as del/0, while "delete never
// sent" (add/0) ends as del/1. The two upload cases write no history row.
const WalkCase kWalk[] = {
    {"edit sent", AdOperation::Edit, "add", "2", "0", false, "0", "update", "0", true, true, "edit"},
    {"edit sent, photos", AdOperation::Edit, "update", "1", "0", true, "0", "update_photo", "0", true, true, "edit"},
    {"edit unsent, photos", AdOperation::Edit, "update", "0", "0", true, "0", "update_photo", "0", true, true, "edit"},
    {"edit unsent", AdOperation::Edit, "update_p", "0", "1", false, "1", "update_p", "0", true, true, "edit"},
    {"edit never sent, photos", AdOperation::Edit, "add", "0", "0", true, "0", "add", "0", true, true, "edit"},
    {"sold sent", AdOperation::Sold, "add", "2", "0", false, "1", "update", "0", true, false, "saled"},
    {"sold unsent", AdOperation::Sold, "add", "0", "0", false, "1", "add", "0", true, false, "saled"},
    {"unsold sent", AdOperation::Unsold, "update", "1", "1", false, "0", "update", "0", false, false, "unsaled"},
    {"unsold unsent", AdOperation::Unsold, "update_photo", "0", "1", false, "0", "update_photo", "0", false, false,
     "unsaled"},
    {"delete sent", AdOperation::Delete, "add", "2", "0", false, "0", "del", "0", true, false, "delete"},
    {"delete changed", AdOperation::Delete, "update", "0", "0", false, "0", "del", "0", true, false, "delete"},
    {"delete never sent", AdOperation::Delete, "add", "0", "0", false, "0", "del", "1", true, false, "delete"},
    {"upload numbered", AdOperation::UploadWithNumber, "update", "0", "0", false, "0", "update", "2", false, false, ""},
    {"upload unnumbered", AdOperation::UploadWithoutNumber, "add", "0", "0", false, "0", "add", "1", false, false, ""},
};

} // namespace

// Every FindRowStateRule lookup goes into covered. The test passes only if no lookup found nothing
// and the distinct rules reached number as many as kRowStateRules, so any rule without a case here
// makes the test fail.
TEST_F(StoreTest, RowStateTableWalk)
{
    std::set<const RowStateRule*> covered;
    // The order of these columns matters: positions 5, 6 and 7 (hash, id_user, id_trv) are read
    // back by index from the row taken before each operation.
    const QString cols = QStringLiteral("saled, local_param, local_value, datein, l_ktuser, hash, id_user, id_trv");

    // A new ad.
    QString hash;
    const qint64 first = Add(Auto, {{"note", "first"}}, &hash);
    ASSERT_GT(first, 0);
    // A new ad has no state before it, so the rule for New is looked up with empty local_param and
    // local_value.
    covered.insert(FindRowStateRule(AdOperation::New, "", ""));
    // A new ad starts unsold in state add/0. It is stamped with the clock's noon and logged-in
    // user 1. Its id_user is the disk ident followed by the user ident, and its id_trv is empty.
    EXPECT_EQ(Row("autobase", first, cols),
              QStringList({"0", "add", "0", now(), "1", hash, kDisk + "100a1_EN", ""}));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(hash).hasMatch()) << hash.toStdString();
    {
        // Adding the ad writes exactly one history row. That row copies the note and is written by
        // user 1.
        const auto h = History("autobase_res", first, "pr, dateres, id_user, hash, local_param, note");
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0], QStringList({"add", now(), "1", hash, "add", "first"}));
    }

    for (const WalkCase& c : kWalk) {
        SCOPED_TRACE(c.name);
        const qint64 id = Add(Auto, {{"note", c.name}});
        ASSERT_GT(id, 0);
        // The state before, and an old time and editor to tell stamping apart.
        dm.DB1.exec("update autobase set local_param = ?, local_value = ?, saled = ?, datein = '1,5', l_ktuser = 9 "
                    "where id = ?",
                    {c.lpBefore, c.lvBefore, c.saledBefore, id});
        const QStringList before = Row("autobase", id, cols);
        // The count already includes the history row written by Add. This lets the check below
        // tell whether the operation added one more row or none.
        const int historyBefore = static_cast<int>(History("autobase_res", id, "id").size());
        // The rule is looked up from the state that was just forced in. If the table has no rule
        // for that operation and state, nullptr is recorded and caught at the end.
        covered.insert(FindRowStateRule(c.op, c.lpBefore, c.lvBefore));

        bool ok = false;
        switch (c.op) {
        case AdOperation::Edit: ok = store.UpdateAd(Auto, {{"engine", "V8"}}, c.photosChanged); break;
        case AdOperation::Sold: ok = store.MarkAdSold(Auto); break;
        case AdOperation::Unsold: ok = store.MarkAdUnsold(Auto); break;
        case AdOperation::Delete: ok = store.DeleteCurrentAd(Auto); break;
        case AdOperation::UploadWithNumber: ok = MarkAdSent(dm.DB1, Auto, id, "777"); break;
        case AdOperation::UploadWithoutNumber: ok = MarkAdSent(dm.DB1, Auto, id, ""); break;
        // FAIL() returns from the test function, so an operation missing from this switch stops
        // the walk instead of being skipped.
        default: FAIL();
        }
        ASSERT_TRUE(ok);

        const QStringList after = Row("autobase", id, cols);
        // Only the columns the operation owns change. The date is either the clock's time or the
        // old '1,5', and the editor is either user 1 or the old 9. The hash and id_user stay as
        // they were. id_trv changes only when the upload carries a number, which makes it "777".
        const QStringList expected{c.saled,
                                   c.lp,
                                   c.lv,
                                   c.dateStamped ? now() : QStringLiteral("1,5"),
                                   c.editorStamped ? QStringLiteral("1") : QStringLiteral("9"),
                                   before[5],
                                   before[6],
                                   c.op == AdOperation::UploadWithNumber ? QStringLiteral("777") : before[7]};
        EXPECT_EQ(after, expected);

        // The history row reads pr, dateres and its own id_user first, followed by the same
        // columns as the ad row. That is why the ad row can be compared with its tail.
        const auto h = History("autobase_res", id, "pr, dateres, id_user, " + cols);
        if (QLatin1String(c.pr).isEmpty()) {
            EXPECT_EQ(static_cast<int>(h.size()), historyBefore);
        } else {
            // ASSERT rather than EXPECT, so h.back() below is only read when the new row exists.
            ASSERT_EQ(static_cast<int>(h.size()), historyBefore + 1);
            // The history row is the row as written, by the acting user, at the time of the change.
            QStringList copy = after;
            copy[6] = "1";   // id_user: the acting user's id, not the program ID
            // For "sold sent", for example, the expected row is {"saled", "45292,5", "1", "1",
            // "update", "0", "45292,5", "9", hash, "1", ""}. The date is stamped now, and the
            // editor stays 9.
            EXPECT_EQ(h.back(), QStringList({c.pr, now(), "1"}) + copy);
        }
    }

    // A restored version: the first ad, sent and changed since, gets its "add" version back.
    dm.DB1.exec("update autobase set local_param = 'update', local_value = '2', saled = 1, note = 'changed', "
                "datein = '1,5', l_ktuser = 9, id_user = 'someone else' where id = ?",
                {first});
    // The version to restore is the first ad's "add" history row, read through the second
    // connection.
    const QString version = db2.scalar(QStringLiteral("select id from autobase_res where par_id = %1 and pr = 'add'").arg(first));
    covered.insert(FindRowStateRule(AdOperation::Restore, "update", "2"));
    ASSERT_TRUE(store.RestoreAdVersion(Auto, version.toLongLong()));
    // After the restore, the note "first" comes back from the "add" version. The row goes to
    // update_p/0 and unsold, and is stamped with the current time and user 1. id_user is the
    // logged-in user's value again, not "someone else".
    EXPECT_EQ(Row("autobase", first, cols + ", note"),
              QStringList({"0", "update_p", "0", now(), "1", hash, kDisk + "100a1_EN", "", "first"}));
    {
        // The restore itself writes a second history row with pr "update", an empty hash and the
        // restored note.
        const auto h = History("autobase_res", first, "pr, id_user, hash, local_param, note");
        ASSERT_EQ(h.size(), 2u);
        EXPECT_EQ(h[1], QStringList({"update", "1", "", "update_p", "first"}));
    }
    // Over the whole test so far, the only section load asked of the host is one load of the car
    // list.
    EXPECT_EQ(host.loads, QList<int>({Auto}));

    // Constructors moved into cars: new car rows in state "add"/"0", the rest copied.
    QString constrHash;
    const qint64 constr = Add(Constr, {{"body", "Kit"}}, &constrHash);
    dm.DB1.exec("update constrbase set local_param = 'update', local_value = '2', saled = 1, id_trv = '55' where id = ?",
                {constr});
    covered.insert(FindRowStateRule(AdOperation::MoveConstructor, "update", "2"));
    // The move asks for confirmation; this answers it yes.
    messages.setAnswer(mrYes);
    ASSERT_TRUE(MoveConstructorsToCars(store));
    // The moved row is found by the constructor ad's hash. It starts in add/0 and is stamped now
    // by user 1. saled, hash and id_trv are copied, and body arrives as model.
    EXPECT_EQ(db2.rows("select saled, local_param, local_value, datein, l_ktuser, hash, id_user, id_trv, model "
                       "from autobase where hash = '" + constrHash + "'"),
              std::vector<QStringList>({{"1", "add", "0", now(), "1", constrHash, kDisk + "100a1_EN", "55", "Kit"}}));

    EXPECT_EQ(covered.count(nullptr), 0u);
    EXPECT_EQ(covered.size(), kRowStateRules.size());
}

TEST(RowState, DateinAndHash)
{
    EXPECT_EQ(DayCountText(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "0");
    // Days counted from 30 December 1899, with the fraction of the day after a comma: 2024-01-01
    // is day 45292, and 18:00 is 0.75 of a day, so the result is "45292,75".
    EXPECT_EQ(DayCountText(QDateTime(QDate(2024, 1, 1), QTime(18, 0))), "45292,75");
    EXPECT_EQ(DayCountText(QDateTime(QDate(2000, 1, 1), QTime(0, 0))), "36526");
    // Two calls give different hashes, each 32 uppercase hex digits.
    EXPECT_NE(NewAdHash(), NewAdHash());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(NewAdHash()).hasMatch());
}
