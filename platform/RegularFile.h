#pragma once
// Files the program reads or locks by a name of its own making (beside the
// database, beside the settings file) are taken only when they are regular
// files: opened without waiting, so that a named pipe in their place does
// not hold the program until a writer comes, and checked on the opened
// descriptor, not by a look at the name that another file may take in
// between. Anything else under such a name is left alone.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace kt {

// What the mode of a file that is no regular file makes it, for a message:
// "it is a named pipe, not a regular file", "... a folder ...".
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

} // namespace kt
