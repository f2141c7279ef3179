#pragma once
// An exclusive lock the file system keeps for every process that asks for
// it (flock): two copies of the program take turns at a file they both
// read, change and write.

#include <QString>

namespace kt {

class FileSystemLock {
public:
    enum class On {
        File,     // the file at path, made when missing
        Folder,   // the folder at path, which must exist
    };
    // Waits until the lock is had, or fails (why() says why).
    FileSystemLock(const QString& path, On on);
    ~FileSystemLock();   // lets the lock go
    FileSystemLock(const FileSystemLock&) = delete;
    FileSystemLock& operator=(const FileSystemLock&) = delete;

    bool held() const { return m_fd >= 0; }
    QString why() const { return m_why; }

private:
    int m_fd = -1;
    QString m_why;
};

} // namespace kt
