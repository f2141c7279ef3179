#pragma once
// An exclusive lock on one byte of a file itself, whichever name the file
// is reached by (its own path, a symbolic link, another hard link, a bind
// mount) and whichever process or system user asks for it: a lock of the
// file's open file description (fcntl F_OFD_SETLK), kept by the system for
// the file, not for a name, and let go when the program ends in any way.
// Tried once, never waited for.
//
// The lock is taken through a descriptor of the file that this process
// opens once and keeps open until it ends, one for each file (its device
// and inode), shared by every lock of this process on it: closing any
// descriptor of a file drops every traditional (fcntl F_SETLK) lock the
// process holds on that file, SQLite's own on a database among them, so a
// descriptor of a file that SQLite may hold is never closed. The file is
// opened without waiting (a named pipe in its place does not hold the
// program) and taken only when the opened descriptor is a regular file's.
// Two locks of this process on one byte of one file exclude each other as
// two processes' do.

#include <QString>

#include <sys/types.h>

namespace kt {

class FileByteLock {
public:
    FileByteLock(const QString& path, qint64 byte);
    ~FileByteLock();   // lets the lock go; the descriptor stays open
    FileByteLock(const FileByteLock&) = delete;
    FileByteLock& operator=(const FileByteLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Another process, or another lock of this one, holds it.
    bool heldElsewhere() const { return m_heldElsewhere; }
    // Why it could not be taken, when it is held nowhere else.
    QString why() const { return m_why; }

private:
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_byte = 0;
    bool m_heldElsewhere = false;
    QString m_why;
};

} // namespace kt
