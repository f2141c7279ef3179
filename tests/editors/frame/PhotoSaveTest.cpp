// A photo the user picked that cannot be kept at Save (its file gone by
// then, or the section's photo folder a file): Save writes nothing of the
// ad, keeps the form open with all it holds and names the photo and why;
// removing the photo and saving again writes the ad as typed.

#include "tests/editors/EditorFixture.h"

#include <QDir>
#include <QFile>

namespace kt::test {
namespace {

// Each test runs once per cause in kCauses: pick a photo, break it with the cause's make, save,
// and check the message and the stored rows.
class PhotoSaveTest : public EditorTest {
protected:
    struct Cause {
        const char* what;
        // Text the save message must contain for this cause.
        const char* words;
        // Runs after the photo is picked, so the pick itself succeeds and only the save meets the
        // failure.
        void (*make)(PhotoSaveTest& t, const QString& picked);
    };
    static const Cause kCauses[];

    // The car section's photo folder inside the test's program folder.
    QString PhotoFolderPath() const { return folder.path(QStringLiteral("photo/auto")); }
    // Replaces the folder with a plain file of the same path, so no photo can be kept in it.
    void PhotoFolderAFile()
    {
        QDir(PhotoFolderPath()).removeRecursively();
        QFile f(PhotoFolderPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    // Undoes PhotoFolderAFile; it must run before the retry and before the next cause, which
    // expects a real folder.
    void PhotoFolderBack()
    {
        QFile::remove(PhotoFolderPath());
        QDir().mkpath(PhotoFolderPath());
    }
    // Returns an empty string when no message came, so the contains checks then fail instead of
    // reading an empty list.
    QString SavedMessage()
    {
        const QStringList texts = messages.texts();
        return texts.isEmpty() ? QString() : texts.last();
    }
};

const PhotoSaveTest::Cause PhotoSaveTest::kCauses[] = {
    {"the picked file is gone", "the file is no longer there",
     [](PhotoSaveTest&, const QString& picked) { ASSERT_TRUE(QFile::remove(picked)); }},
    {"the photo folder is a file", "is a file, not a folder",
     [](PhotoSaveTest& t, const QString&) { t.PhotoFolderAFile(); }},
};

TEST_F(PhotoSaveTest, ANewAdWhosePhotoCannotBeKeptIsNotSavedAndKeepsItsValues)
{
    for (const Cause& cause : kCauses) {
        SCOPED_TRACE(cause.what);
        messages.clear();
        // The cause's index in kCauses, 0 or 1, keeps each round's origcode and file name apart.
        const QString origcode = QStringLiteral("PS-%1").arg(&cause - kCauses);
        TFrmNewAuto& f = FillNewCarWithoutPhotos(origcode);
        const QString picked = MakeJpeg(QStringLiteral("front%1.jpg").arg(&cause - kCauses));
        chosenPhotos = {picked};
        Box(f, "ReView_1")->click();
        ASSERT_EQ(Edit(f, "fPHOTO_1")->text(), picked);
        cause.make(*this, picked);
        // Read before the save to show that a failed save does not advance the photo counter.
        const QString counter = db2.scalar(QStringLiteral("select value_ from def where name = 'counter_photo'"));

        Enter(Edit(f, "fMAINCON"));
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(SavedMessage().contains("\"" + picked + "\"")) << SavedMessage().toStdString();
        EXPECT_TRUE(SavedMessage().contains(QLatin1String(cause.words))) << SavedMessage().toStdString();
        EXPECT_EQ(db2.count(QStringLiteral("select id from autobase where origcode = '%1'").arg(origcode)), 0);
        EXPECT_EQ(Edit(f, "fORIGCODE")->text(), origcode);
        EXPECT_EQ(Edit(f, "fPHOTO_1")->text(), picked);
        EXPECT_EQ(db2.scalar(QStringLiteral("select value_ from def where name = 'counter_photo'")), counter);

        // The user removes the photo and saves again: the ad as typed, no photo.
        PhotoFolderBack();
        Box(f, "DelPhoto_1")->click();
        Enter(Edit(f, "fMAINCON"));
        // The retry stores the values FillNewCarWithoutPhotos typed, with no photo.
        EXPECT_EQ(db2.rows(QStringLiteral("select volume, contact, maincontact, coalesce(photo, '') from autobase "
                                          "where origcode = '%1'")
                               .arg(origcode)),
                  (std::vector<QStringList>{{"1500", "Ivan", "+7 900", ""}}));
        // Closes the form so the next cause starts a new ad.
        f.CancelClick();
    }
}

TEST_F(PhotoSaveTest, AnEditWhosePhotoCannotBeKeptStaysOpenAndTheRowAsItWas)
{
    for (const Cause& cause : kCauses) {
        SCOPED_TRACE(cause.what);
        messages.clear();
        const QString origcode = QStringLiteral("ED-%1").arg(&cause - kCauses);
        // Stores the ad without a photo first, so the edit has an existing row to change.
        FillNewCarWithoutPhotos(origcode);
        Enter(Edit(*newAuto, "fMAINCON"));
        newAuto->CancelClick();
        const QString id = db2.scalar(QStringLiteral("select id from autobase where origcode = '%1'").arg(origcode));
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(OpenEditAdEditor(0));
        TFrmEditAuto& e = *editAuto;
        ASSERT_EQ(Edit(e, "fORIGCODE")->text(), origcode);
        Replace(Edit(e, "fVOLUME"), QStringLiteral("2000"));
        const QString picked = MakeJpeg(QStringLiteral("side%1.jpg").arg(&cause - kCauses));
        chosenPhotos = {picked};
        Box(e, "ReView_1")->click();
        cause.make(*this, picked);

        Enter(Edit(e, "fVOLUME"));
        EXPECT_TRUE(e.isVisible());
        EXPECT_TRUE(SavedMessage().contains("\"" + picked + "\"")) << SavedMessage().toStdString();
        EXPECT_TRUE(SavedMessage().contains(QLatin1String(cause.words))) << SavedMessage().toStdString();
        // The stored row keeps its old volume and still has no photo, while the form below keeps
        // the typed 2000.
        EXPECT_EQ(db2.rows(QStringLiteral("select volume, coalesce(photo, '') from autobase where id = %1").arg(id)),
                  (std::vector<QStringList>{{"1500", ""}}));
        EXPECT_EQ(Edit(e, "fVOLUME")->text(), "2000");
        PhotoFolderBack();
        e.CancelClick();
    }
}

} // namespace
} // namespace kt::test
