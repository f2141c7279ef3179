#include "exchange/upload/UploadRefusalLook.h"

#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"
#include "core/db/DatabaseWritable.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/upload/UploadLock.h"
#include "platform/DatabaseFileNames.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace kt {

namespace {

// A file the upload reads (the records kept beside the database, their
// aside file) or locks there that is no regular file, or cannot be read.
// Nothing is read of it, and nothing waits for a writer of a named pipe.
QString FileBesideRefusal(const QString& databasePath)
{
    const AcceptedAdsFile records(databasePath);
    for (const QString& path : {records.path(), records.asidePath()}) {
        QByteArray bytes;
        QString why;
        const RegularFileRead read = ReadRegularFile(path, 0, true, &bytes, &why);
        if (read == RegularFileRead::NotRegular || read == RegularFileRead::Failed)
            return QStringLiteral("The file %1 beside the database cannot be read: %2.")
                .arg(QDir::toNativeSeparators(path), why);
    }
    for (const QString& path : {records.lockPath(), UploadLockPath(DatabaseFileOf(databasePath))}) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return QStringLiteral("The file %1 beside the database cannot be used: %2.")
                .arg(QDir::toNativeSeparators(path), NotRegularFileWords(info.st_mode));
    }
    return QString();
}

// Whether the database can take the upload's marks now: one try on a
// connection of its own, which waits for no lock. A program that only
// reads the file is no refusal: the upload waits for readers.
QString DatabaseRefusalNow(const QString& databasePath)
{
    if (DatabaseIsDamaged(databasePath))
        return DatabaseWriteRefusalText(databasePath, WriteProbe{WriteRefusal::Damaged, QString()});
    const std::function<bool()> noWait = [] { return true; };
    Database db;
    return DatabaseWriteRefusalText(
        databasePath, OpenAndProbeDatabaseWrites(db, databasePath, 0, noWait, Database::ProbeDepth::ToWrite));
}

} // namespace

QString UploadRefusalNow(const QString& databasePath, const QString& settingsFile)
{
    if (QString why = UploadStartRefusal(databasePath); !why.isEmpty())
        return why;
    if (QString why = FileBesideRefusal(databasePath); !why.isEmpty())
        return why;
    QList<AcceptedAd> kept;
    if (QString why; !AcceptedAdsFile(databasePath).read(&kept, &why))
        return why;
    if (const QString why = RegularFileRefusal(settingsFile, IniFile::kMaxFileBytes, true); !why.isEmpty())
        return SettingsFileRefusalText(settingsFile, why);
    return DatabaseRefusalNow(databasePath);
}

} // namespace kt
