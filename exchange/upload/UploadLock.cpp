#include "exchange/upload/UploadLock.h"

#include <QDir>
#include <QFileInfo>

namespace kt {

QString ResolvedDatabasePath(const QString& databasePath)
{
    const QString file = QFileInfo(databasePath).canonicalFilePath();
    return file.isEmpty() ? databasePath : file;
}

FileSystemLock::Options UploadLock::OptionsFor(const QString& databaseFile, bool* heldElsewhere)
{
    FileSystemLock::Options options;
    options.permissionsOf = databaseFile;
    options.waitMs = 0;
    options.waiting = [heldElsewhere] { *heldElsewhere = true; };
    return options;
}

UploadLock::UploadLock(const QString& databasePath)
    : m_databaseFile(ResolvedDatabasePath(databasePath)), m_path(m_databaseFile + QStringLiteral("-upload.lock")),
      m_lock(m_path, FileSystemLock::On::File, OptionsFor(m_databaseFile, &m_heldElsewhere))
{
}

QString UploadLock::refusal() const
{
    if (held())
        return QString();
    if (m_heldElsewhere)
        return QStringLiteral("Another copy of the program is uploading from the database file %1. Nothing is sent: "
                              "upload again once that upload has ended.")
            .arg(QDir::toNativeSeparators(m_databaseFile));
    return QStringLiteral("The upload's lock %1 cannot be taken: %2. Nothing is sent: the upload could not make sure "
                          "that no other copy of the program uploads from the database file %3 at the same time.")
        .arg(QDir::toNativeSeparators(m_path), m_lock.why(), QDir::toNativeSeparators(m_databaseFile));
}

} // namespace kt
