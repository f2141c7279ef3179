#pragma once
// One upload of a database at a time, whichever copy of the program, system
// user or name of the file starts it; and no upload from a database file of
// more than one name.
//
// Each upload reads its whole selection at its start and sends all of it,
// so two uploads of one file at once would post every waiting ad twice,
// each copy on the site known to nobody but the upload whose number the
// row kept last. An upload therefore holds a lock for its whole run, from
// its start check to its last mark, and another upload that finds it held
// sends nothing and says that another copy of the program is uploading
// from that file. The lock is on a byte of the database file itself
// (platform/FileByteLock.h, kUploadLockByte), which every path to the file
// shares (its own, a symbolic link, another hard link, a bind mount), and
// which every user who may write the database may take; beside it the
// upload takes "<database>-upload.lock" (platform/FileSystemLock.h, made
// with the database file's group and permission bits, taken through a file
// opened for reading where this user may not write it), the one lock that
// copies of earlier versions of the program take. Both are the system's,
// so that a copy ended in any way lets them go.
//
// A database file of more than one name (hard links) is refused before any
// lock is tried: the files kept beside the database (platform/
// DatabaseFileNames.h) are named after the name it was opened by, so the
// site's numbers kept under one name would not be found under the other,
// and their ads would go again as new; SQLite's journal is kept per name
// too. The start tells of such a file (DatabaseNamesWarning), and every
// upload sends nothing until the file has one name.

#include "platform/FileByteLock.h"
#include "platform/FileSystemLock.h"

#include <QString>

#include <memory>

namespace kt {

// Why an upload of the database would send nothing now, as far as can be
// told without taking its lock: its file has more than one name. "" when
// it would start.
QString UploadStartRefusal(const QString& databasePath);

// What the start tells of a database file of more than one name: which
// file, how many names, why it matters and what to do. "" for one name.
QString DatabaseNamesWarning(const QString& databasePath);

class UploadLock {
public:
    // Tries the lock once: another copy's hold is not waited for.
    explicit UploadLock(const QString& databasePath);

    bool held() const;
    // The lock file beside the database.
    QString path() const { return m_path; }
    // Why an upload may not start (the database file named): the file has
    // more than one name, another copy of the program uploads from it, or
    // the lock cannot be taken. "" when held.
    QString refusal() const;

private:
    static FileSystemLock::Options OptionsFor(const QString& databaseFile, bool* heldElsewhere);

    QString m_databaseFile;
    QString m_path;
    qint64 m_names = 0;
    // Taken in this order, let go in the reverse.
    std::unique_ptr<FileByteLock> m_fileLock;
    bool m_heldElsewhere = false;   // of the lock file, declared before it: it sets it
    std::unique_ptr<FileSystemLock> m_lock;
};

} // namespace kt
