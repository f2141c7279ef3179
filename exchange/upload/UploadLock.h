#pragma once
// One upload of a database at a time, whichever copy of the program, system
// user or path to the file starts it.
//
// Each upload reads its whole selection at its start and sends all of it,
// so two uploads of one file at once would post every waiting ad twice,
// each copy on the site known to nobody but the upload whose number the
// row kept last. An upload therefore holds a lock on
// "<database>-upload.lock" for its whole run, from its start check to its
// last mark, and another upload that finds it held sends nothing and says
// that another copy of the program is uploading from that file. The lock
// is the file system's (platform/FileSystemLock.h), so that a copy ended
// in any way lets it go; it is every user's of the database: made with the
// database file's group and permission bits, and taken through a file
// opened for reading where this user may not write it.
//
// The file beside the database is named after the file the database path
// resolves to, as the records of the site's acceptances are (AcceptedAds.h),
// so that every path to one file (a symbolic link, the file's own path)
// meets the same lock and the same records.

#include "platform/FileSystemLock.h"

#include <QString>

namespace kt {

// The database file a path names, symbolic links followed (the path as
// given when it names no file): what the files kept beside the database
// are named after.
QString ResolvedDatabasePath(const QString& databasePath);

class UploadLock {
public:
    // Tries the lock once: another copy's hold is not waited for.
    explicit UploadLock(const QString& databasePath);

    bool held() const { return m_lock.held(); }
    QString path() const { return m_path; }
    // Why an upload may not start (the database file named): another copy
    // of the program uploads from it, or the lock cannot be taken. "" when held.
    QString refusal() const;

private:
    static FileSystemLock::Options OptionsFor(const QString& databaseFile, bool* heldElsewhere);

    QString m_databaseFile;
    QString m_path;
    bool m_heldElsewhere = false;   // declared before m_lock, which sets it
    FileSystemLock m_lock;
};

} // namespace kt
