// "Move data" given twice in the real main window, on a copy of the demo
// database: the user's constructor ads are the demo's one (never sent) and
// one sent without confirmation, which stays listed in the constructors
// section and so keeps the button enabled. The second move copies nothing:
// the car list and the cars table stay as the first move left them. When
// the listed ad is opened and edited between the moves, the second move
// writes the edit onto its car copy; and ads carried over without a hash are
// copied once all the same. A car copy sold, edited or deleted by the user
// keeps what the user did: a later edit of its constructor ad carries only
// what that edit changed, and a deleted copy is never made again.

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "editors/frame/AdEditor.h"
#include "editors/forms/FrmAuto.h"
#include "editors/forms/FrmCarPair.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListLink.h"
#include "platform/TextCodec.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kt::test {
namespace {

constexpr int kCarsGroup = 0;
constexpr const char* kListedHash = "D0000000000000000000000000000999";

struct Step {
    bool enabled = false;
    int listedCars = 0;
    int listedConstructors = 0;
};

// The demo's constructor ad becomes the user's, and a second one, sent
// without confirmation, joins it; written through a connection of its own.
void GiveConstructorsToTheUser(const QString& dbPath)
{
    Database db;
    db.open(dbPath);
    db.exec(QStringLiteral("update constrbase set id_user = ?"), {GetProgramId()});
    QStringList columns = SecondConnection(dbPath).columns(QStringLiteral("constrbase"));
    columns.removeAll(QStringLiteral("id"));
    const QString list = columns.join(QLatin1Char(','));
    db.exec(QStringLiteral("insert into constrbase (%1) select %1 from constrbase order by id limit 1").arg(list));
    db.exec(QStringLiteral("update constrbase set local_value = '1', id_trv = '4711', hash = ? where id = ?"),
            {QString::fromLatin1(kListedHash), db.lastInsertRowId()});
}

// Runs the program on the folder's database: `prepare` once it is ready,
// then two clicks of "Move data" in the constructors section with
// `between` after the first; what the window showed around each move.
std::vector<Step> MoveTwice(MessageRecorder& messages,
                            const std::function<void()>& prepare, const std::function<void()>& between = {},
                            ModalRunner modal = {})
{
    std::vector<Step> steps;
    ProgramRun run;
    if (modal)
        run.modal = std::move(modal);
    run.waitForLists = true;
    run.onReady = [&] {
        prepare();
        for (int move = 0; move < 2; ++move) {
            if (move == 1 && between)
                between();
            ShowSection(kCarsGroup, Auto);
            ShowSection(kCarsGroup, Constr);
            Step step;
            step.enabled = FrmMain->TransferDataBtn->isEnabled();
            messages.setAnswer(mrYes);
            FrmMain->TransferDataBtn->click();
            messages.setAnswer(mrNo);
            FrmMain->Lists->WaitForLists();
            step.listedCars = static_cast<int>(FrmMain->States[Auto].rows.count());
            step.listedConstructors = static_cast<int>(FrmMain->States[Constr].rows.count());
            steps.push_back(step);
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.ready);
    return steps;
}

// Editors are shown and left to the test; the confirmations of Sold and
// Delete are answered Yes; every other window No.
int EditorsAndYes(QDialog& d)
{
    if (qobject_cast<TAdEditor*>(&d)) {
        d.show();
        return 0;
    }
    return qobject_cast<TFrmMes*>(&d) ? int(TFrmMes::Yes) : int(mrNo);
}

// Makes the ad the current row of the section's list with a click, as the user chooses it.
void ClickAd(int section, const QString& adId)
{
    ShowSection(kCarsGroup, section);
    QTableView* grid = FrmMain->SectionGrid(section);
    const SectionRows& rows = FrmMain->States[section].rows;
    for (int r = 0; r < rows.count(); ++r)
        if (rows.cell(r, IdCols[section]) == adId) {
            const QModelIndex index = grid->model()->index(r, 1);
            grid->scrollTo(index);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
            break;
        }
    ASSERT_EQ(AdStore::Program().currentAdId(section), adId.toLongLong());
}

// Types note over the note of the constructor ad's editor that a double-click opened, and saves it.
void SaveNoteInTheOpenEditor(const QString& note)
{
    TFrmEditConstr* editor = FrmEditConstr;
    ASSERT_TRUE(editor && editor->isVisible());
    auto* memo = editor->Control<QPlainTextEdit>(QStringLiteral("fNOTE"));
    ASSERT_TRUE(memo);
    editor->PageControl()->setCurrentWidget(editor->PageControl()->widget(1));
    memo->selectAll();
    QTest::keyClicks(memo, note);
    editor->SaveButton()->click();
    EXPECT_FALSE(editor->isVisible());
}

// Opens the one listed constructor ad in its editor with a double-click on its row.
void OpenTheListedAd()
{
    ShowSection(kCarsGroup, Constr);
    QTableView* grid = FrmMain->SectionGrid(Constr);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QPoint cell = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
}

// Opens the listed constructor ad with a double-click and saves a new note in its editor.
void EditTheListedAdsNote(const QString& note)
{
    OpenTheListedAd();
    SaveNoteInTheOpenEditor(note);
}

// Opens constructor ad adId with a double-click on its row and saves a new note in its editor.
void EditConstructorNote(const QString& adId, const QString& note)
{
    ClickAd(Constr, adId);
    QTableView* grid = FrmMain->SectionGrid(Constr);
    const QPoint cell = grid->visualRect(grid->model()->index(grid->currentIndex().row(), 1)).center();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    SaveNoteInTheOpenEditor(note);
}

// Opens the current car ad in its editor and saves a new chassis type.
void ChangeTheCurrentCarsChassis(const QString& chassis, const MessageRecorder& messages)
{
    FrmMain->EditNoticeBtn->click();
    TFrmEditAuto* editor = FrmEditAuto;
    ASSERT_TRUE(editor && editor->isVisible());
    // What a copy does not know, the editor asks for: its
    // displacement, whether it ran in Russia.
    QLineEdit* volume = editor->Edit(QStringLiteral("fVOLUME"));
    volume->selectAll();
    QTest::keyClicks(volume, QStringLiteral("1500"));
    editor->Box(QStringLiteral("cb_run_no"))->click();
    QLineEdit* model = editor->Edit(QStringLiteral("fMODEL"));
    model->selectAll();
    QTest::keyClicks(model, chassis);
    QTest::keyClick(model, Qt::Key_Return);
    ASSERT_FALSE(editor->isVisible()) << messages.texts().join('\n').toStdString();
}

// What a file of an earlier version can hold: two constructor ads of the
// user's that share one hash, sent without confirmation (so listed), and
// their car copies made by that version's move in the order of the ads,
// with no record of which is whose; each ad has its history row of its
// addition. Written through a connection of its own; the ids of the two
// ads and of their copies.
struct EarlierCopies {
    QString first, second, firstCar, secondCar;
};

EarlierCopies LeaveTwoAdsSharingAHash(const QString& dbPath)
{
    Database db;
    db.open(dbPath);
    QStringList columns = SecondConnection(dbPath).columns(QStringLiteral("constrbase"));
    columns.removeAll(QStringLiteral("id"));
    const QString list = columns.join(QLatin1Char(','));
    EarlierCopies ids;
    for (QString* id : {&ids.first, &ids.second}) {
        db.exec(QStringLiteral("insert into constrbase (%1) select %1 from constrbase order by id limit 1").arg(list));
        *id = QString::number(db.lastInsertRowId());
        db.exec(QStringLiteral("update constrbase set id_user = ?, local_param = 'add', local_value = '1', "
                               "hash = 'D0000000000000000000000000000888', body = ?, note = ? where id = ?"),
                {GetProgramId(), id == &ids.first ? QStringLiteral("first body") : QStringLiteral("second body"),
                 id == &ids.first ? QStringLiteral("first note") : QStringLiteral("second note"), *id});
        db.exec(QStringLiteral("insert into constrbase_res (par_id, pr, dateres, %1) "
                               "select id, 'add', datein, %1 from constrbase where id = ?")
                    .arg(list),
                {*id});
    }
    for (const auto& [constructor, car] : {std::pair{&ids.first, &ids.firstCar}, std::pair{&ids.second, &ids.secondCar}}) {
        db.exec(QStringLiteral(
                    "insert into autobase (datein, ayear, model, engine, photo, note, contact, l_s_town, l_s_firms, "
                    "l_s_marks, l_ktuser, transtype, l_firms, saled, maincontact, local_param, local_value, id_trv, "
                    "id_user, origcode, hash, pricein, priceout, run, status, volume, enginetype, helmtype, l_s_type, "
                    "amonth, l_autobase_driving_gear, l_autobase_color, id_s_typecurrency, run_by_russia, pts_record) "
                    "select datein, ayear, body, engine, photo, note, contact, l_s_town, l_s_firms, l_s_marks, "
                    "l_ktuser, transtype, l_firms, saled, maincontact, 'add', '0', id_trv, id_user, origcode, hash, "
                    "'0', '0', '0', '0', '0', '1', '1', '1', '0', '1', '1', '1', '2', '0' from constrbase where id = ?"),
                {*constructor});
        *car = QString::number(db.lastInsertRowId());
    }
    return ids;
}

QString ListedCarCopy(const QString& dbPath)
{
    return SecondConnection(dbPath).scalar(
        QStringLiteral("select id from autobase where hash = '%1'").arg(QString::fromLatin1(kListedHash)));
}

TEST(MoveDataRoad, TheCarCopysSaleAndOwnEditOutliveALaterEditOfItsConstructorAd)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const QString chassis = QStringLiteral("own chassis");
    const QString note = QStringLiteral("with a roof box");
    QString car;
    const std::vector<Step> steps = MoveTwice(
        messages, [&] { GiveConstructorsToTheUser(folder.dbPath()); },
        [&] {
            // The user sells the car copy and changes its chassis in its
            // editor, then edits the note of its constructor ad, which
            // stays listed.
            car = ListedCarCopy(folder.dbPath());
            ClickAd(Auto, car);
            FrmMain->SeldNoticeBtn->click();
            ChangeTheCurrentCarsChassis(chassis, messages);
            EditTheListedAdsNote(note);
        },
        &EditorsAndYes);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars);

    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select saled, model, note from autobase where id = %1").arg(car)),
              (std::vector<QStringList>{{"1", chassis, note}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr from autobase_res where par_id = %1 order by id").arg(car)),
              (std::vector<QStringList>{{"saled"}, {"edit"}, {"edit"}}));
    // Its edit reached the car ad, which kept its own changes: the
    // constructor ad is marked.
    EXPECT_EQ(steps[1].listedConstructors, 0);
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("changed in both sections")).isEmpty())
        << messages.texts().join('\n').toStdString();
}

TEST(MoveDataRoad, AConstructorAdSavedAgainInItsEditorKeepsItsOlderSpellingsAndItsEditIsCarried)
{
    // The listed ad of an older file holds its body in windows-1251 and its
    // engine as character references, and its car copy takes them so. The
    // user changes the car copy's chassis type, then edits the constructor
    // ad's note: each editor's Save writes only what the user changed, so
    // the body and the engine stay in the file as they were stored. The
    // note reaches the car copy, which keeps its chassis type, and no value
    // is said to be changed in both.
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const QString body = QStringLiteral("Универсал");
    const QString engine = QStringLiteral("Дизель");
    const QString chassis = QStringLiteral("own chassis");
    const QString note = QStringLiteral("with a roof box");
    QByteArray references;
    for (const QChar c : engine)
        references += "&#" + QByteArray::number(c.unicode()) + ';';
    QString car;
    const std::vector<Step> steps = MoveTwice(
        messages,
        [&] {
            GiveConstructorsToTheUser(folder.dbPath());
            Database db;
            db.open(folder.dbPath());
            db.exec(QStringLiteral("update constrbase set body = cast(? as text), engine = cast(? as text) where hash = ?"),
                    {ToCp1251(body), references, QString::fromLatin1(kListedHash)});
        },
        [&] {
            car = ListedCarCopy(folder.dbPath());
            ClickAd(Auto, car);
            ChangeTheCurrentCarsChassis(chassis, messages);
            EditTheListedAdsNote(note);
        },
        &EditorsAndYes);
    ASSERT_EQ(steps.size(), 2u);

    SecondConnection db(folder.dbPath());
    const QString engineHex = QString::fromLatin1(references.toHex().toUpper());
    EXPECT_EQ(db.rows(QStringLiteral("select model, hex(engine), note from autobase where id = %1").arg(car)),
              (std::vector<QStringList>{{chassis, engineHex, note}}));
    EXPECT_EQ(db.rows(QStringLiteral("select hex(body), hex(engine), local_param from constrbase where hash = '%1'")
                          .arg(QString::fromLatin1(kListedHash))),
              (std::vector<QStringList>{{QString::fromLatin1(ToCp1251(body).toHex().toUpper()), engineHex, "del"}}));
    EXPECT_EQ(steps[1].listedConstructors, 0);
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("changed in both sections")).isEmpty())
        << messages.texts().join('\n').toStdString();
}

TEST(MoveDataRoad, ADeletedCarCopyIsNotMadeAgain)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    QString car;
    const std::vector<Step> steps = MoveTwice(
        messages, [&] { GiveConstructorsToTheUser(folder.dbPath()); },
        [&] {
            // The user deletes the car copy (Delete, Yes), then edits its
            // constructor ad, which stays listed.
            car = ListedCarCopy(folder.dbPath());
            ClickAd(Auto, car);
            FrmMain->DeleteNoticeBtn->click();
            EditTheListedAdsNote(QStringLiteral("after all"));
        },
        &EditorsAndYes);
    ASSERT_EQ(steps.size(), 2u);

    SecondConnection db(folder.dbPath());
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars - 1);
    EXPECT_EQ(db.rows(QStringLiteral("select id, local_param from autobase where hash = '%1'")
                          .arg(QString::fromLatin1(kListedHash))),
              (std::vector<QStringList>{{car, "del"}}));
    // Its edit reached no car ad: it stays listed, and the move says why.
    EXPECT_EQ(steps[1].listedConstructors, 1);
    EXPECT_EQ(messages.texts().filter(QStringLiteral("its car copy was deleted")).size(), 1)
        << messages.texts().join('\n').toStdString();
}

TEST(MoveDataRoad, ASecondMoveCopiesNoConstructorAdAgain)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const int carsBefore = SecondConnection(folder.dbPath()).count(QStringLiteral("select id from autobase"));

    const std::vector<Step> steps = MoveTwice(messages, [&] { GiveConstructorsToTheUser(folder.dbPath()); });
    ASSERT_EQ(steps.size(), 2u);

    // Both moves were given (the ad sent without confirmation keeps the
    // button enabled); the first copied both ads, the second none.
    EXPECT_TRUE(steps[0].enabled);
    EXPECT_TRUE(steps[1].enabled);
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars);
    EXPECT_EQ(steps[0].listedConstructors, 1);
    EXPECT_EQ(steps[1].listedConstructors, 1);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select hash, id_trv, local_param, local_value from autobase where hash in "
                                     "('D0000000000000000000000000000071', 'D0000000000000000000000000000999') order by id")),
              (std::vector<QStringList>{{"D0000000000000000000000000000071", "", "add", "0"},
                                        {"D0000000000000000000000000000999", "4711", "add", "0"}}));
    EXPECT_EQ(db.count(QStringLiteral("select id from autobase")), carsBefore + 2);
    EXPECT_EQ(db.rows(QStringLiteral("select local_param, local_value from constrbase order by id")),
              (std::vector<QStringList>{{"del", "1"}, {"add", "1"}}));
    EXPECT_EQ(messages.texts().filter(QStringLiteral("successfully translated")).size(), 1)
        << messages.texts().join('\n').toStdString();
    // It names the engine type, drive gear and body type the copies hold,
    // as the car list names them.
    const std::vector<QStringList> given =
        db.rows(QStringLiteral("select e.name, g.name, t.name from autobase a "
                               "join s_name_engine e on e.id = a.enginetype "
                               "join s_driving_gear g on g.id = a.l_autobase_driving_gear "
                               "join s_typeauto t on t.id = a.l_s_type "
                               "where a.hash = 'D0000000000000000000000000000071'"));
    ASSERT_EQ(given.size(), 1u);
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("successfully translated")).value(0).endsWith(
        QStringLiteral("engine type: \"%1\", a drive kind: \"%2\", car type: \"%3\"")
            .arg(given[0][0], given[0][1], given[0][2])))
        << messages.texts().join('\n').toStdString();
}

TEST(MoveDataRoad, AnEditOfTheListedAdAfterTheFirstMoveReachesItsCarCopy)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const int carsBefore = SecondConnection(folder.dbPath()).count(QStringLiteral("select id from autobase"));
    const QString listedHash = QString::fromLatin1(kListedHash);
    const QString edited = QStringLiteral("wagon mk2");

    bool editorShown = false;
    std::vector<QStringList> otherCars;
    const std::vector<Step> steps = MoveTwice(
        messages, [&] { GiveConstructorsToTheUser(folder.dbPath()); },
        [&] {
            // The upload has sent the car copy meanwhile.
            {
                Database db;
                db.open(folder.dbPath());
                db.exec(QStringLiteral("update autobase set local_value = '2', id_trv = '5001' where hash = ?"),
                        {listedHash});
            }
            otherCars = SecondConnection(folder.dbPath())
                            .rows(QStringLiteral("select * from autobase where hash <> '%1' order by id").arg(listedHash));
            // The user opens the listed constructor ad with a double-click
            // and changes its body in the editor.
            OpenTheListedAd();
            TFrmEditConstr* editor = FrmEditConstr;
            ASSERT_TRUE(editor && editor->isVisible());
            editorShown = true;
            QLineEdit* body = editor->Edit(QStringLiteral("fMODEL"));
            ASSERT_TRUE(body);
            body->selectAll();
            QTest::keyClicks(body, edited);
            QTest::keyClick(body, Qt::Key_Return);
        },
        [](QDialog& d) {
            if (qobject_cast<TAdEditor*>(&d)) {
                d.show();
                return 0;
            }
            return int(mrNo);
        });
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("is not moved")).isEmpty()
                && messages.texts().filter(QStringLiteral("not updated")).isEmpty())
        << messages.texts().join('\n').toStdString();

    SecondConnection db(folder.dbPath());
    // No second copy: the car copy holds the edit, as an edit of it, and
    // waits to be sent again.
    EXPECT_EQ(db.count(QStringLiteral("select id from autobase")), carsBefore + 2);
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars);
    const QString car = db.scalar(QStringLiteral("select id from autobase where hash = '%1'").arg(listedHash));
    EXPECT_EQ(db.rows(QStringLiteral("select model, id_trv, local_param, local_value from autobase where id = %1").arg(car)),
              (std::vector<QStringList>{{edited, "5001", "update", "0"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr, model, local_param, local_value from autobase_res where par_id = %1").arg(car)),
              (std::vector<QStringList>{{"edit", edited, "update", "0"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select * from autobase where hash <> '%1' order by id").arg(listedHash)), otherCars);
    // The constructor ad, edited since it was sent, is marked deleted now
    // that a car ad holds it.
    EXPECT_EQ(db.rows(QStringLiteral("select body, local_param, local_value from constrbase order by id")),
              (std::vector<QStringList>{{"wagon", "del", "1"}, {edited, "del", "0"}}));
    EXPECT_EQ(steps[1].listedConstructors, 0);
}

TEST(MoveDataRoad, AdsWithoutAHashAreCopiedOnce)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const int carsBefore = SecondConnection(folder.dbPath()).count(QStringLiteral("select id from autobase"));

    const std::vector<Step> steps = MoveTwice(messages, [&] {
        GiveConstructorsToTheUser(folder.dbPath());
        // A file carried over: no ad has a hash.
        Database db;
        db.open(folder.dbPath());
        db.exec(QStringLiteral("update constrbase set hash = ''"));
        db.exec(QStringLiteral("update autobase set hash = ''"));
    });
    ASSERT_EQ(steps.size(), 2u);

    EXPECT_TRUE(steps[1].enabled);
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.count(QStringLiteral("select id from autobase")), carsBefore + 2);
    // Each copy carries its constructor ad's new hash.
    const auto constructors = db.rows(QStringLiteral("select hash, local_param, local_value from constrbase order by id"));
    ASSERT_EQ(constructors.size(), 2u);
    EXPECT_EQ(db.rows(QStringLiteral("select hash from autobase where hash <> '' order by id")),
              (std::vector<QStringList>{{constructors[0][0]}, {constructors[1][0]}}));
    EXPECT_EQ(constructors[0][0].size(), 32);
    EXPECT_NE(constructors[0][0], constructors[1][0]);
    EXPECT_EQ(constructors[0].mid(1), QStringList({"del", "1"}));
    EXPECT_EQ(constructors[1].mid(1), QStringList({"add", "1"}));
}

} // namespace
} // namespace kt::test

namespace kt::test {
namespace {

TEST(MoveDataRoad, PairsAnEarlierVersionLeftAreNotCrossedWhenTwoAdsShareAHash)
{
    // On a file an earlier version left (two constructor ads sharing one
    // hash, copied without a record), the user deletes the first ad's car
    // copy, then edits both ads' notes; two moves follow. The second ad's
    // edit reaches its own copy, the first ad's edit no car ad, and the
    // first ad stays listed, named as the one whose copy was deleted.
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    EarlierCopies ids;
    std::vector<QStringList> firstCarBefore;
    const std::vector<Step> steps = MoveTwice(
        messages,
        [&] {
            ids = LeaveTwoAdsSharingAHash(folder.dbPath());
            lists::LoadSection(*FrmMain, Auto);
            lists::LoadSection(*FrmMain, Constr);
            FrmMain->Lists->WaitForLists();
            ClickAd(Auto, ids.firstCar);
            FrmMain->DeleteNoticeBtn->click();
            firstCarBefore = SecondConnection(folder.dbPath())
                                 .rows(QStringLiteral("select * from autobase where id = %1").arg(ids.firstCar));
            EditConstructorNote(ids.first, QStringLiteral("first edited"));
            EditConstructorNote(ids.second, QStringLiteral("second edited"));
        },
        {}, &EditorsAndYes);
    ASSERT_EQ(steps.size(), 2u);

    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select model, note, local_param from autobase where id = %1").arg(ids.secondCar)),
              (std::vector<QStringList>{{"second body", "second edited", "add"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr, note from autobase_res where par_id = %1").arg(ids.secondCar)),
              (std::vector<QStringList>{{"edit", "second edited"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select * from autobase where id = %1").arg(ids.firstCar)), firstCarBefore);
    EXPECT_EQ(db.rows(QStringLiteral("select pr from autobase_res where par_id = %1").arg(ids.firstCar)),
              (std::vector<QStringList>{{"delete"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select id, local_param from constrbase where id in (%1, %2) order by id")
                          .arg(ids.first, ids.second)),
              (std::vector<QStringList>{{ids.first, "update"}, {ids.second, "del"}}));
    EXPECT_EQ(steps[0].listedConstructors, 1);
    // Each move's closing message names the first ad, for its deleted copy, and never the second.
    const QStringList closings = messages.texts().filter(QStringLiteral("stay listed"));
    ASSERT_EQ(closings.size(), 2) << messages.texts().join('\n').toStdString();
    for (const QString& closing : closings) {
        const QStringList lines = closing.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^№ %1\\b.*its car copy was deleted").arg(ids.first))).size(), 1)
            << closing.toStdString();
        EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^№ %1\\b").arg(ids.second))).isEmpty())
            << closing.toStdString();
    }
}

TEST(MoveDataRoad, ACarAdMadeInTheCarEditorBetweenTwoMovesTakesNoIdThatARecordNames)
{
    // After the first move, the listed ad's record names a car ad no row holds (a file mended by hand), just
    // above the car ads. The user makes a car ad in the car editor, then edits the listed ad's note. Before,
    // the new car ad took that id, and the second move wrote the constructor ad's edit onto it.
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    QString named;
    const std::vector<Step> steps = MoveTwice(
        messages, [&] { GiveConstructorsToTheUser(folder.dbPath()); },
        [&] {
            {
                Database db;
                db.open(folder.dbPath());
                named = QString::number(db.scalar(QStringLiteral("select max(id) from autobase")).toLongLong() + 1);
                db.exec(QStringLiteral("update constr_moved set car_id = ? where constr_id = "
                                       "(select id from constrbase where hash = ?)"),
                        {named.toLongLong(), QString::fromLatin1(kListedHash)});
            }
            ShowSection(kCarsGroup, Auto);
            FrmMain->AddNoticeBtn->click();
            TFrmNewAuto* add = FrmNewAuto;
            ASSERT_TRUE(add && add->isVisible());
            QTest::keyClicks(add->Edit(QStringLiteral("fORIGCODE")), QStringLiteral("MINE-1"));
            QTest::keyClick(add->Combo(QStringLiteral("fAYEAR")), '2');
            QTest::keyClicks(add->Edit(QStringLiteral("fVOLUME")), QStringLiteral("1800"));
            add->Box(QStringLiteral("cb_use_new"))->click();
            add->Box(QStringLiteral("cb_run_yes"))->click();
            add->Box(QStringLiteral("rb_present"))->click();
            QTest::keyClicks(add->Edit(QStringLiteral("fMAINCON")), QStringLiteral("+7 423"));
            QTest::keyClicks(add->Edit(QStringLiteral("fCON1")), QStringLiteral("Mine"));
            QTest::keyClick(add->Edit(QStringLiteral("fORIGCODE")), Qt::Key_Return);
            add->CancelClick();
            EditTheListedAdsNote(QStringLiteral("for the copy"));
        },
        &EditorsAndYes);
    ASSERT_EQ(steps.size(), 2u);

    SecondConnection db(folder.dbPath());
    const QString mine = db.scalar(QStringLiteral("select id from autobase where origcode = 'MINE-1'"));
    ASSERT_FALSE(mine.isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_NE(mine, named);
    EXPECT_EQ(db.rows(QStringLiteral("select pr from autobase_res where par_id = %1 order by id").arg(mine)),
              (std::vector<QStringList>{{"add"}}));
    EXPECT_EQ(db.count(QStringLiteral("select id from autobase where note = 'for the copy'")), 0);
    const QStringList closings = messages.texts().filter(QStringLiteral("stay listed"));
    ASSERT_EQ(closings.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(closings[0].contains(QStringLiteral("names the car ad № %1, which is not in the database").arg(named)))
        << closings[0].toStdString();
}

TEST(MoveDataRoad, ARecordNamingTheTopIdLeavesOnlyItsOwnAd)
{
    // Between the moves the user edits the listed ad's note; then the file
    // is changed from outside: that ad's record names car ad
    // 9223372036854775807 (the top of SQLite's integer range), which no car
    // ad holds, and a new constructor ad of the user's joins. The second
    // move copies the new ad all the same and names the listed one.
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    QString listed;
    const std::vector<Step> steps = MoveTwice(
        messages, [&] { GiveConstructorsToTheUser(folder.dbPath()); },
        [&] {
            EditTheListedAdsNote(QStringLiteral("after all"));
            QStringList columns = SecondConnection(folder.dbPath()).columns(QStringLiteral("constrbase"));
            columns.removeAll(QStringLiteral("id"));
            const QString list = columns.join(QLatin1Char(','));
            Database db;
            db.open(folder.dbPath());
            listed = db.scalar(QStringLiteral("select id from constrbase where hash = ?"), {QString::fromLatin1(kListedHash)});
            db.exec(QStringLiteral("update constr_moved set car_id = 9223372036854775807 where constr_id = ?"), {listed});
            db.exec(QStringLiteral("insert into constrbase (%1) select %1 from constrbase order by id limit 1").arg(list));
            db.exec(QStringLiteral("update constrbase set local_param = 'add', local_value = '0', "
                                   "hash = 'D0000000000000000000000000000777' where id = ?"),
                    {db.lastInsertRowId()});
        },
        &EditorsAndYes);
    ASSERT_EQ(steps.size(), 2u);

    EXPECT_TRUE(messages.texts().filter(QStringLiteral("The data of the section")).isEmpty())
        << messages.texts().join('\n').toStdString();
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars + 1);
    EXPECT_EQ(steps[1].listedConstructors, 1);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.count(QStringLiteral("select id from autobase where hash = 'D0000000000000000000000000000777'")), 1);
    const QStringList closings = messages.texts().filter(QStringLiteral("stay listed"));
    ASSERT_EQ(closings.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(closings[0]
                  .split(QLatin1Char('\n'))
                  .filter(QRegularExpression(
                      QStringLiteral("^№ %1\\b.*names the car ad № 9223372036854775807, which is not in the database").arg(listed)))
                  .size(),
              1)
        << closings[0].toStdString();
}

} // namespace
} // namespace kt::test
