/*
 * Resolves a database path to its file with symbolic links followed, reads a file's device and
 * inode or hard-link count through stat, and builds the names of the files kept beside it by
 * appending fixed endings. AcceptedAsidePath builds on AcceptedRecordsPath, and
 * OtherRecordsFilesBeside calls AcceptedRecordsPath with an empty name to get the bare "-accepted"
 * ending. IsInTheMakingOf parses the names that InTheMakingPath builds.
 */
#include "platform/DatabaseFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kt {

namespace {

const QString kInTheMaking = QStringLiteral(".new-");

bool AsciiDigits(QStringView text)
{
    // An empty run of digits is rejected, so "db.new--7" and "db.new-7-" are not taken for files
    // in the making.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

} // namespace

QString DatabaseFileOf(const QString& databasePath)
{
    const QString file = QFileInfo(databasePath).canonicalFilePath();
    // canonicalFilePath is empty when no file is there, and the path as given is returned instead.
    return file.isEmpty() ? databasePath : file;
}

std::optional<FileIdentity> FileIdentityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

QList<FileIdentity> RegularFilesIn(const QString& folder)
{
    QList<FileIdentity> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        struct stat info {};
        // lstat does not follow links, and S_ISREG drops pipes, sockets and devices that
        // QDir::System lets through.
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back({quint64(info.st_dev), quint64(info.st_ino)});
    }
    return found;
}

QStringList OtherRecordsFilesBeside(const QString& databaseFile)
{
    const QFileInfo database(databaseFile);
    const QString own = AcceptedRecordsPath(database.fileName());
    const QString ending = AcceptedRecordsPath(QString());
    const QDir dir = database.absoluteDir();
    QStringList found;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        if (name.endsWith(ending) && name.size() > ending.size() && name != own)
            found << dir.filePath(name);
    return found;
}

qint64 FileNameCount(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // A file with two hard links gives 2, and a missing file gives 0.
    return qint64(info.st_nlink);
}

QString AcceptedRecordsPath(const QString& databaseFile)
{
    return databaseFile + QStringLiteral("-accepted");
}

QString AcceptedAsidePath(const QString& databaseFile)
{
    return AcceptedRecordsPath(databaseFile) + QStringLiteral("-aside");
}

QString ChangeLockPath(const QString& file)
{
    return file + QStringLiteral(".lock");
}

QString UploadLockPath(const QString& databaseFile)
{
    return databaseFile + QStringLiteral("-upload.lock");
}

QString InTheMakingPath(const QString& file, qint64 processId, quint64 count)
{
    return file + kInTheMaking + QString::number(processId) + QLatin1Char('-') + QString::number(count);
}

bool IsInTheMakingOf(const QString& file, const QString& name)
{
    const QString prefix = QFileInfo(file).fileName() + kInTheMaking;
    if (!name.startsWith(prefix))
        return false;
    const QStringView numbers = QStringView(name).mid(prefix.size());
    // This finds the first dash, so for file "/d/ads.db", the name "ads.db.new-1234-7" splits into
    // "1234" and "7" and matches. "ads.db.new-12-3-4" fails because "3-4" is not all digits.
    const qsizetype dash = numbers.indexOf(QLatin1Char('-'));
    return dash >= 0 && AsciiDigits(numbers.left(dash)) && AsciiDigits(numbers.mid(dash + 1));
}

} // namespace kt
