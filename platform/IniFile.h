#pragma once
// A reader and writer of profile files ("[Section]" / "key=value" lines).
//
// Section and key names match without regard to case; a read returns at most
// kMaxValueLength characters; every access opens the file anew, so a change
// made by another program is seen by the next access. A write rewrites the
// whole file through the program's one writer (WholeFileWriter.h: a
// temporary file written whole and synced, then renamed; a crash never
// leaves half a file, a failed write leaves the file as it was), with
// owner-only permissions, changing only the lines of the keys it sets: every other line keeps its bytes. Each line is decoded on its own
// (UTF-8 when valid, else windows-1251). Accesses are serialised by a lock
// shared by every IniFile of the process; a write also holds a lock on the
// file's folder that other processes' writes take too, so that neither
// threads nor copies of the program lose each other's writes.

#include <QString>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <stdexcept>

namespace kt {

// A write of the file that could not be made: "Unable to write to <file>:
// <why>", why in the system's words ("No space left on device") or saying
// what keeps the file there from being read.
class IniWriteError : public std::runtime_error {
public:
    IniWriteError(const QString& path, const QString& why);
    QString path() const { return m_path; }
    QString why() const { return m_why; }
private:
    QString m_path;
    QString m_why;
};

class IniFile {
public:
    static constexpr int kMaxValueLength = 2047;
    // No settings file comes near this: a larger one is no settings file,
    // and is refused unread.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The value of key in section, or def when the file, the section or the key is missing.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Whether the key is present (the file is read anew).
    bool hasKey(const QString& section, const QString& key) const;
    QStringList keys(const QString& section) const;
    // Every key of the section with its value (as readString gives it), read
    // in one pass; keys lower-cased, the first of two equal keys wins.
    QHash<QString, QString> readSection(const QString& section) const;

    // What makes an existing file unreadable as settings text: it cannot be
    // read, it is no regular file or larger than kMaxFileBytes, it is empty, or it holds NUL bytes or other control characters
    // (binary data). "" when it is missing or reads as text.
    QString damage() const;

    // Stores the value; a missing file or section is created. A line break in
    // the value would break the file format, so it is stored as a blank.
    // Throws IniWriteError when the file cannot be written, or is there but
    // cannot be read (it is never replaced by what a write sets alone); so
    // do the two below.
    void writeString(const QString& section, const QString& key, const QString& value);
    // Stores several keys of one section with one rewrite of the file.
    void writeStrings(const QString& section, const QList<QPair<QString, QString>>& keyValues);
    // Removes a key (no error when it is missing).
    void deleteKey(const QString& section, const QString& key);

private:
    QString m_path;
};

} // namespace kt
