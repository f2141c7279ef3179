#pragma once
// The names of a database file and of every file the program keeps beside
// it: which file a database path names, how many names that file has, and
// what each file beside it is called and why it is there. Every user of
// those files takes their names from here.
//
// Beside the database "<database>" (its path with symbolic links followed,
// so that a symbolic link to the file and the file's own path meet the same
// files), the program keeps:
//  - "<database>-accepted": the site's numbers of the ads it accepted,
//    until their rows are marked (exchange/upload/AcceptedAds.h);
//  - "<database>-accepted-aside": such records whose rows now hold another
//    ad, kept for the user to check on the site;
//  - "<file>.new-<process id>-<count>": a new file of either of those two,
//    written whole and synced before it is renamed over <file>; one that a
//    run left (ended before the rename) is taken or removed at the next start;
//  - "<database>-accepted.lock": the lock two copies of the program take
//    while one reads and changes the records;
//  - "<database>-upload.lock": the lock of one upload at a time that
//    earlier versions of the program take. This one takes it too, and
//    first a lock on a byte of the database file itself (kUploadLockByte),
//    which every name of the file shares.
// A record of "<database>-accepted" names the file it was written for (its
// device and inode) besides its ad, so that the records of a file renamed
// in its folder, or moved with them, are found under its old name, and
// those of another file that took the name are left to it.
// SQLite keeps files of its own beside the name it opens the file by
// ("-journal", "-wal", "-shm"): a file of two names (hard links) has two
// journals, and two sets of the files above, which is why the program
// tells of such a file and sends nothing from it.
//
// Each of these is read or taken only as a regular file, checked on the
// descriptor opened without waiting: a named pipe, a device or a folder
// under one of their names is left alone, never waited on.

#include <QString>
#include <QStringList>

#include <optional>

namespace kt {

// Which file a name leads to, whatever it is called: its device and inode.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file path names, symbolic links followed; none when
// there is no such file.
std::optional<FileIdentity> FileIdentityOf(const QString& path);
// The identities of the regular files in a folder (symbolic links not
// followed).
QList<FileIdentity> RegularFilesIn(const QString& folder);

// The database file a path names, symbolic links followed (the path as
// given when it names no file): what the files kept beside it are named after.
QString DatabaseFileOf(const QString& databasePath);

// How many names (hard links) the file a path names has, symbolic links
// followed; 0 when it cannot be told (no such file).
qint64 FileNameCount(const QString& path);

// "<database>-accepted"
QString AcceptedRecordsPath(const QString& databaseFile);
// The records files of every name in the folder of databaseFile but its
// own ("<name>-accepted", regular files only), by their full paths.
QStringList OtherRecordsFilesBeside(const QString& databaseFile);
// "<database>-accepted-aside"
QString AcceptedAsidePath(const QString& databaseFile);
// "<file>.lock": the lock taken while the file is read and changed.
QString ChangeLockPath(const QString& file);
// "<database>-upload.lock"
QString UploadLockPath(const QString& databaseFile);

// "<file>.new-<process id>-<count>": a new file written beside file before
// it is renamed over it.
QString InTheMakingPath(const QString& file, qint64 processId, quint64 count);
// Whether name (a file name in file's folder) is one of file's files in the
// making, by the program's own making: "<file name>.new-" and two numbers.
bool IsInTheMakingOf(const QString& file, const QString& name);

// The byte of the database file whose lock one upload holds: past the 512
// bytes from 0x40000000 that SQLite locks (its pending, reserved and shared
// bytes), so that the two never meet.
inline constexpr qint64 kUploadLockByte = 0x40000000LL + 1024;

} // namespace kt
