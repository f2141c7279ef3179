// A settings file the program may not write costs the remembered choices,
// never the ad: New and Edit save, a photo row takes its files, and the
// failure is shown once.
#include "tests/editors/EditorFixture.h"
#include "tests/support/OverridePower.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace kt::test {
namespace {

// The program folder and its settings file read-only; the database in a
// folder of its own that stays writable.
class ReadOnlySettingsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        TDtModMain& dm = TDtModMain::Instance();
        dm.DB1.close();
        ASSERT_TRUE(QDir().mkpath(folder.path(QStringLiteral("base"))));
        const QString moved = folder.path(QStringLiteral("base/ads.kdb"));
        ASSERT_TRUE(QFile::rename(folder.dbPath(), moved));
        Settings::Program().WriteIniValue(sk::DbPath, moved);
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        db = std::make_unique<SecondConnection>(moved);
    }
    void TearDown() override
    {
        QFile::setPermissions(folder.path(QString()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EditorTest::TearDown();
    }
    void MakeSettingsReadOnly()
    {
        const QString ini = Settings::Program().filePath();
        ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        ASSERT_TRUE(QFile::setPermissions(folder.path(QString()), QFile::ReadOwner | QFile::ExeOwner));
        report = QStringLiteral("Unable to write to %1: Permission denied. The program goes on with the settings as "
                                "the file holds them; what it could not write there is not kept.")
                     .arg(ini);
    }
    QString report;
    std::unique_ptr<SecondConnection> db;
};

TEST_F(ReadOnlySettingsTest, AdsAreSavedAndTheFailureIsShownOnce)
{
    ASSERT_TRUE(OpenNewAdEditor(0));
    TFrmNewAuto& f = *newAuto;
    Type(Edit(f, "fORIGCODE"), QStringLiteral("RO-1"));
    QTest::keyClick(Combo(f, "fAYEAR"), '2');
    Type(Edit(f, "fVOLUME"), QStringLiteral("1500"));
    Box(f, "cb_use_use")->click();
    Box(f, "cb_run_no")->click();
    Box(f, "rb_byorder")->click();
    Type(Edit(f, "fCON1"), QStringLiteral("Ivan"));
    Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
    chosenPhotos = {MakeJpeg(QStringLiteral("front.jpg"))};

    MakeSettingsReadOnly();
    WithoutOverridePower readOnly;
    // The photo row takes the file; the folder is not remembered.
    Box(f, "ReView_1")->click();
    EXPECT_EQ(Edit(f, "fPHOTO_1")->text(), chosenPhotos[0]);
    Enter(Edit(f, "fMAINCON"));
    EXPECT_EQ(db->rows(QStringLiteral("select origcode, volume, contact from autobase")),
              (std::vector<QStringList>{{"RO-1", "1500", "Ivan"}}));
    EXPECT_EQ(Ini("COMMON", "CL_NAME"), QStringLiteral("<none>"));
    f.CancelClick();

    ASSERT_TRUE(OpenEditAdEditor(0));
    TFrmEditAuto& e = *editAuto;
    Replace(Edit(e, "fVOLUME"), QStringLiteral("2000"));
    Enter(Edit(e, "fVOLUME"));
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(db->rows(QStringLiteral("select pr, volume from autobase_res order by id")),
              (std::vector<QStringList>{{"add", "1500"}, {"edit", "2000"}}));
    EXPECT_EQ(messages.texts(), QStringList{report});
}

} // namespace
} // namespace kt::test
