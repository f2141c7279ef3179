// A file that is no photo under a stored photo's name (a named pipe, a link
// to a device, a folder, a 2 GB file that begins as a JPEG): the viewer of
// the ad's photos opens, shows the good ones, and tells the odd one by name
// with what it is where it would be shown. Each row runs in an address
// space with no room for the 2 GB file read whole.

#include "core/photos/PhotoFiles.h"
#include "mainwin/dialogs/PhotoViewer.h"
#include "tests/support/OddPhotoFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

QByteArray Jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    return EncodeJpeg(img, 80);
}

} // namespace

TEST(PhotoViewerOddFiles, AStoredFileThatIsNoPhotoIsToldByNameAndTheOthersShown)
{
    for (const OddPhotoKind& kind : kOddPhotoKinds) {
        SCOPED_TRACE(kind.what);
        TempProgramFolder folder(QString{});
        const QString dir = PhotoFolder("photo\\auto\\");
        QDir().mkpath(dir);
        for (const char* name : {"a.jpg", "c.jpg"}) {
            QFile f(dir + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Jpeg(400, 300));
        }
        ASSERT_TRUE(MakeOddPhoto(kind, dir + "odd.jpg", Jpeg(400, 300)));

        AddressSpaceBound bound;
        ASSERT_TRUE(bound.set());
        PipeWaitGuard guard(dir + "odd.jpg", kPatienceMs);
        const QStringList paths = RowPhotoPaths("a.jpg;odd.jpg;c.jpg", "photo\\auto\\");
        ASSERT_EQ(paths, QStringList({dir + "a.jpg", dir + "odd.jpg", dir + "c.jpg"}));
        TFrmViewPhoto viewer;
        viewer.SetPhotoPaths(paths);
        viewer.show();
        EXPECT_EQ(viewer.LabelName->text(), "a.jpg");
        EXPECT_FALSE(viewer.Thumbs[0]->pixmap().isNull());
        EXPECT_TRUE(viewer.Thumbs[1]->pixmap().isNull());
        EXPECT_FALSE(viewer.Thumbs[2]->pixmap().isNull());

        viewer.ThumbnailClick(2);
        EXPECT_EQ(viewer.LabelName->text(), "odd.jpg");
        EXPECT_TRUE(viewer.LabelSize->text().contains(QLatin1String(kind.words))) << viewer.LabelSize->text().toStdString();
        EXPECT_TRUE(viewer.Thumbs[1]->toolTip().contains("odd.jpg")) << viewer.Thumbs[1]->toolTip().toStdString();

        viewer.ThumbnailClick(3);
        EXPECT_EQ(viewer.LabelName->text(), "c.jpg");
        EXPECT_TRUE(viewer.LabelSize->text().endsWith("(400x300)")) << viewer.LabelSize->text().toStdString();
        viewer.close();
        EXPECT_FALSE(guard.end()) << "the viewer waited on the pipe";
    }
}
