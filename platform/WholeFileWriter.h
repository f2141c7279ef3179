#pragma once
// The one writer of every file the program writes whole: its settings, the
// photos it copies, and the records it keeps beside the database with
// their aside file. The new content goes to a new file beside the old one
// ("<file>.new-<process id>-<count>", DatabaseFileNames.h), is written
// whole and synced, every error checked (a short write, the write, the
// sync, the close), and only then takes the file's name, by a rename (over
// the old file) or by a link that never replaces anything (a new name);
// the folder is synced after. On any failure the temporary file is
// removed, the old file keeps every byte, and why holds the system's
// reason ("No space left on device", "Permission denied", "Read-only file
// system"). A crash at any moment leaves the old file or the new one whole,
// and at most a temporary file beside it.
//
// A write never goes through a symbolic link unless asked to follow it to
// its file, and never replaces what is no regular file (a folder, a pipe, a
// link that leads nowhere): it is told as what it is, for the user to move
// it out of the folder.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace kt {

struct WholeFileOptions {
    // When set: the new file takes this file's group and permission bits
    // (SharedFileMode.h), as the files kept beside the database do.
    QString like;
    // Otherwise the permission bits of the new file, less the umask ...
    mode_t mode = 0666;
    // ... or exactly these bits, whatever the umask (the settings: 0600).
    bool exactMode = false;
    // A symbolic link under the name is followed to the file it leads to,
    // which is replaced there (the settings file may be such a link).
    bool followLinks = false;
    // A file there that this user may not write is left as it is and the
    // write fails ("Permission denied"), as the folder's permissions would
    // otherwise let the rename replace it.
    bool keepUnwritable = false;
};

// Writes bytes as the whole file at path, replacing the regular file there.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, const WholeFileOptions& options, QString* why);

// Writes bytes as a new file at path: a name under which anything is
// (a file, a folder, a symbolic link, one that leads nowhere too) is
// never replaced nor written through; the write then fails with taken set.
bool WriteNewWholeFile(const QString& path, const QByteArray& bytes, const WholeFileOptions& options, QString* why,
                       bool* taken);

// Removes the regular file at path (none there is no failure) and syncs
// its folder; anything else under the name is left and told.
bool RemoveFileDurably(const QString& path, QString* why);

// The pieces the writers above are made of, for a writer that needs one
// alone (a probe of whether a file can be made beside another).

// Whether the name path is free or a regular file's: anything else there
// is told (why) for the user to move it.
bool NothingElseAt(const QString& path, QString* why);
// A new file beside path, of a name no other writer uses, opened for
// writing with the options' permissions; -1 with why when it cannot be made.
int NewFileBeside(const QString& path, const WholeFileOptions& options, QByteArray* name, QString* why);
// Writes bytes whole to fd and syncs it.
bool WriteAllAndSync(int fd, const QByteArray& bytes, QString* why);
// Syncs the folder that holds path: a rename or a removal in it is then on the disk.
void SyncFolderOf(const QString& path);

} // namespace kt
