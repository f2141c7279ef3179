#pragma once
// A file system put over SQLite's default one for a test, on which a look
// for a database's rollback journal can be made to hang, as on a network
// share that has stopped answering: the connection that looks (to start a
// read or a write) waits inside the file system, where nothing the program
// does can end its wait. Let go, the looks held fail as such a share's
// finally do (an input/output error), and the looks after them pass.

#include <sqlite3.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace kt::test {

class HeldJournalLooks {
public:
    // In place over the default from now on (connections opened after use
    // it), holding nothing. One at a time.
    HeldJournalLooks()
    {
        State& s = state();
        s.below = sqlite3_vfs_find(nullptr);
        s.held = *s.below;
        s.held.zName = "kt-test-held-journal";
        s.held.pNext = nullptr;
        s.held.xOpen = &Open;
        s.held.xAccess = &Access;
        sqlite3_vfs_register(&s.held, 1);
    }
    // The default as it was (after letting go).
    ~HeldJournalLooks()
    {
        letGo();
        State& s = state();
        sqlite3_vfs_register(s.below, 1);
        sqlite3_vfs_unregister(&s.held);
    }
    HeldJournalLooks(const HeldJournalLooks&) = delete;
    HeldJournalLooks& operator=(const HeldJournalLooks&) = delete;

    // From now on every look for a file named "...-journal" hangs.
    void hold()
    {
        const std::lock_guard lock(state().mutex);
        state().holding = true;
    }
    void letGo()
    {
        State& s = state();
        {
            const std::lock_guard lock(s.mutex);
            s.holding = false;
            ++s.round;
        }
        s.letGo.notify_all();
    }

private:
    struct State {
        sqlite3_vfs* below = nullptr;
        sqlite3_vfs held{};
        std::mutex mutex;
        std::condition_variable letGo;
        bool holding = false;
        unsigned round = 0;   // the lets-go so far: a look held before one fails
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        return state().below->xOpen(state().below, name, file, flags, outFlags);
    }
    static int Access(sqlite3_vfs*, const char* name, int flags, int* out)
    {
        State& s = state();
        const std::size_t length = name ? std::strlen(name) : 0;
        if (length >= 8 && std::strcmp(name + length - 8, "-journal") == 0) {
            std::unique_lock lock(s.mutex);
            if (s.holding) {
                const unsigned round = s.round;
                s.letGo.wait(lock, [&s, round] { return s.round != round; });
                return SQLITE_IOERR_ACCESS;
            }
        }
        return s.below->xAccess(s.below, name, flags, out);
    }
};

} // namespace kt::test
