#pragma once
// What a statement of a directory may read, change and call: the
// authorizer of the update's connection, the functions whose work grows no
// faster than their input, and the like() and glob() that hold their
// patterns to their bound.

#include "exchange/handbook/HandbookScope.h"

#include <sqlite3.h>

namespace kt::handbook {

// The authorizer of the statements (data: the Scope); a refusal leaves its
// words in the scope.
int Authorize(void* data, int action, const char* a1, const char* a2, const char* dbName, const char*);

// What a statement whose LIKE or GLOB pattern is too long is refused for.
QString PatternRefusal();

// like() and glob() for the statements of a directory. The length of the
// pattern is checked here, so that a statement refused for it is known by
// that (SQLite tells its own check only in words); the match itself is
// SQLite's own like() or glob(), run on a connection of its own in memory,
// so that every answer is SQLite's. Once registered on a connection they
// stay (SQLite cannot give its own functions back): outside a scope they
// pass every call on, until the connection closes or a new registration
// replaces them.
class PatternFunctions {
public:
    // Registers them on db for scope; nullptr when they cannot be (SQLite's
    // own functions then meet the pattern limit of the connection). The
    // caller ends the scope with endScope().
    static PatternFunctions* Register(sqlite3* db, Scope* scope)
    {
        auto* own = new PatternFunctions;
        if (!own->open()) {
            delete own;
            return nullptr;
        }
        own->m_scope = scope;
        own->m_refs = 4;   // the three functions and the scope (a failed registration releases its own)
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        sqlite3_create_function_v2(db, "like", 2, flags, &own->m_like2, &Call, nullptr, nullptr, &Release);
        sqlite3_create_function_v2(db, "like", 3, flags, &own->m_like3, &Call, nullptr, nullptr, &Release);
        sqlite3_create_function_v2(db, "glob", 2, flags, &own->m_glob, &Call, nullptr, nullptr, &Release);
        return own;
    }
    void endScope()
    {
        m_scope = nullptr;
        Release(&m_like2);
    }

private:
    struct Function {
        PatternFunctions* owner = nullptr;
        sqlite3_stmt* stmt = nullptr;
    };

    PatternFunctions() { m_like2.owner = m_like3.owner = m_glob.owner = this; }
    ~PatternFunctions()
    {
        sqlite3_finalize(m_like2.stmt);
        sqlite3_finalize(m_like3.stmt);
        sqlite3_finalize(m_glob.stmt);
        sqlite3_close(m_own);
    }
    PatternFunctions(const PatternFunctions&) = delete;
    PatternFunctions& operator=(const PatternFunctions&) = delete;

    bool open()
    {
        return sqlite3_open_v2(":memory:", &m_own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_own, "SELECT like(?1, ?2)", -1, &m_like2.stmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_own, "SELECT like(?1, ?2, ?3)", -1, &m_like3.stmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_own, "SELECT glob(?1, ?2)", -1, &m_glob.stmt, nullptr) == SQLITE_OK;
    }
    static void Release(void* data)
    {
        PatternFunctions* owner = static_cast<Function*>(data)->owner;
        if (--owner->m_refs == 0)
            delete owner;
    }
    // Whether SQLite's own function would look at the pattern's length
    // (where blobs never match, it answers at once for them).
    static bool Measured(sqlite3_value** argv)
    {
        static const bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
        return !blobsNeverMatch ||
               (sqlite3_value_type(argv[0]) != SQLITE_BLOB && sqlite3_value_type(argv[1]) != SQLITE_BLOB);
    }
    static void Call(sqlite3_context* context, int argc, sqlite3_value** argv)
    {
        auto* f = static_cast<Function*>(sqlite3_user_data(context));
        PatternFunctions* owner = f->owner;
        if (owner->m_scope && Measured(argv) && sqlite3_value_bytes(argv[0]) > kHandbookLikePatternBytes) {
            if (owner->m_scope->refusal.isEmpty())
                owner->m_scope->refusal = PatternRefusal();
            sqlite3_result_error(context, "pattern too long", -1);
            return;
        }
        // A failure of the copy of a value, or of the match, fails the
        // statement that called (a value never answered is no "no match").
        int rc = SQLITE_OK;
        for (int i = 0; i < argc && rc == SQLITE_OK; ++i)
            rc = sqlite3_bind_value(f->stmt, i + 1, argv[i]);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(f->stmt);
        if (rc == SQLITE_ROW)
            sqlite3_result_value(context, sqlite3_column_value(f->stmt, 0));
        else if ((rc & 0xff) == SQLITE_NOMEM)
            sqlite3_result_error_nomem(context);
        else
            sqlite3_result_error(context, sqlite3_errmsg(owner->m_own), -1);
        sqlite3_reset(f->stmt);
        sqlite3_clear_bindings(f->stmt);
    }

    sqlite3* m_own = nullptr;
    Function m_like2, m_like3, m_glob;
    Scope* m_scope = nullptr;
    int m_refs = 0;
};

} // namespace kt::handbook
