/*
 * Tests IniFile: sections and keys matched regardless of case with trimmed values, defaults for a
 * missing file, section or key, an owner-only file created by the first write, values cut to 2047
 * characters, windows-1251 and UTF-8 lines read side by side, writes refused with IniWriteError
 * where the folder or file can't be used, and multi-key writes and whole-section reads. A write
 * changes only the bytes of its own line. The last pair of tests reruns this test program as two
 * child processes, each told by an environment variable to run only Writer, and checks that
 * neither loses the other's keys.
 */
#include "platform/IniFile.h"

#include "tests/support/OverridePower.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace kt;

namespace {
// Writes the given bytes unchanged to t.ini, replacing any earlier content, and returns its path;
// the line-preserving test calls it again to reset the file before each case.
QString WriteText(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString p = dir.filePath(QStringLiteral("t.ini"));
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return p;
}
} // namespace

TEST(IniFile, NamesMatchWithoutCaseAndValuesAreTrimmed)
{
    QTemporaryDir dir;
    // CRLF line ends, a leading comment line and spaces around the key and value all appear here,
    // so the lookups below test trimming and case folding together.
    IniFile ini(WriteText(dir, "; comment\r\n[Common]\r\n last_town = Vladivostok \r\nOther=1\r\n[Path]\r\nSkin=Skins\\first\\skin.ini\r\n"));
    EXPECT_EQ(ini.readString("COMMON", "LAST_TOWN", "x"), "Vladivostok");
    EXPECT_EQ(ini.readString("path", "skin", "x"), "Skins\\first\\skin.ini");
    // Keys are scoped to their section: Skin exists only under [Path], so the default comes back.
    EXPECT_EQ(ini.readString("COMMON", "Skin", "dflt"), "dflt");   // other section's key
    EXPECT_EQ(ini.readString("Nope", "Other", "dflt"), "dflt");
}

TEST(IniFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("new.ini"));
    EXPECT_EQ(ini.readString("COMMON", "A", "d"), "d");
    ini.writeString("COMMON", "A", "1");
    ini.writeString("Grid", "1", "0100000050");
    // Written in lower case, yet it lands in the existing [COMMON] section, as the header counts
    // below confirm.
    ini.writeString("common", "b", "2");
    EXPECT_EQ(ini.readString("COMMON", "A", "d"), "1");
    EXPECT_EQ(ini.readString("COMMON", "B", "d"), "2");
    EXPECT_EQ(ini.readString("GRID", "1", "d"), "0100000050");
    // Written owner-only.
    EXPECT_EQ(QFile::permissions(ini.path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // One [COMMON] section, no duplicate: rewriting a key keeps the other keys.
    QFile f(ini.path());
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    EXPECT_EQ(text.count("[COMMON]"), 1);
    EXPECT_EQ(text.count("common"), 0);
}

TEST(IniFile, LongValuesAreCutTo2047Characters)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("t.ini"));
    // 5000 characters are written and 2047 read back.
    ini.writeString("S", "K", QString(5000, QLatin1Char('x')));
    EXPECT_EQ(ini.readString("S", "K", "").size(), 2047);
}

TEST(IniFile, Cp1251FileIsRead)
{
    QTemporaryDir dir;
    // The value bytes are windows-1251, which the file is read in since they are not valid UTF-8.
    IniFile ini(WriteText(dir, "[COMMON]\nLAST_TOWN=\xC2\xEB\xE0\xE4\xE8\xE2\xEE\xF1\xF2\xEE\xEA\n"));
    EXPECT_EQ(ini.readString("COMMON", "LAST_TOWN", ""), QStringLiteral("Владивосток"));
}

TEST(IniFile, UnwritableFolderRaisesUnableToWrite)
{
    QTemporaryDir dir;
    // With the folder left read and execute only, the write below must fail; the guard keeps it
    // from succeeding through extra privileges.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    IniFile ini(dir.filePath("t.ini"));
    {
        const test::WithoutOverridePower asAUser;
        EXPECT_THROW(ini.writeString("S", "K", "v"), IniWriteError);
    }
    // Write permission is restored so QTemporaryDir can remove the folder afterwards.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that is there but cannot be read is not rewritten with what the
// write sets alone: the write is refused and the file keeps every byte.
TEST(IniFile, AWriteNeverReplacesAFileItCannotRead)
{
    const QByteArray text = "[COMMON]\nDB_PATH=ads.kdb\nALONE_IN_THE_DARK=1\n";
    struct Case {
        const char* name;
        std::function<void(IniFile&)> write;
    };
    const Case cases[] = {
        {"one key", [](IniFile& ini) { ini.writeString("COMMON", "DISPATHER_PATH", "http://x/"); }},
        {"several keys", [](IniFile& ini) { ini.writeStrings("CONNECT", {{"Timeout", "0"}, {"Proxy", ""}}); }},
        {"a key deleted", [](IniFile& ini) { ini.deleteKey("COMMON", "DB_PATH"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = WriteText(dir, text);
        // The file is made write-only for its owner, so it exists but can't be read; the assertion
        // inside the guard confirms this before each write is tried.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
        IniFile ini(path);
        {
            const test::WithoutOverridePower asAUser;
            ASSERT_FALSE(QFile(path).open(QIODevice::ReadOnly));
            EXPECT_THROW(c.write(ini), IniWriteError);
        }
        // Read permission comes back only so the bytes can be compared with what was written at
        // the start.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(test::FileBytes(path), text);
    }
}

TEST(IniFile, WriteToAFolderPathRaisesUnableToWrite)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    // The path names a folder, so no file can be written there.
    IniFile ini(dir.filePath("sub"));
    try {
        ini.writeString("S", "K", "v");
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Unable to write to "));
    }
}

TEST(IniFile, SeveralKeysInOneWrite)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("t.ini"));
    ini.writeString("Grid", "2", "old");
    ini.writeString("Other", "k", "v");
    // The section is named "GRID" while the file holds "Grid"; key 2 is rewritten in place and
    // keys 1 and 3 are added after it, which is why keys() returns "2", "1", "3". The line break
    // inside a value is stored as a space.
    ini.writeStrings("GRID", {{"1", "a"}, {"2", "b"}, {"3", "line\nbreak"}});
    EXPECT_EQ(ini.readString("Grid", "1", ""), "a");
    EXPECT_EQ(ini.readString("Grid", "2", ""), "b");
    EXPECT_EQ(ini.readString("Grid", "3", ""), "line break");
    EXPECT_EQ(ini.readString("Other", "k", ""), "v");
    EXPECT_EQ(ini.keys("Grid"), QStringList({"2", "1", "3"}));
}

TEST(IniFile, WholeSectionInOneRead)
{
    QTemporaryDir dir;
    IniFile ini(WriteText(dir, "[Grid]\n1=a\nKey=first\nkey=second\n[Other]\n2=b\n"));
    const QHash<QString, QString> grid = ini.readSection("GRID");
    // Two entries, not three: the two keys that differ only in case count once.
    EXPECT_EQ(grid.size(), 2);
    EXPECT_EQ(grid.value("1"), "a");
    EXPECT_EQ(grid.value("key"), "first");   // as readString: the first of two equal keys
    EXPECT_EQ(ini.readString("Grid", "KEY", ""), "first");
    EXPECT_TRUE(ini.readSection("Missing").isEmpty());
}

namespace {
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

// A file of mixed line ends and code pages: each line reads in its own code
// page, and a write changes the bytes of its own line and nothing else.
TEST(IniFile, EachLineReadsOnItsOwnAndWritesKeepOtherLines)
{
    // The file starts with a byte-order mark, mixes CRLF and LF ends, holds one UTF-8 value, one
    // single-byte value and a comment with a byte that is not valid UTF-8, and its last line has
    // no line end.
    const QByteArray original = "\xEF\xBB\xBF[A]\r\nname=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n"
                                "old=\xC0\xE1\r\n; note \xFF\n\n[B]\nx=1";
    QTemporaryDir dir;
    const QString path = WriteText(dir, original);
    IniFile ini(path);
    EXPECT_EQ(ini.readString("A", "name", ""), QStringLiteral("Привет"));
    EXPECT_EQ(ini.readString("A", "old", ""), QStringLiteral("Аб"));
    EXPECT_EQ(ini.readString("B", "x", ""), QStringLiteral("1"));

    struct Case {
        const char* section;
        const char* key;
        QString value;
        QByteArray expected;
    };
    // Changing x changes only that value byte; writing a value equal to the stored one leaves
    // every byte as it was; a new key goes right after [A]'s last key with that section's CRLF
    // end, its value in UTF-8; a new section is added after closing the unterminated last line and
    // a blank line.
    const Case cases[] = {
        {"b", "X", "2", QByteArray(original).replace("x=1", "x=2")},
        {"A", "name", QStringLiteral("Привет"), original},
        {"A", "new", QStringLiteral("ё"), QByteArray(original).replace("old=\xC0\xE1\r\n", "old=\xC0\xE1\r\nnew=\xD1\x91\r\n")},
        {"C", "k", "v", original + "\r\n\r\n[C]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The same IniFile is reused while the file is reset under it, so each write must work
        // from the file's current bytes.
        WriteText(dir, original);
        ini.writeString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(ReadBytes(path), c.expected);
    }
    WriteText(dir, original);
    // Deleting a key removes its whole line, including its CRLF.
    ini.deleteKey("A", "old");
    EXPECT_EQ(ReadBytes(path), QByteArray(original).replace("old=\xC0\xE1\r\n", ""));
}

// Writers in two processes, each writing keys of its own: every key is kept.
// The second process is this test program again, running only the writer below.
TEST(IniFileProcesses, TwoProcessesLoseNoWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    constexpr int kKeys = 150;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* prefix : {"p", "q"}) {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The job travels as "path|prefix|count"; the two writers use prefixes p and q, so all 300
        // keys in section S are distinct.
        env.insert(QStringLiteral("KT_INI_WRITER"), path + QLatin1Char('|') + QLatin1String(prefix) + QLatin1Char('|')
                                                         + QString::number(kKeys));
        proc->setProcessEnvironment(env);
        proc->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=IniFileProcesses.Writer")});
        writers.push_back(std::move(proc));
    }
    for (auto& w : writers) {
        // Each writer gets up to 120 seconds; its output is printed if it exits with an error.
        ASSERT_TRUE(w->waitForFinished(120000));
        EXPECT_EQ(w->exitCode(), 0) << w->readAllStandardOutput().toStdString();
    }
    EXPECT_EQ(IniFile(path).keys(QStringLiteral("S")).size(), 2 * kKeys);
}

TEST(IniFileProcesses, Writer)
{
    const QStringList job = qEnvironmentVariable("KT_INI_WRITER").split(QLatin1Char('|'));
    // Run directly, without the parent's environment variable, this test skips.
    if (job.size() != 3)
        GTEST_SKIP() << "runs only as the second process of TwoProcessesLoseNoWrites";
    IniFile ini(job[0]);
    // Each key is written by its own writeString call, so any update lost between the two
    // processes would leave fewer than 2 * kKeys keys.
    for (int i = 0; i < job[2].toInt(); ++i)
        ini.writeString(QStringLiteral("S"), job[1] + QString::number(i), QString::number(i));
}
