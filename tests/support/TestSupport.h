#pragma once
// Shared test helpers: a temporary program folder holding a copy of a
// database and its own settings file, and a second, independent SQLite
// connection for asserting what is really in a database file.
//
// Databases: KT_STARTER_DB (the shipped starter database), KT_DEMO_DB (the
// starter database with the demo dictionaries: the usual fixture),
// KT_PROGRAM_DEMO_DB (the program folder's demo database as built, which adds
// a demo user and a few ads), KT_FIRST_SHIPPED_DB (before the structure upgrade).

#include <QFileDevice>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <vector>

#include "core/widgets/SkinMessageDlg.h"

class QWidget;
struct sqlite3;

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kt::test {

// A program folder in a temporary directory: KtOffline.ini (DB_PATH naming
// the copied database), the photo folders, Skins/first/skin.ini. While it
// lives, ProgramFolder() points at it.
class TempProgramFolder {
public:
    // dbSource: a database file to copy (KT_STARTER_DB by default); empty = no database.
    // base: the folder to make it in (the system's temporary folder when empty).
    explicit TempProgramFolder(const QString& dbSource = QStringLiteral(KT_STARTER_DB), const QString& base = QString());
    ~TempProgramFolder();

    QString folder() const;             // with trailing '/'
    QString dbPath() const;             // the copied database
    QString iniPath() const;
    QString path(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_db;
};

// Why the kernel's count of the bytes a thread or process writes to storage
// ("write_bytes" of /proc/.../io) cannot see the writes to files in folder,
// or "" when it can: a file system kept in memory (tmpfs, ramfs) writes
// nothing to storage, and the count stays where it was.
QString WritesUnseenIn(const QString& folder);
// A folder to make temporary folders in whose writes that count sees: the
// system's temporary folder, or the build's own folder where the former is
// kept in memory ("" when neither will do).
QString WriteCountingTempBase();

// Reads a database file through its own sqlite3 connection (never the
// program's), so assertions see what was committed.
class SecondConnection {
public:
    explicit SecondConnection(const QString& dbPath);
    ~SecondConnection();
    // All rows, every cell as text (NULL -> "<NULL>").
    std::vector<QStringList> rows(const QString& sql) const;
    QString scalar(const QString& sql) const;   // first cell of the first row, "" when none
    int count(const QString& sql) const;        // number of rows
    QStringList columns(const QString& table) const;

private:
    ::sqlite3* m_db = nullptr;
};

// Damages a database file as a disk or a stray write would: overwrites 4
// bytes of the b-tree page header of the root page of the table or index
// called name (its page type and first free block), so that SQLite reports
// the file malformed when a statement or a check reaches that page.
void DamageRootPage(const QString& dbPath, const QString& name);

// The bytes of a file ("" when it cannot be read).
QByteArray FileBytes(const QString& path);

// A file or folder that no process may write while this lives: its
// permissions are taken away, and (as root, whom permissions do not stop)
// it is made immutable where the file system and the process allow that.
// bites() tells whether writing is really refused. While it is immutable it
// is listed in a folder of temporary files, so that a test program killed
// meanwhile leaves nothing no one can remove: ClearLeftOverUnwritables,
// which every test program runs first, makes what a process no longer
// running left writable again.
class Unwritable {
public:
    explicit Unwritable(const QString& path);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    bool bites() const;

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
    QString m_entry;   // its entry in the list while immutable
};

// Clears what Unwritables of processes no longer running left immutable;
// the number of files and folders made writable again.
int ClearLeftOverUnwritables();

// Another program reading a database file (the sqlite3 shell, a backup
// tool, a report): a read transaction of a connection of its own, held from
// hold() until letGo(), which in rollback-journal mode keeps every commit
// out. Either may be called from any thread.
class HeldReader {
public:
    explicit HeldReader(QString path);
    ~HeldReader();
    HeldReader(const HeldReader&) = delete;
    HeldReader& operator=(const HeldReader&) = delete;

    void hold();
    void letGo();

private:
    QString m_path;
    std::mutex m_mutex;
    ::sqlite3* m_db = nullptr;
};

// Sets (value) or clears (nullptr) an environment variable for its life and
// puts back what was there before.
// Makes a socket file at path (bound and closed again: the name stays, no
// one listens); false when it cannot be made (a path too long for one).
bool MakeSocketFile(const QString& path);

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// What the window system does when the program is put away and brought
// back from the taskbar: the window is iconified, then restored, and Qt
// tells it with spontaneous hide and show events.
void IconifyAndRestore(QWidget& window);

// A click as the window system hands it over: queued behind what came
// before it, delivered when the event loop next reads its queue.
void QueueClick(QWidget* target);

// Every character of text as a decimal character reference ("&#1043;..."),
// as the site writes names outside its code page.
QString CharRefs(const QString& text);

// How long a test waits for what must come (a window shown, a process up
// or ended, a count done) before it gives up: no bound on the program, only
// a guard against waiting for ever, generous enough for a machine whose
// every core is busy with other work.
inline constexpr int kPatienceMs = 60000;

// Time as one thread had it since a start: the wall-clock time less the
// time the thread stood ready to run while the processors ran other work
// (the kernel's run-queue delay), and its processor time. A bound on
// ownMs() judges what the thread did, its work and its waits, and not how
// busy the machine was. Made on the thread it measures; read from any.
class ThreadTime {
public:
    ThreadTime();
    void restart();
    qint64 ownMs() const;   // wall-clock time less the run-queue delay
    qint64 cpuMs() const;   // processor time
    qint64 wallMs() const;

private:
    struct Sample {
        qint64 wallNs = 0, cpuNs = 0, readyNs = 0;
    };
    Sample now() const;

    int m_tid;
    Sample m_start;
};

// The program's skin (its style, palette, font and style sheet) on the
// whole application while it lives, and what was there before afterwards.
class SkinApplied {
public:
    SkinApplied();
    ~SkinApplied();
    SkinApplied(const SkinApplied&) = delete;
    SkinApplied& operator=(const SkinApplied&) = delete;
    bool loaded = false;

private:
    QPalette m_palette;
    QFont m_font;
    QString m_sheet;
};

// Answers every message box without a modal loop and records them.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = mrOk);
    ~MessageRecorder();
    void setAnswer(int answer) { m_answer = answer; }
    void setAnswers(std::vector<int> answers) { m_queue = std::move(answers); }
    const std::vector<MessageRecord>& messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

private:
    int m_answer;
    std::vector<int> m_queue;
    std::vector<MessageRecord> m_messages;
    MessageHandler m_previous;
};

} // namespace kt::test
