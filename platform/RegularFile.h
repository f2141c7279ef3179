#pragma once
// The one door every file the program opens goes through: a file is taken
// only when it is a regular file, opened without waiting (so that a named
// pipe in its place does not hold the program until a writer comes, and a
// device is never taken as a terminal), checked on the opened descriptor,
// not by a look at the name that another file may take in between, and
// read only up to a bound far above any real file of its kind (so that a
// link to /dev/zero or a file of gigabytes is refused, not read until the
// memory runs out). Anything else under such a name is left alone, and the
// words say what it is.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace kt {

// The system's words for an error number ("No space left on device").
QString SystemWords(int error);

// What the mode of a file that is no regular file makes it, for a message:
// "it is a named pipe, not a regular file", "... a directory ...".
QString NotRegularFileWords(mode_t mode);

enum class RegularFileRead {
    Read,         // bytes hold the file's first bytes
    Missing,      // no file of that name
    NotRegular,   // something else by that name (why says what): left alone
    Failed,       // why says why
};

// Reads at most maxBytes of the file at path when it is a regular file.
// With followLinks false, a symbolic link by that name counts as no
// regular file.
RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes, bool followLinks, QByteArray* bytes,
                                QString* why);

enum class BoundedFileRead {
    Read,         // bytes hold the whole file
    Missing,      // no file of that name
    NotRegular,   // something else by that name (why says what): left alone
    TooLarge,     // larger than the bound: nothing of it read
    Failed,       // why says why
};

// Reads the whole file at path when it is a regular file of at most
// maxBytes, its size taken from the opened descriptor before a byte of it
// is read: a larger one is refused unread (*size, when given, set to its
// size), so that no memory is taken for it; one that grows past the bound
// while it is read is refused too. With followLinks false, a symbolic link
// by that name counts as no regular file.
BoundedFileRead ReadBoundedRegularFile(const QString& path, qint64 maxBytes, bool followLinks, QByteArray* bytes,
                                       QString* why, qint64* size = nullptr);

enum class WholeFileRead {
    Read,         // bytes hold the whole file
    Missing,      // no file of that name
    Refused,      // no regular file, larger than the bound, or unreadable: why says which
};

// Reads the whole file at path (symbolic links followed) when it is a
// regular file of at most maxBytes; a larger one is refused unread.
WholeFileRead ReadWholeRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* why);

// Opens path (flags: O_RDONLY, or O_WRONLY | O_APPEND | O_CREAT and the
// like; O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added) when it is a regular
// file, and gives the descriptor in blocking mode; -1 otherwise, with why
// saying what it is or why it cannot be opened ("" and *missing set when
// there is no file of that name). With followLinks false a symbolic link
// by that name is refused.
int OpenRegularFile(const QString& path, int flags, bool followLinks, QString* why, bool* missing = nullptr);

// What keeps the file at path from being taken as a regular file of at
// most maxBytes (no bound when maxBytes < 0), looked at through the door:
// "" when it can, or when there is no file of that name (*missing set).
QString RegularFileRefusal(const QString& path, qint64 maxBytes, bool followLinks, bool* missing = nullptr);

// "it is too large (2048 MB, where no such file is larger than 16 MB)".
QString TooLargeWords(qint64 size, qint64 maxBytes);

} // namespace kt

namespace kt {

// What keeps the files SQLite keeps beside the database file it opens
// ("-journal", "-wal", "-shm", named after the file with symbolic links
// followed, as SQLite names them) from being used: one that is there but
// is no regular file (a named pipe, a device, a socket, a folder, or a
// symbolic link to one of these) or cannot be read by this user. Words that
// name that file and say what it is; "" when each is missing or a regular
// file. The start looks before the program's connection opens, to end with
// these words; every later open of SQLite's is looked at by the file
// system the program puts under SQLite.
QString SqliteSideFileRefusal(const QString& databasePath);

// "The file <side>, which SQLite keeps beside the database file <file>,
// cannot be used: <why>": how a file SQLite keeps beside a database that
// is refused is told, at the start and at any statement that meets it.
QString SqliteSideFileWords(const QString& side, const QString& databaseFile, const QString& why);

} // namespace kt
