// Every file the program opens, under each of its names, made a file of
// another kind: a named pipe, a symbolic link to /dev/zero, a folder, a
// socket, a sparse file of 2 GB. The real program runs on it with its
// address space bounded well below that, and either ends or goes on as
// soon as a sound start would, with words that name the file and say what
// it is. SQLite's files beside the database made so while the program runs
// are met by the next command that reads the database ("Sold", on the
// window's thread): it ends as soon as a sound one would, without a writer
// coming to a pipe, and tells the file and what it is.
#include "core/Section.h"
#include "core/settings/DiagnosticsLog.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "tests/app/ProgramCopy.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TimeAllowance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt;
using namespace kt::test;

namespace {

// Well below the 2 GB of the sparse file, well above what a start takes.
constexpr qint64 kAddressSpaceBytes = 1024LL * 1024 * 1024;
constexpr qint64 kSparseBytes = 2048LL * 1024 * 1024 + 1;

enum class Kind { Pipe, LinkToZero, Folder, Socket, Sparse };

struct KindCase {
    Kind kind;
    const char* name;
};
const KindCase kKinds[] = {
    {Kind::Pipe, "a named pipe"},
    {Kind::LinkToZero, "a symbolic link to /dev/zero"},
    {Kind::Folder, "a folder"},
    {Kind::Socket, "a socket"},
    {Kind::Sparse, "a sparse file of 2 GB"},
};

bool Make(Kind kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    switch (kind) {
    case Kind::Pipe:
        return ::mkfifo(name.constData(), 0644) == 0;
    case Kind::LinkToZero:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case Kind::Folder:
        return ::mkdir(name.constData(), 0755) == 0;
    case Kind::Socket:
        return MakeSocketFile(path);
    case Kind::Sparse: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool made = fd >= 0 && ::ftruncate(fd, kSparseBytes) == 0;
        if (fd >= 0)
            ::close(fd);
        return made;
    }
    }
    return false;
}

// How the program meets the file: at its start, in the upload thread's log
// entry, or made while it runs, at its next command.
enum class Reach { Start, LogEntry, Command };
constexpr int kGoesOn = -1;

struct Door {
    const char* name;
    Reach reach;
    const char* where;     // from the program folder; "<db>" is the database file
    int refusedCode;       // the exit code when the file is refused, or kGoesOn
    bool bounded;          // the sparse file is refused as too large, else taken
    const char* told;      // %1: the file, %2: what it is
};

const Door kDoors[] = {
    {"settings", Reach::Start, "KtOffline.ini", 1, true, "The settings file %1 cannot be used: %2"},
    {"journal", Reach::Start, "<db>-journal", 1, false,
     "The file %1, which SQLite keeps beside the database file <db>, cannot be used: %2"},
    {"WAL", Reach::Start, "<db>-wal", 1, false,
     "The file %1, which SQLite keeps beside the database file <db>, cannot be used: %2"},
    {"shared memory", Reach::Start, "<db>-shm", 1, false,
     "The file %1, which SQLite keeps beside the database file <db>, cannot be used: %2"},
    {"plug-in", Reach::Start, "Plug-ins/Odd.ktp", kGoesOn, true, "The plug-in file %1 was not loaded: %2"},
    {"skin", Reach::Start, "Skins/first/skin.ini", 2, true, "The skin file %1 cannot be used: %2"},
    {"skin image", Reach::Start, "Skins/first/arrow-down.png", kGoesOn, true, "The skin image %1 is not used: %2"},
    {"log", Reach::LogEntry, "log.txt", kGoesOn, false, "The log file %1 cannot be written: %2"},
    {"journal made while it runs", Reach::Command, "<db>-journal", kGoesOn, false,
     "The file %1, which SQLite keeps beside the database file <db>, cannot be used: %2"},
    {"WAL made while it runs", Reach::Command, "<db>-wal", kGoesOn, false,
     "The file %1, which SQLite keeps beside the database file <db>, cannot be used: %2"},
};

QString KindWords(const Door& door, Kind kind)
{
    switch (kind) {
    case Kind::Pipe:
        return QStringLiteral("it is a named pipe, not a regular file");
    case Kind::LinkToZero:
        return QStringLiteral("it is a device, not a regular file");
    case Kind::Folder:
        return QStringLiteral("it is a directory, not a regular file");
    case Kind::Socket:
        return QStringLiteral("it is a socket, not a regular file");
    case Kind::Sparse:
        // A plug-in is never read whole: its header tells it.
        return QLatin1String(door.name) == QLatin1String("plug-in") ? QStringLiteral("it is not an ELF shared library")
               : door.bounded ? QStringLiteral("it is too large (2049 MB, where no such file is larger than")
                              : QString();
    }
    return QString();
}

QStringList Bounded(const QString& prlimit)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow
    // at the start, so no address-space bound lets it run: its own bound on
    // the memory the process holds stands in (it ends the process past it).
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    return {QStringLiteral("env"), QStringLiteral("ASAN_OPTIONS=%1%2hard_rss_limit_mb=%3")
                                       .arg(asan, asan.isEmpty() ? QString() : QStringLiteral(":"))
                                       .arg(kAddressSpaceBytes / (1024 * 1024))};
#else
    return {prlimit, QStringLiteral("--as=%1").arg(kAddressSpaceBytes)};
#endif
}

// What "Sold" met in the real program (in this process) on the demo
// database, with the file `where` made of that kind just before it (none
// for a sound run): the words the program showed, how long the command
// took on the window's thread, and whether a writer had to come to a pipe
// (from releaseAfterMs on) to end it.
struct SoldMet {
    QStringList told;
    qint64 tookMs = -1;
    bool released = false;
    int exitCode = -1;
    QString db;     // the database file, symbolic links followed
    QString file;
    bool left = false;   // the file still there after the run
};

SoldMet SoldWith(const char* where, const KindCase* kind, qint64 releaseAfterMs)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    SoldMet met;
    met.db = QFileInfo(folder.dbPath()).canonicalFilePath();
    met.file = where ? QString::fromLatin1(where).replace(QStringLiteral("<db>"), met.db) : QString();
    MessageRecorder messages(mrNo);
    std::atomic<bool> ended{false};
    std::atomic<bool> released{false};
    std::thread writer;
    ProgramRun run;
    run.modal = [](QDialog& d) { return qobject_cast<TFrmMes*>(&d) ? int(TFrmMes::Yes) : int(mrNo); };
    run.waitForLists = true;
    run.onReady = [&] {
        QTableView* list = FrmMain->SectionGrid(CurrentSection);
        list->setCurrentIndex(list->model()->index(0, 1));
        if (!FrmMain->SeldNoticeBtn->isEnabled()) {
            ADD_FAILURE() << "no ad to sell";
            FrmMain->close();
            return;
        }
        if (kind && !Make(kind->kind, met.file)) {
            ADD_FAILURE() << met.file.toStdString();
            FrmMain->close();
            return;
        }
        if (kind && kind->kind == Kind::Pipe)
            writer = std::thread([&] {
                QElapsedTimer since;
                since.start();
                while (!ended && since.elapsed() < releaseAfterMs)
                    QThread::msleep(20);
                while (!ended) {
                    const int fd = ::open(QFile::encodeName(met.file).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        released = true;
                        ::close(fd);
                    }
                    QThread::msleep(20);
                }
            });
        QElapsedTimer t;
        t.start();
        FrmMain->SeldNoticeBtn->click();
        met.tookMs = t.elapsed();
        FrmMain->close();
    };
    met.exitCode = RunProgram(run).exitCode;
    struct stat after {};
    met.left = kind && ::lstat(QFile::encodeName(met.file).constData(), &after) == 0;
    ended = true;
    if (writer.joinable())
        writer.join();
    met.told = messages.texts();
    met.released = released;
    return met;
}

} // namespace

// The log's door met by the upload thread, in a process of its own under
// the same bound: appends one entry to the log of the folder it is given.
TEST(ProgramFileDoorsChild, AppendLogEntry)
{
    const QString folder = qEnvironmentVariable("KT_DOORS_LOG_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ProgramFileDoors.EveryDoorTakesOnlyARegularFileWithinItsBound";
    const QString words = AppendDiagnosticsEntry(folder, QStringLiteral("Error"), QStringLiteral("a test entry"));
    std::fprintf(stderr, "KtOffline message: %s\n", words.toUtf8().constData());
}

TEST(ProgramFileDoors, EveryDoorTakesOnlyARegularFileWithinItsBound)
{
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit (util-linux) is needed to bound a copy's address space";

    // A sound start under the same bound, to the main window shown: what
    // every row is allowed, since meeting an odd file is less work.
    const auto soundStart = [&]() -> qint64 {
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        QElapsedTimer t;
        t.start();
        copy.start(runtime.path(), Bounded(prlimit));
        EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
        return t.elapsed();
    };
    TimeAllowance allowance(5000, 3, soundStart);
    // A sound "Sold", for the files made while the program runs.
    std::optional<TimeAllowance> soldAllowance;

    for (const Door& door : kDoors) {
        for (const KindCase& k : kKinds) {
            SCOPED_TRACE(std::string(door.name) + " as " + k.name);
            if (door.reach == Reach::Command) {
                if (!soldAllowance)
                    soldAllowance.emplace(1000, 3, [] { return SoldWith(nullptr, nullptr, 0).tookMs; });
                const QString what = KindWords(door, k.kind);
                const SoldMet met = SoldWith(door.where, &k, soldAllowance->ms() + 2000);
                EXPECT_EQ(met.exitCode, 0);
                EXPECT_FALSE(met.released) << "Sold waited for a writer to come to the pipe";
                EXPECT_TRUE(soldAllowance->admits(met.tookMs)) << met.tookMs << " ms; " << soldAllowance->describe();
                if (what.isEmpty()) {
                    EXPECT_TRUE(met.told.filter(met.file).isEmpty()) << met.told.join('\n').toStdString();
                    continue;
                }
                const QString told = QString::fromLatin1(door.told)
                                         .replace(QStringLiteral("<db>"), met.db)
                                         .arg(QDir::toNativeSeparators(met.file), what);
                EXPECT_EQ(met.told.filter(told).size(), 1) << told.toStdString() << "\n"
                                                           << met.told.join('\n').toStdString();
                EXPECT_TRUE(met.left) << "the file was not left where it was";
                continue;
            }
            QTemporaryDir runtime;
            ProgramCopy copy(QStringLiteral("1"));
            const QString db = QFileInfo(copy.path(QStringLiteral("test.kdb"))).canonicalFilePath();
            QString file = QString::fromLatin1(door.where);
            file = file.startsWith(QLatin1String("<db>")) ? file.replace(QStringLiteral("<db>"), db) : copy.path(file);
            if (door.reach == Reach::Start && QLatin1String(door.name) == QLatin1String("plug-in"))
                file = QFileInfo(file).absoluteDir().canonicalPath() + QStringLiteral("/Odd.ktp");
            ASSERT_TRUE(Make(k.kind, file)) << file.toStdString();

            const QString what = KindWords(door, k.kind);
            const bool refused = !what.isEmpty() && !(k.kind == Kind::Sparse && !door.bounded);
            const bool ends = refused && door.refusedCode != kGoesOn;
            QString errors;
            QElapsedTimer t;
            t.start();
            if (door.reach == Reach::LogEntry) {
                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("KT_DOORS_LOG_FOLDER"), copy.path(QString()));
                child.setProcessEnvironment(env);
                QStringList args = Bounded(prlimit);
                args << QCoreApplication::applicationFilePath()
                     << QStringLiteral("--gtest_filter=ProgramFileDoorsChild.AppendLogEntry");
                const QString program = args.takeFirst();
                child.start(program, args);
                EXPECT_TRUE(child.waitForFinished(kPatienceMs)) << "the log entry waits for good";
                EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(child.exitCode(), 0);
                errors = QString::fromUtf8(child.readAllStandardError());
            } else {
                copy.start(runtime.path(), Bounded(prlimit));
                if (ends) {
                    const bool ended = copy.waitEnded();
                    EXPECT_TRUE(ended) << "the start waits for good: " << copy.errors().toStdString();
                    if (ended) {
                        EXPECT_EQ(copy.exitCode(), door.refusedCode) << copy.errors().toStdString();
                    }
                } else {
                    // What it said on its way, then its main window up.
                    if (refused)
                        copy.waitErrors(QString::fromLatin1(door.told).arg(QDir::toNativeSeparators(file), what));
                    EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
                    EXPECT_TRUE(copy.running()) << copy.errors().toStdString();
                }
                errors = copy.errors();
                copy.kill();
            }
            EXPECT_TRUE(allowance.admits(t.elapsed())) << t.elapsed() << " ms; " << allowance.describe();
            if (refused) {
                const QString told = QStringLiteral("KtOffline message: ")
                                     + QString::fromLatin1(door.told)
                                           .replace(QStringLiteral("<db>"), db)
                                           .arg(QDir::toNativeSeparators(file), what);
                EXPECT_TRUE(errors.contains(told)) << told.toStdString() << "\n" << errors.toStdString();
            } else {
                EXPECT_FALSE(errors.contains(file)) << errors.toStdString();
            }
            // A refused file is left where it was.
            struct stat left {};
            if (refused) {
                EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &left), 0);
            }
        }
    }
}
