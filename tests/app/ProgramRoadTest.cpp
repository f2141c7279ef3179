// The road of one car ad through the whole program, in this process, on the
// demo database: "Create new ad" in the cars list, the New form filled with
// two photos and saved, the ad in the list, "Edit current ad", the change
// saved, and both versions in the history table; the photos copied under
// counter names. Modal windows only show (no modal loop waits); the main
// window closes itself when the road is done.

#include "app/ProgramMain.h"
#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "editors/forms/FrmAuto.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const MainWindowHooks savedHooks = MainHooks();
    MessageRecorder messages(mrNo);
    // Editors are shown and driven by the road below; every other dialog answers "No".
    const ModalRunner previousModal = SetModalRunner([](QDialog& d) {
        if (!qobject_cast<TAdEditor*>(&d))
            return int(mrNo);
        d.show();
        return 0;
    });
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
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || !FrmMain || !FrmMain->StartupDone || !FrmMain->isEnabled() || !FrmNewAuto)
            return;
        done = true;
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
    });
    poll.start(50);
    QTimer::singleShot(60000, qApp, [] { QApplication::exit(1); });   // a road that never ends fails
    EXPECT_EQ(RunProgramBlock(), 0);

    SetPhotoDialogImpl(previousDialog);
    SetModalRunner(previousModal);
    MainHooks() = savedHooks;
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qApp->setStyleSheet(QString());

    EXPECT_TRUE(done);
    EXPECT_EQ(listedAfterAdd, 1);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select origcode, volume, photo, local_param from autobase")),
              (std::vector<QStringList>{{"ROAD-1", "2000", "auto000000000000000.jpg;auto000000000000001.jpg", "add"}}));
    EXPECT_EQ(db.rows(QStringLiteral("select pr, volume from autobase_res order by id")),
              (std::vector<QStringList>{{"add", "1800"}, {"edit", "2000"}}));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/auto/auto000000000000000.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/auto/auto000000000000001.jpg"))));
}

} // namespace
} // namespace kt::test
