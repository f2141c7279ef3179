// The ad store on a real database: texts kept verbatim, one transaction per
// action, rights, the loaded rows kept in step, the display rules.

#include "tests/store/StoreFixture.h"

#include "core/text/StoredText.h"
#include "sections/ListColumns.h"
#include "store/FieldInfo.h"

#include <cstdio>

using namespace kt;
using namespace kt::test;

namespace {

// The values as they read (a text that reads like character references is
// stored as references of its characters).
QStringList Read(QStringList values)
{
    // Each value is passed through ReadStoredText, so a text stored as character references
    // compares equal to the characters typed. The list is taken by value, so the caller's list
    // stays as it was.
    for (QString& v : values)
        v = ReadStoredText(v);
    return values;
}

// Texts that must come back exactly as typed.
const QString kTexts[] = {
    QStringLiteral("contact"),                     // the name of another column
    QStringLiteral("say \"hi\" and \"\"twice\"\""),
    QStringLiteral("100% cotton_x"),
    QStringLiteral("Продаю, торг уместен"),
    QStringLiteral("&#1058;&#1086;"),
    QStringLiteral("it's ? and ?1 and :a"),
    QStringLiteral("a|b"),
};

} // namespace

// Each text of kTexts goes through an add, an edit, the history of both and a restore of the add
// version. The trace names the failing text, and the message sink must stay empty across all of
// them.
TEST_F(StoreTest, TextsSurviveAddEditHistoryAndRestoreAsTyped)
{
    for (const QString& text : kTexts) {
        SCOPED_TRACE(text.toStdString());
        // The add writes the text into two columns at once, so note and model must both read back
        // as typed. An id above zero is the add's success.
        const qint64 id = Add(Auto, {{"note", text}, {"model", text}});
        ASSERT_GT(id, 0);
        EXPECT_EQ(Read(Row("autobase", id, "note, model")), QStringList({text, text}));
        // History row 0 is the add version; the checks below read row 1 as the edit and row 2 as
        // the restore.
        EXPECT_EQ(Read(History("autobase_res", id, "note, model").at(0)), QStringList({text, text}));

        // With no id given, UpdateAd writes the ad of the list's current row, as
        // LoadedRowsFollowTheChanges shows. Note takes a plain text here while engine takes the
        // text under test, so each text is also tried in a column it did not hold before.
        ASSERT_TRUE(store.UpdateAd(Auto, {{"note", "plain"}, {"engine", text}}));
        EXPECT_EQ(Read(Row("autobase", id, "note, engine")), QStringList({"plain", text}));
        EXPECT_EQ(Read(History("autobase_res", id, "pr, note, engine").at(1)), QStringList({"edit", "plain", text}));

        // The add version's id is read through db2 by pr = 'add', so the restore target comes from
        // what the database holds.
        const QString addVersion =
            db2.scalar(QStringLiteral("select id from autobase_res where par_id = %1 and pr = 'add'").arg(id));
        ASSERT_TRUE(store.RestoreAdVersion(Auto, addVersion.toLongLong()));
        EXPECT_EQ(Read(Row("autobase", id, "note, model")), QStringList({text, text}));
        // The restore writes a third history row marked "update" that holds the restored values.
        EXPECT_EQ(Read(History("autobase_res", id, "pr, note, model").at(2)), QStringList({"update", text, text}));
    }
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().join("; ").toStdString();
}

TEST_F(StoreTest, EditorsTextFormIsReadAsTheValuesMeant)
{
    // Fields and quoted values joined by "|"; a float column takes a decimal comma.
    QString hash = "untouched";
    // In the editor form each value is quoted, with inner quotes doubled by DoubleQuotes, and
    // values are matched by position to "note|pricein|ayear". The value "  1500,5 " has spaces and
    // a decimal comma, and must become the real 1500.5.
    const QString quoted = "\"" + DoubleQuotes("say \"hi\"") + "\"|\"  1500,5 \"|\"2001\"";
    // This AddAd overload fills hash with the new ad's hash, which is the only handle used to find
    // its id.
    ASSERT_TRUE(store.AddAd(Auto, "note|pricein|ayear", quoted, hash));
    const qint64 id = db2.scalar("select id from autobase where hash = '" + hash + "'").toLongLong();
    // typeof(pricein) = 'real' shows that the comma value was stored as a number and not as the
    // text "1500,5".
    EXPECT_EQ(db2.rows(QStringLiteral("select note, typeof(pricein), pricein, ayear from autobase where id = %1").arg(id)),
              std::vector<QStringList>({{"say \"hi\"", "real", "1500.5", "2001"}}));
    // "contact" is also a column's name; it must arrive as a quoted value, and "7,25" must arrive
    // as 7.25.
    ASSERT_TRUE(store.UpdateAd(Auto, "note|pricein", "\"contact\"|\"7,25\"", 0));
    EXPECT_EQ(Row("autobase", id, "note, pricein"), QStringList({"contact", "7.25"}));
}

// A trigger makes every insert into autobase_res abort. Each write that logs history must then
// fail whole: no ad row changes, no history is added, the loaded rows stay the same and no
// transaction is left open.
TEST_F(StoreTest, AFailedHistoryRowLeavesNeitherChangeNorHistory)
{
    const qint64 id = Add(Auto, {{"note", "kept"}});
    ASSERT_GT(id, 0);
    const auto rowBefore = db2.rows("select * from autobase order by id");
    const auto historyBefore = db2.rows("select * from autobase_res order by id");
    // This copy of the Auto section's loaded rows is compared after every attempt.
    const auto loadedBefore = (*states)[Auto].rows;
    dm.DB1.exec("create trigger fail_history before insert on autobase_res begin select raise(abort, 'disk full'); end");

    QString hash = "untouched";
    std::vector<WriteAttempt> attempts = carAdWrites(&hash);
    // historyBefore.at(0).at(0) is the id column of the first history row, which is the ad's add
    // version.
    attempts.push_back({"restore", [&] { return store.RestoreAdVersion(Auto, historyBefore.at(0).at(0).toLongLong()); },
                        "Record is not updated"});
    for (const WriteAttempt& a : attempts) {
        SCOPED_TRACE(a.name);
        messages.clear();
        EXPECT_FALSE(a.run());
        // Exactly one message is expected, and it is the attempt's own text.
        EXPECT_EQ(messages.texts(), QStringList({a.message}));
        EXPECT_EQ(messages.messages().at(0).type, MsgDlgType::Error);
        EXPECT_EQ(db2.rows("select * from autobase order by id"), rowBefore);
        EXPECT_EQ(db2.rows("select * from autobase_res order by id"), historyBefore);
        EXPECT_EQ((*states)[Auto].rows, loadedBefore);
    }
    EXPECT_EQ(hash, "untouched");
    // After all the failures no transaction may remain open on the store's connection.
    EXPECT_FALSE(dm.DB1.inTransaction());

    // Without the fault the same store writes again.
    dm.DB1.exec("drop trigger fail_history");
    // With the trigger dropped, the same store writes again, so the failures left it usable.
    EXPECT_TRUE(store.UpdateAd(Auto, {{"note", "changed"}}));
    EXPECT_EQ(Row("autobase", id, "note"), QStringList({"changed"}));
}

// A write that the file cannot take, or that needs a table the file does
// not hold, is told with its cause after the action's words, as another
// program's lock is, the file named.
TEST_F(StoreTest, AWriteTheFileCannotTakeIsToldWithItsCause)
{
    ASSERT_GT(Add(Auto, {{"note", "kept"}}), 0);
    const QString path = folder.dbPath();
    const QString readOnly =
        QStringLiteral("The database file %1 is read-only: the file, or the folder that holds it, cannot be written.")
            .arg(path);
    // noTable builds the missing-table message. The path and the table name fill %1 and %2 in a
    // single arg call.
    const auto noTable = [&](const char* table) {
        return QStringLiteral("The database file %1 has no table %2.").arg(path, QLatin1String(table));
    };
    // There are four causes: two that take away the file's or folder's write permission, and two
    // that rename a table out of the way.
    enum class Make { ReadOnlyFile, ReadOnlyFolder, NoAdTable, NoHistoryTable };
    struct Cause {
        const char* name;
        Make make;
        QString note;
    };
    const Cause causes[] = {
        {"a read-only file", Make::ReadOnlyFile, readOnly},
        {"a folder that cannot be written", Make::ReadOnlyFolder, readOnly},
        {"no ad table", Make::NoAdTable, noTable("autobase")},
        {"no history table", Make::NoHistoryTable, noTable("autobase_res")},
    };
    QString hash = "untouched";
    const std::vector<WriteAttempt> attempts = carAdWrites(&hash);
    const auto loadedBefore = (*states)[Auto].rows;
    for (const Cause& c : causes) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Unwritable> unwritable;
        QString away;   // the table taken out of the way, and its name meanwhile
        switch (c.make) {
        case Make::ReadOnlyFile:
        case Make::ReadOnlyFolder:
            unwritable = std::make_unique<Unwritable>(c.make == Make::ReadOnlyFile ? path : folder.folder());
            // When the process can still write despite the permission change, the case cannot be
            // shown. It is reported on stderr and skipped, so the test does not fail.
            if (!unwritable->bites()) {
                std::fprintf(stderr, "not tried: %s (this process writes it anyway)\n", c.name);
                continue;
            }
            // The path is reopened so that the connection meets the read-only file as it would on
            // opening.
            dm.DB1.open(path);   // as the program opens it
            break;
        case Make::NoAdTable:
            away = QStringLiteral("autobase");
            break;
        case Make::NoHistoryTable:
            away = QStringLiteral("autobase_res");
            break;
        }
        // The table is renamed to <name>_away instead of being dropped, so its rows come back with
        // the rename after the attempts.
        if (!away.isEmpty())
            dm.DB1.exec(QStringLiteral("alter table %1 rename to %1_away").arg(away));
        for (const WriteAttempt& a : attempts) {
            SCOPED_TRACE(a.name);
            messages.clear();
            EXPECT_FALSE(a.run());
            // The expected text is the action's words, then a blank line, then the cause.
            EXPECT_EQ(messages.texts(), QStringList({QString::fromLatin1(a.message) + QStringLiteral("\n\n") + c.note}));
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages().at(0).type, MsgDlgType::Error);
            EXPECT_EQ((*states)[Auto].rows, loadedBefore);
        }
        if (!away.isEmpty())
            dm.DB1.exec(QStringLiteral("alter table %1_away rename to %1").arg(away));
        // Permission is given back before the file is reopened, so each cause starts from a
        // writable file.
        unwritable.reset();
        dm.DB1.open(path);
    }
    EXPECT_EQ(hash, "untouched");
}

// User 2 is logged in with only adv_view. Each write must then be refused with a message and leave
// hash, the row and the history counts untouched.
TEST_F(StoreTest, RightsAreCheckedForAddEditAndRestore)
{
    const qint64 id = Add(Auto, {{"note", "mine"}});
    const QString version = db2.scalar("select id from autobase_res");
    LogIn(2);
    GrantClerk({"adv_view"});
    messages.clear();

    QString hash = "untouched";
    EXPECT_FALSE(store.AddAd(Auto, {{"note", "x"}}, &hash));
    EXPECT_FALSE(store.UpdateAd(Auto, {{"note", "x"}}));
    EXPECT_FALSE(store.RestoreAdVersion(Auto, version.toLongLong()));
    // The restore is checked against the edit right, so it reports "Edit ads" just as UpdateAd
    // does.
    EXPECT_EQ(messages.texts(), QStringList({"You have no rights to for operation :\"Create ads\"",
                                             "You have no rights to for operation :\"Edit ads\"",
                                             "You have no rights to for operation :\"Edit ads\""}));
    EXPECT_EQ(hash, "untouched");
    EXPECT_EQ(db2.count("select id from autobase"), 1);
    EXPECT_EQ(db2.count("select id from autobase_res"), 1);
    EXPECT_EQ(Row("autobase", id, "note"), QStringList({"mine"}));

    GrantClerk({"adv_add", "adv_edit"});
    messages.clear();
    EXPECT_TRUE(store.UpdateAd(Auto, {{"note", "theirs"}}));
    // l_ktuser becomes 2, the number of the logged-in user who made the edit.
    EXPECT_EQ(Row("autobase", id, "note, l_ktuser"), QStringList({"theirs", "2"}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(StoreTest, LoadedRowsFollowTheChanges)
{
    const qint64 a = Add(Auto, {{"note", "a"}, {"pricein", "0"}});
    const qint64 b = Add(Auto, {{"note", "b"}, {"pricein", "2500"}});
    auto& rows = (*states)[Auto].rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][IdCols[Auto]], QString::number(a));
    EXPECT_EQ(rows[1][IdCols[Auto]], QString::number(b));
    EXPECT_EQ(rows[1].size(), ListColumns(Auto).size());
    EXPECT_EQ(rows[1][PriceCols[Auto]], "2500");
    // Only the first three log entries are checked, and they are the first add's.
    EXPECT_EQ(observer.log.mid(0, 3), QStringList({"before insert 0 0 0", "insert 0 0 0", "view 0"}));

    // Editing the first ad rewrites its row only.
    host.current[Auto] = 0;
    observer.log.clear();
    ASSERT_TRUE(store.UpdateAd(Auto, {{"pricein", "990"}}));
    EXPECT_EQ(rows[0][PriceCols[Auto]], "990");
    EXPECT_EQ(observer.log, QStringList({"change 0 0 0", "view 0"}));

    // Sold: the sold and upload-state cells.
    observer.log.clear();
    ASSERT_TRUE(store.MarkAdSold(Auto));
    // MarkAdSold asks for confirmation first, and host.confirms records the question with the ad's
    // id.
    EXPECT_EQ(host.confirms, QStringList({"seld " + QString::number(a)}));
    EXPECT_EQ(rows[0][SaledCols[Auto]], "1");
    EXPECT_EQ(rows[0][LocalValueCols[Auto]], "0");
    EXPECT_EQ(observer.log, QStringList({"change 0 0 0", "view 0"}));

    // A confirmation answered No does nothing.
    host.confirmAnswer = mrNo;
    // The answer No makes MarkAdUnsold return false, and the database keeps saled = 1.
    EXPECT_FALSE(store.MarkAdUnsold(Auto));
    EXPECT_EQ(Row("autobase", a, "saled"), QStringList({"1"}));

    // The row deleted behind the list reads as "|"; an empty list leaves the value alone.
    dm.DB1.exec("delete from autobase where id = ?", {a});
    QString value = "before";
    ASSERT_TRUE(store.GetCurrentRowField(Auto, "note", value));
    EXPECT_EQ(value, "|");
    host.current[Auto] = 1;
    ASSERT_TRUE(store.GetCurrentRowField(Auto, "note", value));
    EXPECT_EQ(value, "b");
    ASSERT_TRUE(store.GetCurrentRowField(Auto, "no_such_column", value));
    EXPECT_EQ(value, "|");

    ASSERT_TRUE(store.SetCurrentRowField(Auto, "note", "say \"b\""));
    EXPECT_EQ(Row("autobase", b, "note"), QStringList({"say \"b\""}));
    // A field name carrying SQL text is refused and nothing is written.
    EXPECT_FALSE(store.SetCurrentRowField(Auto, "note = 'x', model", "y"));

    observer.log.clear();
    ASSERT_TRUE(store.DeleteCurrentAd(Auto));
    EXPECT_EQ(observer.log, QStringList({"before remove 0 1", "remove 0 1", "view 0"}));
    host.current[Auto] = 0;
    // DeleteCurrentAd logged a removal at row 1, which was ad b. Taking out row 0 then empties the
    // list, and with no rows left the id-less calls fail while GetCurrentRowField leaves value as
    // it was.
    store.DeleteCurrentGridRow(Auto);
    EXPECT_TRUE(rows.empty());
    value = "before";
    EXPECT_FALSE(store.GetCurrentRowField(Auto, "note", value));
    EXPECT_EQ(value, "before");
    EXPECT_FALSE(store.UpdateAd(Auto, {{"note", "x"}}));
    EXPECT_FALSE(store.MarkAdSold(Auto));
    EXPECT_FALSE(store.SetCurrentRowField(Auto, "note", "x"));
}

// A command hands the store the ad it took when the user gave it: the
// write and the list row it updates are that ad's, whichever row is
// current by then, also when the list no longer holds the ad.
TEST_F(StoreTest, AnAdGivenByIdIsWrittenWhereverTheListHoldsIt)
{
    const qint64 a = Add(Auto, {{"note", "a"}, {"pricein", "100"}});
    const qint64 b = Add(Auto, {{"note", "b"}, {"pricein", "200"}});
    const qint64 c = Add(Auto, {{"note", "c"}, {"pricein", "300"}});
    auto& rows = (*states)[Auto].rows;
    // Because a stays current throughout, any write that wrongly landed on the current row would
    // break the rowA comparison below.
    host.current[Auto] = 0;   // ad a is current throughout
    const QStringList rowA = rows.row(0);

    observer.log.clear();
    ASSERT_TRUE(store.MarkAdSold(Auto, c));
    EXPECT_EQ(host.confirms, QStringList({"seld " + QString::number(c)}));
    EXPECT_EQ(Row("autobase", c, "saled"), QStringList({"1"}));
    EXPECT_EQ(rows[2][SaledCols[Auto]], "1");
    ASSERT_TRUE(store.UpdateAd(Auto, b, {{"pricein", "777"}}));
    // The database returns the real as "777.0", while the loaded cell keeps "777".
    EXPECT_EQ(Row("autobase", b, "pricein"), QStringList({"777.0"}));
    EXPECT_EQ(rows[1][PriceCols[Auto]], "777");
    // Each write by id changes only the list row that holds that ad (row 2 for c, row 1 for b),
    // never current row 0.
    EXPECT_EQ(observer.log, QStringList({"change 0 2 2", "view 0", "change 0 1 1", "view 0"}));

    // The list no longer holds c (a reload left it out): c is written, no row changes.
    rows.erase(2);
    observer.log.clear();
    ASSERT_TRUE(store.MarkAdUnsold(Auto, c));
    ASSERT_TRUE(store.UpdateAd(Auto, c, {{"note", "c2"}}));
    ASSERT_TRUE(store.DeleteAd(Auto, c));
    // DeleteAd keeps the row in the table and marks it with local_param 'del'.
    EXPECT_EQ(Row("autobase", c, "saled, note, local_param"), QStringList({"0", "c2", "del"}));
    EXPECT_EQ(observer.log, QStringList({"view 0", "view 0", "view 0"}));

    // Deleting b takes its row out of the list; a stays as it was.
    ASSERT_TRUE(store.DeleteAd(Auto, b));
    EXPECT_EQ(Row("autobase", b, "local_param"), QStringList({"del"}));
    // Deleting b removes its list row, so only a's row remains and it is unchanged.
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.row(0), rowA);
    EXPECT_EQ(Row("autobase", a, "note, pricein, saled, local_param"), QStringList({"a", "100.0", "0", "add"}));

    // An ad that is no longer in the table is not written.
    dm.DB1.exec("delete from autobase where id = ?", {b});
    messages.clear();
    EXPECT_FALSE(store.UpdateAd(Auto, b, {{"note", "x"}}));
    // Once the row is gone from the table, a write by id fails with this message and does not
    // insert the row again.
    EXPECT_EQ(messages.texts(), QStringList({"Record is not updated"}));
    EXPECT_EQ(db2.count("select id from autobase where id = " + QString::number(b)), 0);
}

TEST_F(StoreTest, TyreTableRowsShowOnlyInTheirOwnSection)
{
    // A Wheel ad whose id_s_typetyre is 2 appears in the Wheel list, and its history goes to
    // basetyre_res.
    const qint64 wheel = Add(Wheel, {{"id_s_typetyre", "2"}, {"wh_marka", "Rim"}});
    ASSERT_GT(wheel, 0);
    EXPECT_EQ((*states)[Wheel].rows.size(), 1u);
    EXPECT_EQ(History("basetyre_res", wheel, "pr, wh_marka").at(0), QStringList({"add", "Rim"}));
    // Saved, but not a Tyre ad: the Tyre list does not show it.
    EXPECT_GT(Add(Tyre, {{"id_s_typetyre", "2"}}), 0);
    EXPECT_TRUE((*states)[Tyre].rows.empty());
    EXPECT_TRUE((*states)[TyreWheel].rows.empty());
}

TEST_F(StoreTest, SectionsWithoutHistoryStillSave)
{
    // PowerParts ads are added and edited while basepowerparts_res receives no rows.
    const qint64 id = Add(PowerParts, {{"name", "Gear"}});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(store.UpdateAd(PowerParts, {{"name", "Gearbox"}}));
    EXPECT_EQ(Row("basepowerparts", id, "name, local_param"), QStringList({"Gearbox", "add"}));
    EXPECT_EQ(db2.count("select id from basepowerparts_res"), 0);
}

TEST_F(StoreTest, OptionRowsAreWrittenWithTheAdOrNotAtAll)
{
    QString hash;
    // The callback gets the database and the new ad's hash, and ties the option row to the ad
    // through that hash.
    ASSERT_TRUE(store.AddAd(Sound, {{"model", "Amp"}}, &hash, [](Database& db, qint64, const QString& h) {
        InsertNameValues(db, "basesound_options", {"hash_basesound|" + h, "id_s_sound_options|4"});
    }));
    EXPECT_EQ(db2.rows("select hash_basesound, id_s_sound_options from basesound_options"),
              std::vector<QStringList>({{hash, "4"}}));

    // A failing option write (an unknown column) makes AddAd fail and takes back the ad too: both
    // counts stay at 1.
    EXPECT_FALSE(store.AddAd(Sound, {{"model", "Sub"}}, &hash, [](Database& db, qint64, const QString&) {
        InsertNameValues(db, "basesound_options", {"no_such_column|1"});
    }));
    EXPECT_EQ(db2.count("select id from basesound"), 1);
    EXPECT_EQ(db2.count("select id from basesound_options"), 1);

    // Each entry is a "name|value" pair, and the value's quotes are stored literally as "x" with
    // its quotes.
    EXPECT_TRUE(InsertNameValues(dm, "basesound_options", {"hash_basesound|\"x\"", "id_s_sound_options|5"}));
    EXPECT_FALSE(InsertNameValues(dm, "no_such_table", {"a|1"}));
    EXPECT_EQ(db2.scalar("select hash_basesound from basesound_options where id_s_sound_options = 5"), "\"x\"");
}
