/*
 * Tests the photo viewer and its helpers. RowPhotoPaths turns an ad's semicolon list into paths
 * inside the photo folder, and ShowRowPhotos and ShowSinglePhoto build on it. The size-text
 * formatters are checked as well. TFrmViewPhoto gets its paths through SetPhotoPaths and chooses
 * the layout, the fit and the thumbnails when shown. TRSForm shows one photo at real size, with
 * scroll bars and dragging. Each test works in a temporary program folder.
 */
#include "core/photos/PhotoFiles.h"
#include "mainwin/dialogs/PhotoViewer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

// Creates the parent folders, writes a plain-colour JPEG at quality 75 and returns the path so the
// calls can be collected.
QString WriteJpeg(const QString& path, int w, int h)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(EncodeJpeg(img, 75));
    return path;
}

} // namespace

TEST(PhotoViewer, RowPathsLeaveOutMissingAndForeignNames)
{
    TempProgramFolder folder(QString{});
    const QString a = WriteJpeg(folder.path("photo/auto/a.jpg"), 8, 8);
    const QString b = WriteJpeg(folder.path("photo/auto/b.jpg"), 8, 8);
    WriteJpeg(folder.path("secret.jpg"), 8, 8);
    // The trailing ';' yields no empty entry.
    EXPECT_EQ(RowPhotoPaths("a.jpg;b.jpg;", "photo\\auto\\"), QStringList({a, b}));
    // secret.jpg exists, so it is dropped for lying outside the photo folder, while gone.jpg is
    // dropped for being missing.
    EXPECT_EQ(RowPhotoPaths("a.jpg;gone.jpg;../../secret.jpg", "photo\\auto\\"), QStringList({a}));

    MessageRecorder messages;
    // An empty list shows nothing and reports nothing.
    ShowRowPhotos("", "photo\\auto\\");
    EXPECT_TRUE(messages.messages().empty());
    // When every name is dropped, a single message is shown.
    ShowRowPhotos("gone.jpg;..\\secret.jpg", "photo\\auto\\");
    EXPECT_EQ(messages.texts(), QStringList({"Files of photos are damaged or lost."}));
    // A missing single photo adds no message, so the count stays at one.
    ShowSinglePhoto(folder.path("no/such/folder/x.jpg"));   // nothing, no modal window
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST(PhotoViewer, SizeText)
{
    // 2048000 / 1024 / 1024 = 1.953..., written with a decimal comma and followed by the pixel
    // size.
    EXPECT_EQ(PhotoSizeText(2048000, QSize(1600, 1200)), "1,953 Mb (1600x1200)");
    EXPECT_EQ(FileSizeText(0), "0 bytes");
    // Values below 1024 stay in bytes; from 1024 on they become KB, e.g. 1536 gives 1,5.
    EXPECT_EQ(FileSizeText(1023), "1023 bytes");
    EXPECT_EQ(FileSizeText(2048), "2 KB");
    EXPECT_EQ(FileSizeText(1536), "1,5 KB");
}

TEST(PhotoViewer, OneSmallPhotoAtItsOwnSizeWithoutThumbnails)
{
    TempProgramFolder folder(QString{});
    const QString small = WriteJpeg(folder.path("photo/auto/small.jpg"), 400, 300);
    TFrmViewPhoto viewer;
    viewer.SetPhotoPaths({small});
    viewer.show();
    EXPECT_TRUE(viewer.ThumbColumn->isHidden());
    // With a single photo the thumbnail column is hidden and its space goes to the photo.
    EXPECT_EQ(viewer.Photo->width(), 614 - 9);   // 96 wider than with thumbnails
    // 400x300 fits in the photo area, so it is shown at its own size.
    EXPECT_EQ(viewer.FitMode, TFrmViewPhoto::Fit::OwnSize);
    EXPECT_EQ(viewer.LabelName->text(), "small.jpg");
    EXPECT_TRUE(viewer.LabelSize->text().endsWith(" (400x300)"));
    viewer.close();
}

TEST(PhotoViewer, ThumbnailsSwitchPhotosAndFitLargeOnes)
{
    TempProgramFolder folder(QString{});
    QStringList paths;
    paths << WriteJpeg(folder.path("photo/auto/big.jpg"), 1600, 1200);
    paths << WriteJpeg(folder.path("photo/auto/small.jpg"), 400, 300);
    QFile bad(folder.path("photo/auto/bad.jpg"));
    bad.open(QIODevice::WriteOnly);
    bad.write("not a picture");
    bad.close();
    paths << bad.fileName();
    for (int i = 4; i <= 8; ++i)
        paths << WriteJpeg(folder.path(QString("photo/auto/p%1.jpg").arg(i)), 64, 48);

    TFrmViewPhoto viewer;
    viewer.SetPhotoPaths(paths);
    viewer.show();
    EXPECT_FALSE(viewer.ThumbColumn->isHidden());
    EXPECT_EQ(viewer.Photo->width(), 614 - 96 - 9);
    // 1600x1200 is larger than the area, so it is scaled to fit.
    EXPECT_EQ(viewer.FitMode, TFrmViewPhoto::Fit::Fitted);
    EXPECT_EQ(viewer.LabelName->text(), "big.jpg");
    EXPECT_TRUE(viewer.FocusMarks[0]->isVisibleTo(&viewer));

    // Six thumbnails: the undecodable one stays empty; photos 7 and 8 get none.
    for (int k = 0; k < 6; ++k) {
        const bool filled = !viewer.Thumbs[k]->pixmap().isNull();
        EXPECT_EQ(filled, k != 2) << k;
        if (filled) {
            // Every decodable photo here is 4:3, so each filled thumbnail is 80x60.
            EXPECT_EQ(viewer.Thumbs[k]->pixmap().size(), QSize(80, 60));
        }
    }

    // Thumbs is indexed from 0, while ThumbnailClick below counts from 1: ThumbnailClick(2) is the
    // photo already shown at index 1.
    QTest::mouseClick(viewer.Thumbs[1], Qt::LeftButton);
    EXPECT_EQ(viewer.CurrentPhotoIndex, 1);
    EXPECT_EQ(viewer.FitMode, TFrmViewPhoto::Fit::OwnSize);
    EXPECT_EQ(viewer.LabelName->text(), "small.jpg");
    EXPECT_TRUE(viewer.FocusMarks[1]->isVisibleTo(&viewer));
    EXPECT_FALSE(viewer.FocusMarks[0]->isVisibleTo(&viewer));

    // The photo already shown: nothing changes. A photo that does not load:
    // the labels stay as they were.
    viewer.ThumbnailClick(2);
    EXPECT_EQ(viewer.CurrentPhotoIndex, 1);
    // Photo 3 is bad.jpg: the index moves to 2, but the labels keep small.jpg's name.
    viewer.ThumbnailClick(3);
    EXPECT_EQ(viewer.CurrentPhotoIndex, 2);
    EXPECT_EQ(viewer.LabelName->text(), "small.jpg");

    // Escape closes and empties the viewer.
    QTest::keyClick(&viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible());
    // Closing also drops the thumbnails' pictures.
    EXPECT_TRUE(viewer.Thumbs[0]->pixmap().isNull());
}

TEST(PhotoViewer, RealSizeScrollsAndPansUpToTheEdges)
{
    TempProgramFolder folder(QString{});
    {
        // The block ends the small form's life before the big one is built.
        TRSForm small(WriteJpeg(folder.path("s.jpg"), 300, 200), "s.jpg");
        small.show();
        EXPECT_EQ(small.windowTitle(), "View photo s.jpg [300x200] - real size");
        EXPECT_TRUE(small.ScrollBarHor->isHidden());
        EXPECT_TRUE(small.ScrollBarVert->isHidden());
        EXPECT_EQ(small.RealSizeImage->size(), QSize(300, 200));
        // A picture smaller than the panel is centred horizontally in it.
        EXPECT_EQ(small.RealSizeImage->x(), (small.Panel->width() - 300) / 2);
    }
    TRSForm big(WriteJpeg(folder.path("b.jpg"), 2000, 1500), "b.jpg");
    big.show();
    EXPECT_FALSE(big.ScrollBarHor->isHidden());
    EXPECT_FALSE(big.ScrollBarVert->isHidden());
    EXPECT_EQ(big.RealSizeOffset, QPoint(0, 0));
    const int w = big.RealSizeImage->width();
    // The horizontal range is the part of the 2000-pixel picture that does not fit, e.g. 1400 when
    // 600 pixels show.
    EXPECT_EQ(big.ScrollBarHor->maximum(), 2000 - w);

    // Moving the scroll bar moves the offset on the same axis.
    big.ScrollBarVert->setValue(100);
    EXPECT_EQ(big.RealSizeOffset, QPoint(0, 100));

    // Dragging to the left far beyond the picture's right edge stops there.
    for (int i = 0; i < 6; ++i) {
        big.DragStart(QPoint(450, 50));
        for (int x = 443; x > 0; x -= 7)
            big.DragMove(QPoint(x, 50));
    }
    big.DragEnd();
    EXPECT_EQ(big.RealSizeOffset.x(), 2000 - w);
    // A horizontal drag leaves the vertical offset set by the scroll bar.
    EXPECT_EQ(big.RealSizeOffset.y(), 100);
    EXPECT_EQ(big.ScrollBarHor->value(), 2000 - w);

    // A larger window pulls the offset back inside the picture.
    big.resize(1900, 600);
    EXPECT_LE(big.RealSizeOffset.x() + big.RealSizeImage->width(), 2000);
}

// "Real size" on a file whose header claims more than a decode may take.
TEST(PhotoViewer, RealSizeOfAHugeClaimIsRefusedWithAMessage)
{
    TempProgramFolder folder(QString{});
    const QString path = WriteJpeg(folder.path("huge.jpg"), 16, 16);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // Only the claimed size changes; the data stays that of a 16x16 picture, so a refusal can only
    // come from the claim.
    bytes.replace(sof + 5, 4, "\xFF\xDC\xFF\xDC");   // 65500 x 65500
    f.seek(0);
    f.write(bytes);
    f.close();
    MessageRecorder messages;
    TRSForm real(path, "huge.jpg");
    // The form reports it did not load and shows exactly one message.
    EXPECT_FALSE(real.loaded());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("is too large to show: 65500 x 65500 pixels")));
}
