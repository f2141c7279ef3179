// What the door says of a name that holds no regular file: the kind of file
// there, never the system's words for the open that failed on it.
#include "platform/RegularFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace kt {
namespace {

// Wraps the shared socket maker so that it takes the encoded name, as the system calls in the
// other cases do; every case then has one signature, a maker that gets the bytes of a path and
// reports whether it put something there.
bool MakeSocket(const QByteArray& name)
{
    return test::MakeSocketFile(QFile::decodeName(name));
}

// Every kind of non-regular file that can stand at a name, with the reason text ReadRegularFile
// and RegularFileRefusal must give for it. A link that leads nowhere counts as missing, with no
// reason, and not as a refusal.
TEST(RegularFile, WhatIsThereInsteadIsSaidAsWhatItIs)
{
    // One row per kind: a name for the trace, a maker for the thing at the path, whether links are
    // followed, the read result expected and the exact reason expected.
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> make;
        bool followLinks;
        RegularFileRead read;
        const char* why;
    };
    const Case cases[] = {
        {"a socket", MakeSocket, true, RegularFileRead::NotRegular, "it is a socket, not a regular file"},
        {"a link that leads round in a loop", [](const QByteArray& n) { return ::symlink(n.constData(), n.constData()) == 0; },
         true, RegularFileRead::NotRegular, "it is a symbolic link that leads round in a loop, not a regular file"},
        {"a link, not followed", [](const QByteArray& n) { return ::symlink("/dev/zero", n.constData()) == 0; }, false,
         RegularFileRead::NotRegular, "it is a symbolic link, not a regular file"},
        {"a link to a device", [](const QByteArray& n) { return ::symlink("/dev/zero", n.constData()) == 0; }, true,
         RegularFileRead::NotRegular, "it is a device, not a regular file"},
        {"a named pipe", [](const QByteArray& n) { return ::mkfifo(n.constData(), 0644) == 0; }, true,
         RegularFileRead::NotRegular, "it is a named pipe, not a regular file"},
        {"a link that leads nowhere", [](const QByteArray& n) { return ::symlink("nowhere", n.constData()) == 0; }, true,
         RegularFileRead::Missing, ""},
    };
    // A fresh temporary folder for each case, so the fixed name "name" never exists beforehand;
    // symlink and mkfifo fail on an existing name, and the ASSERT would stop the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("name"));
        ASSERT_TRUE(c.make(QFile::encodeName(path)));
        QByteArray bytes;
        QString why;
        // The bound of 1024 bytes plays no part here, because nothing at the name is a regular
        // file and so nothing is read.
        EXPECT_EQ(ReadRegularFile(path, 1024, c.followLinks, &bytes, &why), c.read);
        EXPECT_EQ(why.toStdString(), c.why);
        // RegularFileRefusal is called only with links followed, so it is checked only in the
        // cases that follow them; the not-followed link has no followed counterpart to compare
        // with.
        if (c.followLinks) {
            EXPECT_EQ(RegularFileRefusal(path, 1024, true).toStdString(), c.why);
        }
    }
}

// A file over the bound is refused unread, with its size and the bound.
TEST(RegularFile, AFileOverTheBoundIsRefusedWhole)
{
    // A file of exactly 3 × 1024 × 1024 bytes, made by resize rather than by writing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(3 * 1024 * 1024));
    f.close();
    QByteArray bytes;
    QString why;
    // With a bound of 2 MB the 3 MB file is refused and nothing reaches bytes; the reason states
    // both sizes in MB of 1024 × 1024 bytes.
    EXPECT_EQ(ReadWholeRegularFile(path, 2 * 1024 * 1024, &bytes, &why), WholeFileRead::Refused);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(why, QStringLiteral("it is too large (3 MB, where no such file is larger than 2 MB)"));
    // The same file with the bound set to its exact size is read whole, so a file as large as the
    // bound passes.
    EXPECT_EQ(ReadWholeRegularFile(path, 3 * 1024 * 1024, &bytes, &why), WholeFileRead::Read);
    EXPECT_EQ(bytes.size(), 3 * 1024 * 1024);
}

} // namespace
} // namespace kt
