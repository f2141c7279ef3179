// A file that is no photo under a photo's name (a named pipe, a link to a
// device, a folder, a 2 GB file that begins as a JPEG): picked at Browse it
// is refused in words that name it and say what it is; met when the photo
// is copied at Save, the copy is refused so, and nothing is left in the
// photo folder. Each row runs in an address space with no room for the 2 GB
// file read whole, and a wait on a pipe is let go and told.

#include "core/db/DataModule.h"
#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "tests/support/OddPhotoFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

QByteArray SmallJpeg()
{
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    return EncodeJpeg(img, 85);
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(PhotoDoors, APickedFileThatIsNoPhotoIsRefusedAtBrowseNamedWithWhatItIs)
{
    for (const OddPhotoKind& kind : kOddPhotoKinds) {
        SCOPED_TRACE(kind.what);
        TempProgramFolder folder(QString{});
        const QString good = folder.path("pictures/good.jpg");
        const QString odd = folder.path("pictures/odd.jpg");
        Write(good, SmallJpeg());
        ASSERT_TRUE(MakeOddPhoto(kind, odd, SmallJpeg()));
        MessageRecorder messages;
        AddressSpaceBound bound;
        ASSERT_TRUE(bound.set());
        PipeWaitGuard guard(odd, kPatienceMs);
        EXPECT_FALSE(RefuseNonJpegFiles({good, odd}));
        EXPECT_FALSE(guard.end()) << "the check waited on the pipe";
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
        const QString text = messages.texts()[0];
        EXPECT_TRUE(text.contains("\"odd.jpg\"")) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(kind.words))) << text.toStdString();
        EXPECT_TRUE(RefuseNonJpegFiles({good}));
    }
}

TEST(PhotoDoors, AFileThatIsNoPhotoIsNeverCopiedAsOne)
{
    for (const OddPhotoKind& kind : kOddPhotoKinds) {
        SCOPED_TRACE(kind.what);
        TempProgramFolder folder;
        TDtModMain dm;
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        const QString odd = folder.path("in/odd.jpg");
        ASSERT_TRUE(MakeOddPhoto(kind, odd, SmallJpeg()));
        const QStringList before = QDir(PhotoFolder("photo\\auto\\")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        AddressSpaceBound bound;
        ASSERT_TRUE(bound.set());
        PipeWaitGuard guard(odd, kPatienceMs);
        QString error;
        try {
            CopyNewPhoto(odd, "photo\\auto\\", "auto", dm.DB1);
        } catch (const PhotoError& e) {
            error = e.message();
        }
        EXPECT_FALSE(guard.end()) << "the copy waited on the pipe";
        EXPECT_TRUE(error.contains("\"" + odd + "\"")) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(kind.words))) << error.toStdString();
        EXPECT_EQ(QDir(PhotoFolder("photo\\auto\\")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        dm.DB1.close();
    }
}

// A file larger than any photo is refused by its size before a byte of it
// is read: in an address space with room for a real photo but not for the
// 64 MB a photo may hold, Browse's check and the viewer's decode name the
// file as too large (reading it first, they ran out of memory).
TEST(PhotoDoors, AFileLargerThanAnyPhotoIsRefusedByItsSizeUnread)
{
    TempProgramFolder folder(QString{});
    const QString large = folder.path("pictures/large.jpg");
    ASSERT_TRUE(MakeOddPhoto(kOddPhotoKinds[3], large, SmallJpeg()));
    MessageRecorder messages;
    QString decoded;
    {
        AddressSpaceBound bound(rlim_t(48) << 20);
        ASSERT_TRUE(bound.set());
        EXPECT_FALSE(RefuseNonJpegFiles({large}));
        try {
            DecodeJpeg(large);
        } catch (const PhotoError& e) {
            decoded = e.message();
        }
    }
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("\"large.jpg\"")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains("it is larger than 64 MB")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(decoded.contains("\"" + large + "\"")) << decoded.toStdString();
    EXPECT_TRUE(decoded.contains("it is larger than 64 MB")) << decoded.toStdString();
}
