// The road of ads through the whole program, in this process, on the
// demo database: "Create new ad" in the cars list, the New form filled with
// two photos and saved, the ad in the list, "Edit current ad", the change
// saved, and both versions in the history table; the photos copied under
// counter names; then the same for a tuning ad and a tyre ad on their
// single add-or-edit forms, and for the other single forms through the main
// window's editor hooks. Modal windows only show (no modal loop waits);
// the main window closes itself when the road is done.

#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "editors/forms/FrmAuto.h"
#include "editors/forms/FrmTuning.h"
#include "editors/forms/FrmSound.h"
#include "editors/forms/FrmSoundOptions.h"
#include "editors/forms/FrmTyre.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kt::test {
namespace {

void Type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(w, ch.toLatin1());
}


TEST(ProgramRoad, ACarAdIsCreatedListedEditedAndKeptInHistory)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    MessageRecorder messages(mrNo);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QStringList chosen;
    for (const char* name : {"front.jpg", "back.jpg"}) {
        QFile f(folder.path(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeJpeg(picture, 80));
        chosen << f.fileName();
    }
    const PhotoDialogImpl previousDialog = SetPhotoDialogImpl([&](const PhotoDialogRequest&) { return chosen; });

    int listedAfterAdd = -1;
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.readyToo = [] { return FrmNewAuto != nullptr; };
    run.waitForLists = true;
    run.onReady = [&] {
        // "Create new ad" in the cars section.
        FrmMain->AddNoticeBtn->click();
        TFrmNewAuto& add = *FrmNewAuto;
        if (add.isVisible()) {
            Type(add.Edit(QStringLiteral("fORIGCODE")), QStringLiteral("ROAD-1"));
            QTest::keyClick(add.Combo(QStringLiteral("fAYEAR")), '2');
            Type(add.Edit(QStringLiteral("fVOLUME")), QStringLiteral("1800"));
            add.Box(QStringLiteral("cb_use_new"))->click();
            add.Box(QStringLiteral("cb_run_yes"))->click();
            add.Box(QStringLiteral("rb_present"))->click();
            Type(add.Edit(QStringLiteral("fMAINCON")), QStringLiteral("+7 423"));
            Type(add.Edit(QStringLiteral("fCON1")), QStringLiteral("Road"));
            add.Box(QStringLiteral("ReView_1"))->click();
            QTest::keyClick(add.Edit(QStringLiteral("fORIGCODE")), Qt::Key_Return);
            add.CancelClick();
        }
        listedAfterAdd = FrmMain->States[0].rows.count();
        // "Edit current ad" on the new ad's row.
        if (QTableView* grid = FrmMain->SectionGrid(0); grid && grid->model() && grid->model()->rowCount() > 0) {
            grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 1));
            FrmMain->EditNoticeBtn->click();
            TFrmEditAuto& edit = *FrmEditAuto;
            if (edit.isVisible()) {
                QLineEdit* volume = edit.Edit(QStringLiteral("fVOLUME"));
                volume->selectAll();
                Type(volume, QStringLiteral("2000"));
                QTest::keyClick(volume, Qt::Key_Return);
            }
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    SetPhotoDialogImpl(previousDialog);

    EXPECT_TRUE(result.ready);
    EXPECT_EQ(listedAfterAdd, 1);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select origcode, volume, photo, local_param from autobase")),
              (std::vector<QStringList>{{"ROAD-1", "2000", "auto000000000000000.jpg;auto000000000000001.jpg", "add"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr, volume from autobase_res order by id")),
              (std::vector<QStringList>{{"add", "1800"}, {"edit", "2000"}}));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/auto/auto000000000000000.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/auto/auto000000000000001.jpg"))));
}

// The single add-or-edit forms on the same road: a tuning ad and a tyre ad,
// each created with a photo from its section's "Create new ad", edited from
// "Edit current ad" on its list row, and kept in the history.
TEST(ProgramRoad, TuningAndTyreAdsAreCreatedEditedAndKeptInHistory)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    MessageRecorder messages(mrNo);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QFile photo(folder.path(QStringLiteral("part.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(EncodeJpeg(picture, 80));
    photo.close();
    const PhotoDialogImpl previousDialog =
        SetPhotoDialogImpl([&](const PhotoDialogRequest&) { return QStringList{photo.fileName()}; });

    std::map<int, int> listed;
    std::map<int, bool> editShown;
    // Fills the shown form's common part: condition, presence, contacts.
    auto common = [](TAdEditor& f) {
        f.Box(QStringLiteral("cb_use_new"))->click();
        f.Box(QStringLiteral("rb_present"))->click();
        Type(f.Edit(QStringLiteral("fMAINCON")), QStringLiteral("+7 423"));
        Type(f.Edit(QStringLiteral("fCON1")), QStringLiteral("Road"));
        f.Box(QStringLiteral("ReView_1"))->click();
    };
    auto road = [&](int group, int section, TAdEditor* form, const std::function<void(TAdEditor&)>& fill,
                    const std::function<void(TAdEditor&)>& change) {
        FrmMain->GroupButtons()[static_cast<size_t>(group)]->click();
        if (FrmMain->PageControl->currentIndex() != section)
            return;
        FrmMain->AddNoticeBtn->click();
        if (form->isVisible()) {
            fill(*form);
            common(*form);
            QTest::keyClick(form->Edit(QStringLiteral("fORIGCODE")), Qt::Key_Return);
            form->CancelClick();
        }
        listed[section] = FrmMain->States[section].rows.count();
        if (QTableView* grid = FrmMain->SectionGrid(section); grid && grid->model() && grid->model()->rowCount() > 0) {
            const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 1, 1);
            grid->setCurrentIndex(last);
            if (section == 8)
                emit grid->doubleClicked(last);   // a double-click on the row edits it too
            else
                FrmMain->EditNoticeBtn->click();
            editShown[section] = form->isVisible();
            if (form->isVisible()) {
                change(*form);
                QTest::keyClick(form->Edit(QStringLiteral("fORIGCODE")), Qt::Key_Return);
            }
        }
    };
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.readyToo = [] { return FrmTuning && FrmTyre; };
    run.waitForLists = true;
    run.onReady = [&] {
        road(4, 7, FrmTuning,
             [](TAdEditor& f) { Type(f.Edit(QStringLiteral("fName")), QStringLiteral("Wing")); },
             [](TAdEditor& f) {
                 // A loaded field shows its start: the user goes to its end to add to it.
                 QTest::keyClick(f.Edit(QStringLiteral("fName")), Qt::Key_End);
                 Type(f.Edit(QStringLiteral("fName")), QStringLiteral(" GT"));
             });
        road(5, 8, FrmTyre,
             [](TAdEditor& f) {
                 for (const char* size : {"CBSize1", "CBSize2", "CBSize3"})
                     f.Combo(QString::fromLatin1(size))->setCurrentIndex(0);
             },
             [](TAdEditor& f) { f.Combo(QStringLiteral("CBSize3"))->setCurrentIndex(1); });
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    SetPhotoDialogImpl(previousDialog);

    EXPECT_TRUE(result.ready);
    EXPECT_EQ(listed[7], 1);
    EXPECT_EQ(listed[8], 1);
    EXPECT_TRUE(editShown[7]);
    EXPECT_TRUE(editShown[8]);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select name, contact, photo like 'tuning%.jpg' from basetuning")),
              (std::vector<QStringList>{{"Wing GT", "Road", "1"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr, name from basetuning_res order by id")),
              (std::vector<QStringList>{{"add", "Wing"}, {"edit", "Wing GT"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select tr_size, id_s_typetyre, photo like 'tyre%.jpg' from basetyre")),
              (std::vector<QStringList>{{"175/55/15", "1", "1"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr, tr_size from basetyre_res order by id")),
              (std::vector<QStringList>{{"add", "175/55/14"}, {"edit", "175/55/15"}}));
    EXPECT_EQ(QDir(folder.path(QStringLiteral("photo/tyre"))).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(folder.path(QStringLiteral("photo/tuning"))).entryList(QDir::Files).size(), 1);
}

// The other single forms through the program's own commands (the main
// window's editor hooks): a wheel ad, a tyre-on-wheel ad, a car-audio ad
// with three options and an ad in each parts section are created, listed,
// edited from their list rows and, where the section keeps one, recorded in
// the history.
TEST(ProgramRoad, TheOtherSingleFormsCreateListAndEditAds)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    MessageRecorder messages(mrNo);

    std::map<int, int> listed;
    auto choose = [](TAdEditor& f, const char* list, int index) {
        f.Combo(QString::fromLatin1(list))->setCurrentIndex(index);
    };
    auto common = [](TAdEditor& f) {
        f.Box(QStringLiteral("cb_use_new"))->click();
        f.Box(QStringLiteral("rb_present"))->click();
        f.Edit(QStringLiteral("fMAINCON"))->setText(QStringLiteral("+7 423"));
        f.Edit(QStringLiteral("fCON2"))->setText(QStringLiteral("road@x.ru"));
        f.Edit(QStringLiteral("fPricein"))->setText(QStringLiteral("100"));
    };
    const std::map<int, std::function<void(TAdEditor&)>> fills{
        {9, [&](TAdEditor& f) {
             Type(f.Edit(QStringLiteral("fFlanec")), QStringLiteral("7"));
             choose(f, "CBRadius", 0);
             choose(f, "cbPCD", 0);
         }},
        {10, [&](TAdEditor& f) {
             Type(f.Edit(QStringLiteral("fFlanec")), QStringLiteral("7"));
             for (const char* list : {"CBSize1", "CBSize2", "CBSize3", "CBRadius", "cbPCD"})
                 choose(f, list, 0);
         }},
        {11, [&](TAdEditor& f) {
             choose(f, "cbType", 0);
             static_cast<TFrmSound&>(f).btOptionChangeClick();
             TSoundOptionsFrm& picker = *static_cast<TFrmSound&>(f).OptionsWindow();
             for (int i = 0; i < picker.lbSoundOptions->count(); ++i)
                 picker.lbSoundOptions->item(i)->setCheckState(Qt::Checked);
             picker.SaveBtn->click();
         }},
        {12, [&](TAdEditor& f) { f.Edit(QStringLiteral("fPartName"))->setText(QStringLiteral("Gear pump")); }},
        {13, [&](TAdEditor&) {}},
    };
    ProgramRun run;
    // The option picker of the car-audio form is shown and driven too.
    run.modal = [](QDialog& d) {
        if (!qobject_cast<TAdEditor*>(&d) && !qobject_cast<TSoundOptionsFrm*>(&d))
            return int(mrNo);
        d.show();
        return 0;
    };
    run.waitForLists = true;
    run.onReady = [&] {
        const MainWindowHooks& hooks = MainHooks();
        for (const auto& [section, fill] : fills) {
            hooks.openAdEditor(*FrmMain, section, false);
            auto* form = qobject_cast<TAdEditor*>(QApplication::activeModalWidget());
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* e = qobject_cast<TAdEditor*>(w); e && e->isVisible() && e->section() == section)
                    form = e;
            if (!form)
                continue;
            fill(*form);
            common(*form);
            form->SaveClick();
            form->CancelClick();
            listed[section] = FrmMain->States[section].rows.count();
            QTableView* grid = FrmMain->SectionGrid(section);
            if (!grid || !grid->model() || grid->model()->rowCount() == 0)
                continue;
            grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 1));
            hooks.openAdEditor(*FrmMain, section, true);
            if (form->isVisible()) {
                form->Edit(QStringLiteral("fPricein"))->setText(QStringLiteral("250"));
                form->SaveClick();
                form->CancelClick();
            }
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    EXPECT_TRUE(result.ready);
    for (int section : {9, 10, 11, 12, 13})
        EXPECT_EQ(listed[section], 1) << "section " << section;
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select id_s_typetyre, pricein from basetyre order by id")),
              (std::vector<QStringList>{{"2", "250.0"}, {"3", "250.0"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr from basetyre_res order by id")),
              (std::vector<QStringList>{{"add"}, {"edit"}, {"add"}, {"edit"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select b.pricein, count(o.id) from basesound b "
                                     "join basesound_options o on o.hash_basesound = b.hash")),
              (std::vector<QStringList>{{"250.0", "3"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr from basesound_res order by id")),
              (std::vector<QStringList>{{"add"}, {"edit"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select name, pricein from basepowerparts")),
              (std::vector<QStringList>{{"Gear pump", "250.0"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pricein from basemotoparts")), (std::vector<QStringList>{{"250.0"}}));
}

} // namespace
} // namespace kt::test
