#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "tests/support/TestSupport.h"
#include <unistd.h>

using namespace kt;

namespace {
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
    IniFile ini(WriteText(dir, "; comment\r\n[Common]\r\n last_town = Vladivostok \r\nOther=1\r\n[Path]\r\nSkin=Skins\\first\\skin.ini\r\n"));
    EXPECT_EQ(ini.readString("COMMON", "LAST_TOWN", "x"), "Vladivostok");
    EXPECT_EQ(ini.readString("path", "skin", "x"), "Skins\\first\\skin.ini");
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
    ini.writeString("S", "K", QString(5000, QLatin1Char('x')));
    EXPECT_EQ(ini.readString("S", "K", "").size(), 2047);
}

TEST(IniFile, Cp1251FileIsRead)
{
    QTemporaryDir dir;
    IniFile ini(WriteText(dir, "[COMMON]\nLAST_TOWN=\xC2\xEB\xE0\xE4\xE8\xE2\xEE\xF1\xF2\xEE\xEA\n"));
    EXPECT_EQ(ini.readString("COMMON", "LAST_TOWN", ""), QStringLiteral("Владивосток"));
}

TEST(IniFile, UnwritableFolderRaisesUnableToWrite)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    IniFile ini(dir.filePath("t.ini"));
    EXPECT_THROW(ini.writeString("S", "K", "v"), IniWriteError);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(IniFile, WriteToAFolderPathRaisesUnableToWrite)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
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
    EXPECT_EQ(grid.size(), 2);
    EXPECT_EQ(grid.value("1"), "a");
    EXPECT_EQ(grid.value("key"), "first");   // as readString: the first of two equal keys
    EXPECT_EQ(ini.readString("Grid", "KEY", ""), "first");
    EXPECT_TRUE(ini.readSection("Missing").isEmpty());
}
