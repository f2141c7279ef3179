/*
 * Puts a file system around the default one SQLite had, handing every call down while counting the
 * bytes written on a thread that has a SqliteWriteMeter in scope and failing a write with
 * SQLITE_FULL once the limit would be passed. Before a file is opened, looked for or its shared
 * memory first mapped, it asks SqliteFileDoor whether the file may be used, and fails the call
 * when it may not. Each file SQLite allocates holds a MeteredFile followed by the lower file
 * system's own file. Install must run before SQLite opens connections that should be metered;
 * meters nest per thread through t_meter and each meter's m_outer.
 */
#include "core/db/SqliteWriteMeter.h"

#include "core/db/SqliteFileDoor.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kt {

namespace {

// The file system SQLite had before, which does the work, and the program's around it.
sqlite3_vfs* g_base = nullptr;
// Registered as SQLite's default, so connections that name no file system use it.
sqlite3_vfs g_metered{};
std::atomic<bool> g_installed{false};
// The innermost meter alive on this thread; null when no write is counted.
thread_local SqliteWriteMeter* t_meter = nullptr;

// A file opened through the program's file system: its methods, and the
// file of the one below, which follows it in the same allocation.
struct MeteredFile {
    // First member, so the sqlite3_file pointer SQLite passes can be cast back to the MeteredFile
    // around it.
    sqlite3_file file;
    sqlite3_file* below;
    bool journal;   // a rollback journal, whose pages a rollback writes back into its database file
    const char* database;   // a database file's name (SQLite keeps it until the close), else null
    bool sharedMemoryLooked;   // its shared-memory file seen to be a regular file or none
};

sqlite3_file* Below(sqlite3_file* f)
{
    return reinterpret_cast<MeteredFile*>(f)->below;
}

} // namespace

struct SqliteWriteMeterHooks {
    // --- a file's methods: each handed on; a write counted first -----------
    static int Close(sqlite3_file* f)
    {
        sqlite3_file* below = Below(f);
        // A file whose open failed below has no methods there and nothing to close.
        return below->pMethods ? below->pMethods->xClose(below) : SQLITE_OK;
    }
    static int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xRead(below, buf, amount, offset);
    }
    static int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
    {
        if (SqliteWriteMeter* meter = t_meter) {
            // Room is kept for what a rollback writes back: with limit 100000, 60000 written and
            // 20000 journaled, a 4096-byte journal write needs 60000+4096+24096 = 88192 and
            // passes.
            const bool journal = reinterpret_cast<MeteredFile*>(f)->journal;
            const qint64 back = meter->m_journal + (journal ? amount : 0);
            if (meter->m_refusing && meter->m_written + amount + back > meter->m_limit) {
                // Refusing stops after the first refusal, so later writes on this meter, such as
                // those of the rollback that follows, pass and are still counted.
                meter->m_refused = true;
                meter->m_refusing = false;
                return SQLITE_FULL;
            }
            // Counted also once refusing has stopped, so m_written stays the whole amount handed
            // down.
            meter->m_written += amount;
            if (journal)
                meter->m_journal += amount;
        }
        sqlite3_file* below = Below(f);
        return below->pMethods->xWrite(below, buf, amount, offset);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xTruncate(below, size);
    }
    static int Sync(sqlite3_file* f, int flags)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xSync(below, flags);
    }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xFileSize(below, size);
    }
    static int Lock(sqlite3_file* f, int level)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xLock(below, level);
    }
    static int Unlock(sqlite3_file* f, int level)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xUnlock(below, level);
    }
    static int CheckReservedLock(sqlite3_file* f, int* held)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xCheckReservedLock(below, held);
    }
    static int FileControl(sqlite3_file* f, int op, void* arg)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xFileControl(below, op, arg);
    }
    static int SectorSize(sqlite3_file* f)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xSectorSize(below);
    }
    static int DeviceCharacteristics(sqlite3_file* f)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xDeviceCharacteristics(below);
    }
    static int ShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** at)
    {
        // SQLite opens the shared-memory file by its name at the first map.
        auto* metered = reinterpret_cast<MeteredFile*>(f);
        // The shared-memory file is checked once per open file; a refusal leaves the flag clear,
        // so the next map checks again.
        if (!metered->sharedMemoryLooked) {
            // For a file that is no database file the name is null and SqliteSharedMemoryRefusal
            // answers "", so the map goes through.
            if (!SqliteSharedMemoryRefusal(metered->database).isEmpty())
                return SQLITE_IOERR_SHMOPEN;
            metered->sharedMemoryLooked = true;
        }
        sqlite3_file* below = Below(f);
        return below->pMethods->xShmMap(below, page, pageSize, extend, at);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xShmLock(below, offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file* f)
    {
        sqlite3_file* below = Below(f);
        below->pMethods->xShmBarrier(below);
    }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xShmUnmap(below, deleteFlag);
    }
    static int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** at)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xFetch(below, offset, amount, at);
    }
    static int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* at)
    {
        sqlite3_file* below = Below(f);
        return below->pMethods->xUnfetch(below, offset, at);
    }

    // The methods of a file, of the version the one below offers (SQLite
    // asks the version before it uses the shared memory or the mapping).
    static const sqlite3_io_methods* MethodsOf(int version)
    {
        static const sqlite3_io_methods kMethods[3] = {
            {1, &Close, &Read, &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock, &CheckReservedLock, &FileControl,
             &SectorSize, &DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
            {2, &Close, &Read, &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock, &CheckReservedLock, &FileControl,
             &SectorSize, &DeviceCharacteristics, &ShmMap, &ShmLock, &ShmBarrier, &ShmUnmap, nullptr, nullptr},
            {3, &Close, &Read, &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock, &CheckReservedLock, &FileControl,
             &SectorSize, &DeviceCharacteristics, &ShmMap, &ShmLock, &ShmBarrier, &ShmUnmap, &Fetch, &Unfetch},
        };
        // The table entry matching the lower file's version: 1 or less gives entry 0 (no shared
        // memory, no mapping), 2 gives entry 1, 3 or more gives entry 2 with Fetch and Unfetch.
        return &kMethods[version <= 1 ? 0 : version == 2 ? 1 : 2];
    }

    // --- the file system's methods: handed on to the one below -------------
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* metered = reinterpret_cast<MeteredFile*>(f);
        // Cleared first, so a refused or failed open leaves SQLite no methods to call on this
        // file.
        metered->file.pMethods = nullptr;
        // The lower file sits right after the MeteredFile, in the room szOsFile adds for it in
        // Install.
        metered->below = reinterpret_cast<sqlite3_file*>(metered + 1);
        metered->below->pMethods = nullptr;
        // Only a main rollback journal counts toward the room a rollback needs in Write.
        metered->journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
        metered->database = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
        metered->sharedMemoryLooked = false;
        // Only a regular file is handed to the file system below, which
        // would wait on a named pipe for a writer.
        if (!SqliteOpenRefusal(name, flags).isEmpty())
            return SQLITE_CANTOPEN;
        // Name, flags and outFlags go down unchanged; the MeteredFile keeps only what it read from
        // them above.
        const int rc = g_base->xOpen(g_base, name, metered->below, flags, outFlags);
        // SQLite closes a file whose methods are set, also after a failed open.
        if (metered->below->pMethods)
            metered->file.pMethods = MethodsOf(metered->below->pMethods->iVersion);
        return rc;
    }
    static int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_base->xDelete(g_base, name, syncDir); }
    static int Access(sqlite3_vfs*, const char* name, int flags, int* out)
    {
        // The lower file system answers first; the file is only checked when SQLite asked whether
        // it exists and the answer is that it does.
        const int rc = g_base->xAccess(g_base, name, flags, out);
        // A file SQLite asks after is one it opens next (a rollback journal
        // left beside the database, a write-ahead log): one that is there
        // and is no regular file fails the statement now.
        if (rc == SQLITE_OK && flags == SQLITE_ACCESS_EXISTS && *out && !SqliteLookRefusal(name).isEmpty())
            return SQLITE_IOERR_ACCESS;
        return rc;
    }
    static int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
    {
        return g_base->xFullPathname(g_base, name, size, out);
    }
    static void* DlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
    static void DlError(sqlite3_vfs*, int size, char* out) { g_base->xDlError(g_base, size, out); }
    using Symbol = void (*)(void);
    static Symbol DlSym(sqlite3_vfs*, void* library, const char* name) { return g_base->xDlSym(g_base, library, name); }
    static void DlClose(sqlite3_vfs*, void* library) { g_base->xDlClose(g_base, library); }
    static int Randomness(sqlite3_vfs*, int size, char* out) { return g_base->xRandomness(g_base, size, out); }
    static int Sleep(sqlite3_vfs*, int micros) { return g_base->xSleep(g_base, micros); }
    static int CurrentTime(sqlite3_vfs*, double* now) { return g_base->xCurrentTime(g_base, now); }
    static int GetLastError(sqlite3_vfs*, int size, char* out)
    {
        // A lower file system without this method reports no error.
        return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
    }
    static int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return g_base->xCurrentTimeInt64(g_base, now); }
    static int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
    {
        return g_base->xSetSystemCall(g_base, name, call);
    }
    static sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) { return g_base->xGetSystemCall(g_base, name); }
    static const char* NextSystemCall(sqlite3_vfs*, const char* name) { return g_base->xNextSystemCall(g_base, name); }
};

bool SqliteWriteMeter::Install()
{
    // Concurrent first calls register the file system once; later calls find it installed and
    // return true.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (g_installed.load())
        return true;
    // A null name gives SQLite's current default file system, which becomes the one below.
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base || !base->xOpen)
        return false;
    using H = SqliteWriteMeterHooks;
    g_base = base;
    // Capped at 3: the hooks cover the methods up to version 3, and a version-1 base gets no
    // CurrentTimeInt64 or system-call hooks.
    g_metered.iVersion = std::min(base->iVersion, 3);
    // With a lower file of N bytes, SQLite allocates sizeof(MeteredFile) + N for each file,
    // MeteredFile first.
    g_metered.szOsFile = static_cast<int>(sizeof(MeteredFile)) + base->szOsFile;
    g_metered.mxPathname = base->mxPathname;
    g_metered.zName = kProgramFileSystemName;
    // The handle other copies of SqliteFileDoor find through sqlite3_vfs_find by this file
    // system's name.
    g_metered.pAppData = SqliteFileDoorHandle();
    g_metered.xOpen = &H::Open;
    g_metered.xDelete = &H::Delete;
    g_metered.xAccess = &H::Access;
    g_metered.xFullPathname = &H::FullPathname;
    g_metered.xDlOpen = &H::DlOpen;
    g_metered.xDlError = &H::DlError;
    g_metered.xDlSym = &H::DlSym;
    g_metered.xDlClose = &H::DlClose;
    g_metered.xRandomness = &H::Randomness;
    g_metered.xSleep = &H::Sleep;
    g_metered.xCurrentTime = &H::CurrentTime;
    g_metered.xGetLastError = &H::GetLastError;
    if (g_metered.iVersion >= 2)
        g_metered.xCurrentTimeInt64 = &H::CurrentTimeInt64;
    if (g_metered.iVersion >= 3) {
        g_metered.xSetSystemCall = &H::SetSystemCall;
        g_metered.xGetSystemCall = &H::GetSystemCall;
        g_metered.xNextSystemCall = &H::NextSystemCall;
    }
    // The 1 makes it the default file system; on failure g_installed stays false and a later call
    // tries again.
    if (sqlite3_vfs_register(&g_metered, 1) != SQLITE_OK)
        return false;
    g_installed.store(true);
    return true;
}

bool SqliteWriteMeter::Meters(sqlite3* db)
{
    sqlite3_vfs* vfs = nullptr;
    // Asks SQLite which file system the connection's main database uses: false for a connection on
    // another file system, such as one opened before Install.
    return g_installed.load() && db && sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK &&
           vfs == &g_metered;
}

// Becomes the thread's meter until destroyed; the meter it replaces stops counting meanwhile.
SqliteWriteMeter::SqliteWriteMeter(qint64 limitBytes)
    : m_limit(limitBytes)
    , m_outer(t_meter)
{
    t_meter = this;
}

SqliteWriteMeter::~SqliteWriteMeter()
{
    // Restores the meter it replaced, so meters on one thread must end in the reverse order they
    // were made.
    t_meter = m_outer;
}

} // namespace kt
