/*
 * Turns a machine id read from a file into an 8-digit upper-case hex identity. VolumeSerialText
 * takes a copy of the file list under a lock, falling back to the system paths when the list is
 * empty. It reads each file in order, and DiskIdentityOf hashes the trimmed text behind a fixed
 * prefix with SHA-256. SetMachineIdFiles swaps the list.
 */
#include "core/login/DiskIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>

namespace kt {

namespace {

QMutex g_filesLock;
QStringList g_files;

QStringList SystemFiles()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

} // namespace

QString DiskIdentityOf(const QString& machineId)
{
    const QByteArray id = machineId.trimmed().toUtf8();
    if (id.isEmpty())
        return QString();
    // A keyed, program-specific hash: the same machine id gives another
    // value in any other program, and the value cannot be turned back.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayLiteral("KtOffline disk identity\n"));
    h.addData(id);
    const QByteArray digest = h.result();
    // The first 4 digest bytes give the 8 hex digits.
    return QString::fromLatin1(digest.left(4).toHex()).toUpper();
}

QString VolumeSerialText()
{
    QStringList files;
    {
        QMutexLocker lock(&g_filesLock);
        // The list is copied so that no file is read while the lock is held.
        files = g_files.isEmpty() ? SystemFiles() : g_files;
    }
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // At most 4096 bytes are read. A file holding only blanks gives an empty identity, and the
        // next file is tried.
        const QString id = DiskIdentityOf(QString::fromUtf8(f.read(4096)));
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

void SetMachineIdFiles(const QStringList& files)
{
    QMutexLocker lock(&g_filesLock);
    g_files = files;
}

} // namespace kt
