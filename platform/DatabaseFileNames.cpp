#include "platform/DatabaseFileNames.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kt {

namespace {

const QString kInTheMaking = QStringLiteral(".new-");

bool AsciiDigits(QStringView text)
{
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
    return file.isEmpty() ? databasePath : file;
}

qint64 FileNameCount(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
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
    const qsizetype dash = numbers.indexOf(QLatin1Char('-'));
    return dash >= 0 && AsciiDigits(numbers.left(dash)) && AsciiDigits(numbers.mid(dash + 1));
}

} // namespace kt
