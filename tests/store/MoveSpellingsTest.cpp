// "Move data" over values a file spells in more than one way: UTF-8, an
// older file's windows-1251 bytes, character references, blanks around. A
// value whose reading did not change is no change, on either side and in
// the base recorded at the copy; a different reading is.

#include "tests/store/StoreFixture.h"

#include "platform/TextCodec.h"
#include "store/DataMaintenance.h"
#include "store/HistoryLog.h"

#include <QRegularExpression>

#include <optional>

using namespace kt;
using namespace kt::test;

namespace {

enum class Spelt { Utf8, Cp1251, Refs, Blanks };

// A value as a row holds it.
struct Stored {
    const char* text;
    Spelt spelt;

    QByteArray bytes() const
    {
        const QString t = QString::fromUtf8(text);
        switch (spelt) {
        case Spelt::Utf8:
            return t.toUtf8();
        case Spelt::Cp1251:
            return ToCp1251(t);
        case Spelt::Refs: {
            QByteArray out;
            for (const QChar c : t)
                out += "&#" + QByteArray::number(c.unicode()) + ';';
            return out;
        }
        case Spelt::Blanks:
            return " \t" + t.toUtf8() + "  ";
        }
        return {};
    }
};

// The lines of a closing message that name ad id.
QStringList LinesNaming(const QString& message, int id)
{
    return message.split(QLatin1Char('\n')).filter(QRegularExpression(QString("^№ %1\\b").arg(id)));
}

class MoveSpellings : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        messages.setAnswer(mrYes);
    }

    // Writes the value's bytes into the column of the ad, as the file holds them.
    void Put(const char* table, const char* column, qint64 id, const Stored& value)
    {
        dm.DB1.exec(QString("update %1 set %2 = cast(? as text) where id = ?").arg(table, column),
                    {value.bytes(), id});
    }

    // The closing message of one move.
    QString Move()
    {
        messages.clear();
        EXPECT_TRUE(MoveConstructorsToCars(store));
        return messages.texts().isEmpty() ? QString() : messages.texts().back();
    }

    const QString owner = kDisk + "100a1_EN";
};

} // namespace

TEST_F(MoveSpellings, AValueReadAsBeforeIsNoChangeOnEitherSide)
{
    // Listed constructor ads (sent without confirmation), copied by a first
    // move with the value spelt as "copied" (so their records' bases hold
    // that spelling); then the constructor ad holds "constr" and its car
    // copy "car" (unset: as copied), and the next move.
    const Stored beige{"Бежевый", Spelt::Utf8};
    struct Case {
        const char* name;
        const char* constrColumn;
        const char* carColumn;
        Stored copied;
        Stored constr;
        std::optional<Stored> car;
        bool carried;      // the car copy takes the constructor ad's value, as an edit of it
        bool named;        // "changed in both sections (...)", the ad left listed
        const char* caption;
    };
    const Case cases[] = {
        {"windows-1251 saved again as UTF-8", "body", "model", {"Бежевый", Spelt::Cp1251}, beige, {}, false, false, ""},
        {"references saved again as UTF-8", "body", "model", {"Бежевый", Spelt::Refs}, beige, {}, false, false, ""},
        {"UTF-8 spelt with blanks around", "body", "model", beige, {"Бежевый", Spelt::Blanks}, {}, false, false, ""},
        {"UTF-8 spelt as windows-1251", "body", "model", beige, {"Бежевый", Spelt::Cp1251}, {}, false, false, ""},
        {"a condition's 1 as a reference", "use_", "use_", {"1", Spelt::Utf8}, {"1", Spelt::Refs}, {}, false, false,
         ""},
        {"an edit onto a copy saved again as UTF-8", "body", "model", {"Бежевый", Spelt::Cp1251},
         {"Серый", Spelt::Utf8}, beige, true, false, ""},
        {"an edit in windows-1251 onto a copy spelt with blanks", "body", "model", {"Бежевый", Spelt::Refs},
         {"Серый", Spelt::Cp1251}, Stored{"Бежевый", Spelt::Blanks}, true, false, ""},
        {"both changed", "body", "model", {"Бежевый", Spelt::Cp1251}, {"Серый", Spelt::Utf8},
         Stored{"Синий", Spelt::Utf8}, false, true, "Chassis type"},
        {"both changed, spelt apart", "body", "model", {"Бежевый", Spelt::Refs}, {"Серый", Spelt::Cp1251},
         Stored{"Синий", Spelt::Refs}, false, true, "Chassis type"},
        {"both changed to one text spelt apart", "body", "model", beige, {"Серый", Spelt::Refs},
         Stored{"Серый", Spelt::Cp1251}, false, false, ""},
    };
    const int first = 10;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int id = first + i;
        dm.DB1.exec("insert into constrbase (id, body, note, local_param, local_value, id_user, hash, saled) "
                    "values (?, 'Body', 'old', 'add', '1', ?, ?, 0)",
                    {id, owner, QString("SPELT%1").arg(id)});
        Put("constrbase", cases[i].constrColumn, id, cases[i].copied);
    }
    Move();
    auto carOf = [&](int id) {
        return db2.scalar(QString("select id from autobase where hash = 'SPELT%1'").arg(id)).toLongLong();
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const int id = first + i;
        ASSERT_GT(carOf(id), 0) << c.name;
        // The constructor ad as its editor's Save leaves it.
        Put("constrbase", c.constrColumn, id, c.constr);
        dm.DB1.exec("update constrbase set local_param = 'update', local_value = '0' where id = ?", {id});
        if (c.car)
            Put("autobase", c.carColumn, carOf(id), *c.car);
    }
    const QString closing = Move();

    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int id = first + i;
        const qint64 car = carOf(id);
        const QByteArray carHolds = (c.carried ? c.constr : c.car.value_or(c.copied)).bytes();
        EXPECT_EQ(db2.scalar(QString("select hex(%1) from autobase where id = %2").arg(c.carColumn).arg(car)),
                  QString::fromLatin1(carHolds.toHex().toUpper()));
        EXPECT_EQ(History("autobase_res", car, "pr"),
                  c.carried ? std::vector<QStringList>({{"edit"}}) : std::vector<QStringList>());
        EXPECT_EQ(Row("constrbase", id, "local_param"), QStringList({c.named ? "update" : "del"}));
        const QStringList lines = LinesNaming(closing, id);
        if (c.named) {
            ASSERT_EQ(lines.size(), 1) << closing.toStdString();
            EXPECT_TRUE(lines[0].contains(QString("changed in both sections (%1)").arg(c.caption)))
                << closing.toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << closing.toStdString();
        }
    }
}

TEST_F(MoveSpellings, CopiesOfAnEarlierVersionArePairedByWhatTheirValuesReadAs)
{
    // Ads 8 and 9 share one hash, their history from their addition on; an
    // earlier version copied them into car ads 80 and 81, which spell the
    // bodies otherwise (references, blanks and windows-1251), with no
    // record of the pairs. Ad 9's note is edited since.
    struct Pair {
        int ad;
        Stored body;
        qint64 car;
        Stored model;
    };
    const Pair pairs[] = {{8, {"Бежевый", Spelt::Utf8}, 80, {"Бежевый", Spelt::Refs}},
                          {9, {"Серый", Spelt::Cp1251}, 81, {"Серый", Spelt::Blanks}}};
    for (const Pair& p : pairs) {
        dm.DB1.exec("insert into constrbase (id, note, local_param, local_value, id_user, hash, saled) "
                    "values (?, 'old', 'add', '1', ?, 'PAIR', 0)",
                    {p.ad, owner});
        Put("constrbase", "body", p.ad, p.body);
        ASSERT_TRUE(LogAdChange(dm.DB1, Constr, HistAction::Add, p.ad));
        dm.DB1.exec("insert into autobase (id, note, local_param, local_value, id_user, hash) "
                    "values (?, 'old', 'add', '0', ?, 'PAIR')",
                    {p.car, owner});
        Put("autobase", "model", p.car, p.model);
    }
    ASSERT_TRUE(store.UpdateAd(Constr, 9, {{"note", "N9"}}, false));
    // Ad 7, alone with its hash, was copied into car 70 alike; car 70's
    // model was edited since (its history starts with that edit, so what
    // it was copied with is not known), and ad 7 was saved again with
    // nothing changed: its windows-1251 body spelt anew in UTF-8.
    dm.DB1.exec("insert into constrbase (id, note, local_param, local_value, id_user, hash, saled) "
                "values (7, 'old', 'add', '1', ?, 'ONE', 0)",
                {owner});
    Put("constrbase", "body", 7, {"Бежевый", Spelt::Cp1251});
    ASSERT_TRUE(LogAdChange(dm.DB1, Constr, HistAction::Add, 7));
    dm.DB1.exec("insert into autobase (id, note, local_param, local_value, id_user, hash) "
                "values (70, 'old', 'add', '0', ?, 'ONE')",
                {owner});
    Put("autobase", "model", 70, {"Бежевый", Spelt::Cp1251});
    ASSERT_TRUE(store.UpdateAd(Auto, 70, {{"model", "Синий"}}, false));
    ASSERT_TRUE(store.UpdateAd(Constr, 7, {{"body", "Бежевый"}}, false));
    const int cars = db2.count("select id from autobase");
    const QString closing = Move();

    // Each is paired with its own copy: ad 9's edit reached car 81 and
    // nothing else; none copied again.
    EXPECT_EQ(db2.count("select id from autobase"), cars);
    EXPECT_EQ(db2.rows("select id, hex(model), note from autobase where id in (80, 81) order by id"),
              std::vector<QStringList>({{"80", QString::fromLatin1(pairs[0].model.bytes().toHex().toUpper()), "old"},
                                        {"81", QString::fromLatin1(pairs[1].model.bytes().toHex().toUpper()), "N9"}}));
    EXPECT_EQ(db2.rows("select constr_id, car_id from constr_moved where constr_id in (8, 9) order by constr_id"),
              std::vector<QStringList>({{"8", "80"}, {"9", "81"}}));
    EXPECT_TRUE(LinesNaming(closing, 8).isEmpty()) << closing.toStdString();
    EXPECT_TRUE(LinesNaming(closing, 9).isEmpty()) << closing.toStdString();
    EXPECT_EQ(db2.rows("select id, local_param from constrbase where id in (8, 9) order by id"),
              std::vector<QStringList>({{"8", "add"}, {"9", "del"}}));
    // Ad 7 never changed what its body reads as: only the car changed it.
    // Moved, nothing named, car 70 as its edit left it.
    EXPECT_TRUE(LinesNaming(closing, 7).isEmpty()) << closing.toStdString();
    EXPECT_EQ(Row("constrbase", 7, "local_param"), QStringList({"del"}));
    EXPECT_EQ(Row("autobase", 70, "model"), QStringList({"Синий"}));
    EXPECT_EQ(History("autobase_res", 70, "pr"), std::vector<QStringList>({{"edit"}}));
}
