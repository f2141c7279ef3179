/*
 * Exercises the photo rows of an ad editor form, driven through a TPhotoList built over the
 * EditorForm widgets. The tests grow and shrink the rows, fill them from a file dialog, load and
 * save the stored name list, and open photos and video links. Dialog, viewer and link-opener hooks
 * are swapped in by each test and put back afterwards, and MessageRecorder collects what the user
 * would be told. Before each test the fixture opens the program database and writes small JPEG
 * files into a temporary program folder, so saves can copy real files and advance the photo
 * counter.
 */
#include "core/db/DataModule.h"
#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

// Creates any missing parent folders first, then writes a gray w by h image through EncodeJpeg, so
// every file the tests use is a readable JPEG.
void WriteJpeg(const QString& path, int w = 16, int h = 12)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::gray);
    f.write(EncodeJpeg(img, 80));
}

// An editor form's photo block as designed: caption, row 1 and "Add".
struct EditorForm {
    QWidget form;
    // Counts clicks that reach the form's own handler on its add button; once a list owns the
    // rows, the tests expect it to stay 0.
    int ownAddClicks = 0;
    EditorForm()
    {
        form.resize(500, 400);
        auto* caption = new QLabel("Photo", &form);
        caption->setObjectName("Photo_lbl");
        caption->setGeometry(10, 10, 60, 16);
        auto* field = new QLineEdit(&form);
        field->setObjectName("fPHOTO_1");
        field->setReadOnly(true);
        field->setGeometry(10, 30, 200, 20);
        // The buttons sit 0, 1 and 3 pixels below the field's top of 30, so the tests can check
        // that each control of a new row keeps its own offset from its field.
        Button("ReView_1", "...", 215, 30, 30);
        Button("View_1", "View", 250, 31, 40);
        Button("DelPhoto_1", "-", 295, 33, 16);
        QAbstractButton* add = Button("add", "+", 320, 33, 16);   // names are found in any case
        QObject::connect(add, &QAbstractButton::clicked, [this] { ++ownAddClicks; });
        form.show();
    }
    QAbstractButton* Button(const char* name, const char* text, int x, int y, int w)
    {
        auto* b = new QPushButton(text, &form);
        b->setObjectName(name);
        b->setGeometry(x, y, w, 18);
        return b;
    }
};

// Answers the photo dialog: offers the files, returns them when the list
// accepts them, cancels otherwise.
struct FakeDialog {
    QStringList offer;
    QString initialDir;
    int shown = 0;
    PhotoDialogImpl previous;
    FakeDialog()
    {
        // Keeps the hook installed before so the destructor can restore it. The fake counts the
        // call and records the initial folder. It returns the offered files only when the
        // request's canClose accepts them, and otherwise returns an empty list, as a cancelled
        // dialog would.
        previous = SetPhotoDialogImpl([this](const PhotoDialogRequest& r) {
            ++shown;
            initialDir = r.initialDir;
            return r.canClose(offer) ? offer : QStringList();
        });
    }
    // Restoring here stops the fake from answering dialogs in later tests after this object is
    // gone.
    ~FakeDialog() { SetPhotoDialogImpl(previous); }
};

// Members are built in declaration order, so the temporary folder exists before the data module
// and the editor form, and the message recorder is destroyed first.
class PhotoListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seven files a.jpg to g.jpg are the photos that stored names point to. The four in
        // in/ differ in extension case, so the tests can show that .JPG and .jpeg are taken as
        // JPEG too.
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"})
            WriteJpeg(folder.path(QString("photo/auto/") + n));
        for (const char* n : {"n1.jpg", "n2.JPG", "n3.jpeg", "n4.jpg"})
            WriteJpeg(folder.path(QString("in/") + n));
    }
    std::unique_ptr<TPhotoList> MakeList(int rows = 1)
    {
        // Every list works on the fixture's editor form and saves through dm.DB1. Copied files
        // carry the "auto" prefix, as auto000000000000000.JPG in the save test.
        auto list = std::make_unique<TPhotoList>(&editor.form, rows, "classic", PhotoPlace{"photo\\auto\\", "auto"});
        list->SetDatabase(&dm.DB1);
        return list;
    }
    QString In(const char* n) { return folder.path(QString("in/") + n); }
    QString Auto(const char* n) { return folder.path(QString("photo/auto/") + n); }
    // Reads the photo counter through a connection of its own to the database file, so it shows
    // what the list's saves wrote there.
    QString Counter() { return SecondConnection(folder.dbPath()).scalar("select value_ from def where name='counter_photo'"); }

    TempProgramFolder folder;
    TDtModMain dm;
    EditorForm editor;
    MessageRecorder messages;
};

} // namespace

TEST_F(PhotoListTest, RowsGrowToSixAndShrinkWithTheVideoRowBelow)
{
    auto list = MakeList();
    ASSERT_TRUE(list->VideoField());
    // The video row sits below the last field: top 30 plus height 20 plus a 15 pixel gap gives 65
    // with one row.
    EXPECT_EQ(list->VideoField()->y(), 30 + 20 + 15);
    EXPECT_EQ(list->VideoLabel()->text(), "Video:");
    EXPECT_EQ(list->VideoButton()->text(), "Show video clip");

    QTest::mouseClick(list->AddButton(), Qt::LeftButton);
    EXPECT_EQ(editor.ownAddClicks, 0);   // the list took the button over
    ASSERT_EQ(list->RowCount, 2);
    EXPECT_EQ(list->Field(2)->objectName(), "fPHOTO_2");
    // Rows are 24 pixels apart. Row 2's field moves from 30 to 54 and keeps row 1's x, width and
    // height.
    EXPECT_EQ(list->Field(2)->geometry(), QRect(10, 54, 200, 20));
    EXPECT_EQ(list->BrowseButton(2)->y(), 54);
    // View and Delete keep their 1 and 3 pixel offsets from the field, which gives 55 and 57.
    EXPECT_EQ(list->ViewButton(2)->y(), 55);
    EXPECT_EQ(list->DeleteButton(2)->y(), 57);
    EXPECT_EQ(list->AddButton()->y(), 54);   // in line with the row's Browse
    EXPECT_TRUE(list->Field(2)->isReadOnly());

    // Six more calls starting from two rows still leave six rows, so AddRow stops at the limit and
    // the add button is hidden.
    for (int i = 0; i < 6; ++i)
        list->AddRow();
    EXPECT_EQ(list->RowCount, 6);
    EXPECT_TRUE(list->AddButton()->isHidden());
    // With six rows the video row moves to 30 + 5*24 + 20 + 15 = 185.
    EXPECT_EQ(list->VideoField()->y(), 30 + 5 * 24 + 20 + 15);

    list->Field(2)->setText("two");
    list->Field(3)->setText("three");
    list->Field(4)->setText("four");
    // Deleting row 2 moves the texts below it up by one row, and the add button shows again
    // because there are now fewer than six rows.
    QTest::mouseClick(list->DeleteButton(2), Qt::LeftButton);
    EXPECT_EQ(list->RowCount, 5);
    EXPECT_FALSE(list->AddButton()->isHidden());
    EXPECT_EQ(list->Field(2)->text(), "three");
    EXPECT_EQ(list->Field(3)->text(), "four");
    EXPECT_EQ(list->VideoField()->y(), 30 + 4 * 24 + 20 + 15);

    // Deleting rows down to one and then deleting row 1 itself keeps one row and only empties its
    // field.
    while (list->RowCount > 1)
        list->DeleteRowClick(list->RowCount);
    list->Field(1)->setText("only");
    list->DeleteRowClick(1);
    EXPECT_EQ(list->RowCount, 1);
    EXPECT_EQ(list->Field(1)->text(), "");

    // Closing the list leaves the form as designed: one row, no video row.
    list->AddRow();
    list.reset();
    // Flushing deferred deletions removes the widgets scheduled for deletion before the form is
    // inspected: one line edit is left, there is no video field, and add is back at y 33.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor.form.findChildren<QLineEdit*>().size(), 1);
    EXPECT_FALSE(editor.form.findChild<QWidget*>("fVideo"));
    EXPECT_EQ(editor.form.findChild<QWidget*>("add")->y(), 33);
}

TEST_F(PhotoListTest, BrowsingFillsRowsFromTheClickedOneAndRefusesNonJpegFiles)
{
    auto list = MakeList();
    FakeDialog dialog;
    // One file chosen from row 1 fills row 1, and the chosen file's folder is saved as the last
    // directory, where the next dialog opens.
    dialog.offer = {In("n1.jpg")};
    QTest::mouseClick(list->BrowseButton(1), Qt::LeftButton);
    EXPECT_EQ(dialog.initialDir, "");   // LAST_DIR never stored
    EXPECT_EQ(list->Field(1)->text(), In("n1.jpg"));
    EXPECT_EQ(list->RowCount, 2);       // an empty row follows
    EXPECT_EQ(Settings::Program().ReadIniValue(sk::LastDir), folder.path("in/"));
    // With two rows already there a third is added.
    list->BrowseClick(1);
    EXPECT_EQ(list->RowCount, 3);
    EXPECT_EQ(dialog.initialDir, folder.path("in/"));

    // From row 5, four files: rows 5 and 6; the other two are named as not added.
    dialog.offer = {In("n1.jpg"), In("n2.JPG"), In("n3.jpeg"), In("n4.jpg")};
    while (list->RowCount < 5)
        list->AddRow();
    list->BrowseClick(5);
    EXPECT_EQ(list->RowCount, 6);
    EXPECT_EQ(list->Field(5)->text(), In("n1.jpg"));
    EXPECT_EQ(list->Field(6)->text(), In("n2.JPG"));
    EXPECT_TRUE(list->AddButton()->isHidden());
    // 4 - 2 = 2 photos are not added. Because the browse started below row 1, the message also
    // says how many places the chosen row and the rows below it offer.
    EXPECT_EQ(messages.texts(), QStringList{"2 of the 4 chosen photos were not added: an ad holds at most 6 photos, "
                                            "and the chosen row and the rows below it take 2. Not added: n3.jpeg, n4.jpg"});
    messages.clear();

    // A PNG under a .jpg name and an empty file: one warning each, nothing changes.
    QImage(4, 4, QImage::Format_RGB32).save(In("fake.jpg"), "PNG");
    QFile empty(In("empty.jpg"));
    empty.open(QIODevice::WriteOnly);
    empty.close();
    dialog.offer = {In("n1.jpg"), In("fake.jpg"), In("empty.jpg")};
    list->BrowseClick(1);
    // One message for each bad file. The first names the file without its folder and is a warning.
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0], "The file \"fake.jpg\" does not correspond to format JPEG. Choose other file.");
    EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Warning);
    EXPECT_EQ(list->Field(2)->text(), "");
}

// Photos chosen beyond what the rows take are not added, and the user is
// told how many, why and which; as many as the rows take are all added
// without a word.
TEST_F(PhotoListTest, ChosenPhotosTheRowsCannotTakeAreNamed)
{
    for (const char* n : {"n5.jpg", "n6.jpg", "n7.jpg"})
        WriteJpeg(In(n));
    const QStringList seven = {In("n1.jpg"), In("n2.JPG"), In("n3.jpeg"), In("n4.jpg"),
                               In("n5.jpg"), In("n6.jpg"), In("n7.jpg")};
    struct Case {
        const char* name;
        int files;
        QString told;
    };
    const Case cases[] = {
        {"seven", 7, "1 of the 7 chosen photos was not added: an ad holds at most 6 photos. Not added: n7.jpg"},
        {"six", 6, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakeList();
        FakeDialog dialog;
        // Each case offers the first c.files of the seven files from row 1 on a fresh list, after
        // clearing the messages left by the previous case.
        dialog.offer = seven.mid(0, c.files);
        messages.clear();
        QTest::mouseClick(list->BrowseButton(1), Qt::LeftButton);
        ASSERT_EQ(list->RowCount, 6);
        for (int row = 1; row <= 6; ++row)
            EXPECT_EQ(list->Field(row)->text(), seven[row - 1]);
        EXPECT_EQ(messages.texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        // Guards the index, so an empty recorder fails only the comparison above and does not
        // crash.
        if (!c.told.isEmpty() && !messages.messages().empty()) {
            EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Information);
        }
        list.reset();
        // Deleting the list and flushing deferred deletions puts the form back to one row before
        // the next case builds its list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PhotoListTest, LoadEditSaveCopiesOnlyNewPhotos)
{
    // Stored names are plain file names separated by semicolons. Loading turns each one into a
    // path in the photo/auto folder.
    const QString stored = "a.jpg;b.jpg";
    {
        auto list = MakeList();
        list->LoadFromStored(stored);
        ASSERT_EQ(list->RowCount, 2);
        EXPECT_EQ(list->Field(1)->text(), Auto("a.jpg"));
        EXPECT_EQ(list->Field(1)->toolTip(), Auto("a.jpg"));
        EXPECT_EQ(list->Field(2)->text(), Auto("b.jpg"));
        const QString storedPaths = list->StoredToPaths(stored);
        EXPECT_EQ(list->GetPhotoText(), storedPaths);   // unchanged: the editor saves nothing

        // The user adds a photo; the stored ones show in another letter case.
        list->Field(1)->setText(Auto("A.JPG"));
        list->PutFiles({In("n2.JPG")}, 3);
        ASSERT_NE(list->GetPhotoText(), storedPaths);
        // A.JPG differs only in case from the stored a.jpg, so it is kept by name and not copied.
        // n2.JPG is copied as the prefix plus counter value 0 padded to 15 digits, keeping its
        // .JPG extension.
        EXPECT_EQ(list->SavePhotos(storedPaths), "A.JPG;b.jpg;auto000000000000000.JPG");
        EXPECT_TRUE(QFileInfo(Auto("auto000000000000000.JPG")).isFile());
        // Seven files from SetUp plus the one copy make 8.
        EXPECT_EQ(QDir(Auto("")).entryList(QDir::Files).size(), 8);   // one file copied
        EXPECT_EQ(Counter(), "1");
    }
    // A new ad with the same file in two rows: two copies.
    auto list = MakeList();
    list->PutFiles({In("n1.jpg"), In("n1.jpg")}, 1);
    // Each row is copied on its own, even from the same source, taking counter values 1 and 2.
    EXPECT_EQ(list->SavePhotos(""), "auto000000000000001.jpg;auto000000000000002.jpg");
    // A source that vanished before saving stops the save, named; the copy
    // made before it is taken back.
    list->Clear();
    // gone.jpg is never written, so saving fails after n4.jpg has been copied as number 3.
    list->PutFiles({In("n4.jpg"), In("gone.jpg")}, 1);
    try {
        list->SavePhotos("");
        ADD_FAILURE() << "saved without the vanished photo";
    } catch (const PhotoError& e) {
        // The error quotes the full source path of the file that could not be copied.
        EXPECT_TRUE(e.message().contains("\"" + In("gone.jpg") + "\"")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Auto("auto000000000000003.jpg")));
}

TEST_F(PhotoListTest, AnAdWithMorePhotosThanRowsKeepsThemAll)
{
    const QString stored = "a.jpg;b.jpg;c.jpg;d.jpg;e.jpg;f.jpg;g.jpg";
    auto list = MakeList();
    // Seven stored names but at most six rows: f.jpg fills row 6, and g.jpg is kept as unshown.
    list->LoadFromStored(stored);
    ASSERT_EQ(list->RowCount, 6);
    EXPECT_EQ(list->Field(6)->text(), Auto("f.jpg"));
    EXPECT_EQ(list->UnshownPaths(), QStringList({Auto("g.jpg")}));
    const QString storedPaths = list->StoredToPaths(stored);
    // GetPhotoText adds the unshown path after the shown ones, so an unchanged ad compares equal
    // to its stored list.
    EXPECT_EQ(list->GetPhotoText(), storedPaths);

    // Removing one shown photo keeps the one that had no row.
    list->DeleteRowClick(1);
    // Removing a.jpg leaves six names with g.jpg last. No file is new, so nothing is copied and
    // the counter stays 0.
    EXPECT_EQ(list->SavePhotos(storedPaths), "b.jpg;c.jpg;d.jpg;e.jpg;f.jpg;g.jpg");
    EXPECT_EQ(Counter(), "0");

    // Loading an ad without photos empties row 1 and forgets the unshown ones.
    list->LoadFromStored("");
    EXPECT_EQ(list->Field(1)->text(), "");
    EXPECT_TRUE(list->UnshownPaths().isEmpty());
}

TEST_F(PhotoListTest, StoredNamesThatAreNotPlainFileNamesAreRefused)
{
    auto list = MakeList();
    EXPECT_EQ(list->StoredToPaths(""), "");
    EXPECT_EQ(list->StoredToPaths("a.jpg"), Auto("a.jpg"));
    // Only plain file names become paths. Names with folder parts, relative or absolute, are
    // dropped, and a.jpg stays.
    EXPECT_EQ(list->StoredToPaths("../../KtOffline.ini;a.jpg;/etc/passwd"), Auto("a.jpg"));
    // Backslash folder parts are dropped the same way when loading, which leaves one row.
    list->LoadFromStored("..\\..\\KtOffline.ini;a.jpg");
    EXPECT_EQ(list->RowCount, 1);
    EXPECT_EQ(list->Field(1)->text(), Auto("a.jpg"));
    EXPECT_EQ(list->GetPhotoText(), Auto("a.jpg"));
    // GetPhotoText keeps row 1 first, even empty.
    list->AddRow();
    list->Field(1)->clear();
    list->Field(2)->setText("P");
    // "P" comes back as typed, with no folder added to it.
    EXPECT_EQ(list->GetPhotoText(), ";P");
}

TEST_F(PhotoListTest, ViewAndVideoLinks)
{
    auto list = MakeList();
    QStringList viewed;
    // Both setters return the hooks that were installed before; the end of the test puts them
    // back.
    const SinglePhotoViewer previousViewer = SetSinglePhotoViewer([&](const QString& p) { viewed << p; });
    QList<QUrl> opened;
    const LinkOpener previousOpener = SetLinkOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });

    list->ViewClick(1);   // empty row: nothing
    list->Field(1)->setText(Auto("a.jpg"));
    QTest::mouseClick(list->ViewButton(1), Qt::LeftButton);
    EXPECT_EQ(viewed, QStringList({Auto("a.jpg")}));
    list->Field(1)->setText(Auto("missing.jpg"));
    list->ViewClick(1);
    // A path to a file that does not exist is reported instead of viewed.
    EXPECT_EQ(messages.texts(), QStringList({"File not found"}));

    struct Case {
        const char *text, *url;
    } cases[] = {
        {" youtube.example/watch?v=1 ", "http://youtube.example/watch?v=1"},
        {"HTTPS://Video.example/x", "HTTPS://Video.example/x"},
        {"ftp://files.example/clip", "ftp://files.example/clip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeVideoLink(c.text), QString(c.url));
    list->VideoField()->setText(" youtube.example/watch?v=1 ");
    QTest::mouseClick(list->VideoButton(), Qt::LeftButton);
    list->VideoField()->setText("   ");
    list->VideoViewClick();
    list->VideoField()->setText("http://");
    list->VideoViewClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("http://youtube.example/watch?v=1"));

    // Without a web browser the user is told where the video is.
    SetLinkOpener([&](const QUrl&) { return false; });
    messages.clear();
    list->VideoField()->setText("video.example/clip");
    QTest::mouseClick(list->VideoButton(), Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              QStringList({"No web browser could be started to show the page http://video.example/clip"}));

    SetSinglePhotoViewer(previousViewer);
    SetLinkOpener(previousOpener);
}
