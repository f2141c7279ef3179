#pragma once
// An exclusive lock the file system keeps for every process that asks for
// it (flock): two copies of the program take turns at a file they both
// read, change and write.
//
// The lock needs no right to write what it locks: a lock file another user
// made is opened for reading when it cannot be opened for writing, so that
// every user who shares the files it guards takes turns at it. A lock file
// made here takes the group and the permission bits of the file named in
// Options::permissionsOf (the umask does not narrow them), so that every
// user of that file may take it. The wait for another process's hold is
// bounded, and ends at a stop asked.

#include <QString>

#include <functional>

namespace kt {

// How long a lock is waited for at most, by default.
inline constexpr int kFileSystemLockWaitMs = 5000;

class FileSystemLock {
public:
    enum class On {
        File,     // the file at path, made when missing
        Folder,   // the folder at path, which must exist
    };
    struct Options {
        // On::File: the file whose group and permission bits a lock file
        // made here takes ("": 0644, less the umask).
        QString permissionsOf;
        // The longest wait for another process's hold.
        int waitMs = kFileSystemLockWaitMs;
        // Looked at between tries: true ends the wait.
        std::function<bool()> stop;
        // Called once, when the lock is held by another process at the first try.
        std::function<void()> waiting;
    };
    // Waits until the lock is had, or fails (why() says why).
    FileSystemLock(const QString& path, On on, const Options& options);
    FileSystemLock(const QString& path, On on);   // with the default options
    ~FileSystemLock();   // lets the lock go
    FileSystemLock(const FileSystemLock&) = delete;
    FileSystemLock& operator=(const FileSystemLock&) = delete;

    bool held() const { return m_fd >= 0; }
    QString why() const { return m_why; }
    // Whether a stop ended the wait.
    bool stopped() const { return m_stopped; }

private:
    int m_fd = -1;
    QString m_why;
    bool m_stopped = false;
};

} // namespace kt
