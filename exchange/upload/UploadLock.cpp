/*
 * Decides whether an upload of a database file may start. A file with more than one hard-link name
 * is refused before any lock is tried. Otherwise the byte lock on the database file is taken, and
 * only once that is held the lock file beside it. The start check and the warning only count the
 * names; the constructor tries each lock once, and refusal() explains a missing hold from the
 * state left.
 */
#include "exchange/upload/UploadLock.h"

#include "platform/DatabaseFileNames.h"

#include <QDir>

namespace kt {

namespace {

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Shared by the start check and refusal(), so both report a file of several names in the same
// words.
QString NamesRefusal(const QString& databaseFile, qint64 names)
{
    return QStringLiteral("The database file %1 has %2 names in the file system (hard links). Nothing is sent: what an "
                          "upload keeps beside the file under one name is not found under another, so the same ads "
                          "could be posted twice. Upload again once the file has one name: replace its other names "
                          "by symbolic links to it.")
        .arg(Native(databaseFile))
        .arg(names);
}

} // namespace

QString UploadStartRefusal(const QString& databasePath)
{
    const QString file = DatabaseFileOf(databasePath);
    const qint64 names = FileNameCount(file);
    // A count of one or less gives an empty text, and the upload goes on to take its lock.
    return names > 1 ? NamesRefusal(file, names) : QString();
}

QString DatabaseNamesWarning(const QString& databasePath)
{
    const QString file = DatabaseFileOf(databasePath);
    const qint64 names = FileNameCount(file);
    if (names <= 1)
        return QString();
    return QStringLiteral("The database file %1 has %2 names in the file system (hard links). SQLite keeps the file's "
                          "journal beside the name it is opened by, so a crash while the file is in use under two "
                          "names can damage it; and what an upload keeps beside the file under one name is not found "
                          "under another, so the same ads could be posted twice: no upload sends anything while the "
                          "file has more than one name. Replace its other names by symbolic links to it (the command "
                          "find / -samefile %1 lists them).")
        .arg(Native(file))
        .arg(names);
}

FileSystemLock::Options UploadLock::OptionsFor(const QString& databaseFile, bool* heldElsewhere)
{
    FileSystemLock::Options options;
    options.permissionsOf = databaseFile;
    options.waitMs = 0;
    // The callback keeps a pointer to the member: refusal() reads it to tell another copy's hold
    // from a lock that failed.
    options.waiting = [heldElsewhere] { *heldElsewhere = true; };
    return options;
}

UploadLock::UploadLock(const QString& databasePath)
    : m_databaseFile(DatabaseFileOf(databasePath)), m_path(UploadLockPath(m_databaseFile)),
      m_names(FileNameCount(m_databaseFile))
{
    // With several names m_fileLock stays null; refusal() returns on the name count before it
    // would read it.
    if (m_names > 1)
        return;
    m_fileLock = std::make_unique<FileByteLock>(m_databaseFile, kUploadLockByte);
    // The lock file is tried only under the byte lock, so held() needs both.
    if (m_fileLock->held())
        m_lock = std::make_unique<FileSystemLock>(m_path, FileSystemLock::On::File,
                                                  OptionsFor(m_databaseFile, &m_heldElsewhere));
}

bool UploadLock::held() const
{
    return m_lock && m_lock->held();
}

QString UploadLock::refusal() const
{
    if (held())
        return QString();
    if (m_names > 1)
        return NamesRefusal(m_databaseFile, m_names);
    // Either lock held by another counts as another copy uploading.
    if (m_fileLock->heldElsewhere() || m_heldElsewhere)
        return QStringLiteral("Another copy of the program is uploading from the database file %1. Nothing is sent: "
                              "upload again once that upload has ended.")
            .arg(Native(m_databaseFile));
    // When the byte lock was taken but the lock file was not, the lock file's path and its own
    // reason are named instead.
    const bool fileLockFailed = !m_fileLock->held();
    return QStringLiteral("The upload's lock %1 cannot be taken: %2. Nothing is sent: the upload could not make sure "
                          "that no other copy of the program uploads from the database file %3 at the same time.")
        .arg(fileLockFailed ? QStringLiteral("on the database file itself") : Native(m_path),
             fileLockFailed ? m_fileLock->why() : m_lock->why(), Native(m_databaseFile));
}

} // namespace kt
