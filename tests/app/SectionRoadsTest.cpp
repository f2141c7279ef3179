// The road of a machinery, a motorcycle, a boat, a half-car, a car-by-parts
// and a constructor ad through the whole program, in this process, on the
// demo database: the section's group button (and sub-section), "Create new
// ad", the New form filled with a photo and saved, the ad in the list, "Edit
// current ad", the change saved, and both versions in the section's history
// table; then "Move data" takes the constructor ad into the cars. Modal
// windows only show (no modal loop waits); the main window closes itself
// when the roads are done.

#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

void Type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(w, ch.toLatin1());
}

struct Road {
    int section;
    int group;
    const char* table;
    const char* photoDir;
    const char* edited;   // the text field the edit changes, and its column
    const char* column;
};

const Road kRoads[] = {
    {1, 1, "specbase", "spec", "CBMarks", "mark"},  {2, 2, "motobase", "moto", "CBMarks", "mark"},
    {3, 3, "waterbase", "water", "CBMarks", "mark"}, {4, 0, "halfbase", "half", "fMODEL", "body"},
    {5, 0, "hlambase", "hlam", "fMODEL", "body"},    {6, 0, "constrbase", "constr", "fMODEL", "body"},
};

void ShowSection(const Road& road)
{
    test::ShowSection(road.group, road.section);
}

TEST(SectionRoads, AdsOfSixSectionsAreCreatedListedEditedAndKeptInHistory)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    MessageRecorder messages(mrNo);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QFile photo(folder.path(QStringLiteral("boat.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(EncodeJpeg(picture, 80));
    photo.close();
    const PhotoDialogImpl previousDialog =
        SetPhotoDialogImpl([&](const PhotoDialogRequest&) { return QStringList{photo.fileName()}; });

    std::vector<int> sectionsShown, listed;
    bool transferEnabled = false;
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.waitForLists = true;
    run.onReady = [&] {
        for (const Road& road : kRoads) {
            ShowSection(road);
            sectionsShown.push_back(CurrentSection);
            // "Create new ad" (the constructors section hides the command
            // buttons; their commands are given all the same).
            FrmMain->AddNoticeBtn->click();
            TAdEditor* add = FindEditor(road.section, false);
            if (add && add->isVisible()) {
                Type(add->Edit(QStringLiteral("fORIGCODE")), QStringLiteral("ROAD-%1").arg(road.section));
                Type(add->Edit(QString::fromLatin1(road.edited)), QStringLiteral("R1"));
                if (add->Combo(QStringLiteral("CBFirms"))->currentIndex() < 0)
                    add->Combo(QStringLiteral("CBFirms"))->setCurrentIndex(0);
                if (road.section != 6) {
                    add->Box(QStringLiteral("cb_use_new"))->click();
                    add->Box(QStringLiteral("rb_present"))->click();
                }
                Type(add->Edit(QStringLiteral("fMAINCON")), QStringLiteral("+7 423"));
                Type(add->Edit(QStringLiteral("fCON1")), QStringLiteral("Road"));
                add->Box(QStringLiteral("ReView_1"))->click();
                QTest::keyClick(add->Edit(QStringLiteral("fORIGCODE")), Qt::Key_Return);
                add->CancelClick();
            }
            listed.push_back(static_cast<int>(FrmMain->States[road.section].rows.count()));
            // "Edit current ad" on the new ad's row.
            QTableView* grid = FrmMain->SectionGrid(road.section);
            if (grid && grid->model() && grid->model()->rowCount() > 0) {
                grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 1));
                FrmMain->EditNoticeBtn->click();
                TAdEditor* edit = FindEditor(road.section, true);
                if (edit && edit->isVisible()) {
                    QLineEdit* model = edit->Edit(QString::fromLatin1(road.edited));
                    model->selectAll();
                    Type(model, QStringLiteral("R2"));
                    QTest::keyClick(model, Qt::Key_Return);
                }
            }
        }
        // "Move data" (enabled when the constructors are shown with ads to
        // move): the constructor ad becomes a cars ad.
        ShowSection(kRoads[0]);
        ShowSection(kRoads[5]);
        transferEnabled = FrmMain->TransferDataBtn->isEnabled();
        messages.setAnswer(mrYes);
        FrmMain->TransferDataBtn->click();
        messages.setAnswer(mrNo);
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    SetPhotoDialogImpl(previousDialog);

    EXPECT_TRUE(result.ready);
    EXPECT_EQ(sectionsShown, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(listed, (std::vector<int>{1, 1, 1, 1, 1, 1}));
    SecondConnection db(folder.dbPath());
    int counter = 0;   // one photo counter for every section
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.table);
        const QString name =
            QStringLiteral("%1%2.jpg").arg(QString::fromLatin1(road.photoDir)).arg(counter++, 15, 10, QLatin1Char('0'));
        if (road.section != 6) {
            EXPECT_EQ(db.rows(QStringLiteral("select origcode, %1, photo, local_param from %2")
                                  .arg(road.column, road.table)),
                      (std::vector<QStringList>{{QStringLiteral("ROAD-%1").arg(road.section), "R2", name, "add"}}));
        }
        EXPECT_EQ(db.rows(QStringLiteral("select pr, %1 from %2_res order by id").arg(road.column, road.table)),
                  (std::vector<QStringList>{{"add", "R1"}, {"edit", "R2"}}));
        EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/%1/%2").arg(road.photoDir, name))));
    }
    // The constructor ad was moved into the cars.
    EXPECT_TRUE(transferEnabled);
    EXPECT_EQ(db.count(QStringLiteral("select id from constrbase where local_param <> 'del'")), 0);
    EXPECT_EQ(db.rows(QStringLiteral("select origcode, model from autobase")),
              (std::vector<QStringList>{{"ROAD-6", "R2"}}));
}

} // namespace
} // namespace kt::test
