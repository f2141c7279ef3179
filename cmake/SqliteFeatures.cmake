# What the program asks of the SQLite library beyond its version, checked
# when the build is configured (a library that lacks it would fail, or
# measure something else, only when the directories update runs):
#  - the dbstat virtual table (SQLITE_ENABLE_DBSTAT_VTAB), with which the
#    directories update counts the pages of one dictionary; without it only
#    the whole file's pages could be counted, and every dictionary of a file
#    over the bound would be refused as if it were over it;
#  - the per-connection switch of the query optimizations
#    (SQLITE_TESTCTRL_OPTIMIZATIONS, absent from a build with
#    SQLITE_UNTESTABLE), with which the directories update keeps SQLite's
#    compiler from copying a subquery into every place that names it.
include(CheckCSourceRuns)

set(CMAKE_REQUIRED_LIBRARIES PkgConfig::SQLITE3)
set(CMAKE_REQUIRED_QUIET ON)
check_c_source_runs([=[
#include <sqlite3.h>
int main(void)
{
    sqlite3* db = 0;
    sqlite3_stmt* st = 0;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return 1;
    const int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM dbstat('main')", -1, &st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
]=] KT_SQLITE_HAS_DBSTAT)
check_c_source_runs([=[
#include <sqlite3.h>
#include <string.h>
/* Whether a subquery in FROM is kept apart (a co-routine or a table of its own) rather than flattened. */
static int kept(sqlite3* db)
{
    sqlite3_stmt* st = 0;
    int found = 0;
    sqlite3_prepare_v2(db, "EXPLAIN SELECT a FROM (SELECT x AS a FROM t)", -1, &st, 0);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* op = (const char*)sqlite3_column_text(st, 1);
        found = found || (op && (strcmp(op, "InitCoroutine") == 0 || strcmp(op, "OpenEphemeral") == 0));
    }
    sqlite3_finalize(st);
    return found;
}
int main(void)
{
    sqlite3* db = 0;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || sqlite3_exec(db, "CREATE TABLE t(x)", 0, 0, 0) != SQLITE_OK)
        return 1;
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, 0xffffffffu);
    const int ok = kept(db);
    sqlite3_close(db);
    return ok ? 0 : 1;
}
]=] KT_SQLITE_HAS_OPTIMIZATION_SWITCH)
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_QUIET)

if(NOT KT_SQLITE_HAS_DBSTAT)
    message(FATAL_ERROR "The SQLite library lacks the dbstat virtual table (SQLITE_ENABLE_DBSTAT_VTAB), with which the "
                        "directories update counts the pages of one dictionary. Install one built with it (Debian's "
                        "libsqlite3-dev is).")
endif()
if(NOT KT_SQLITE_HAS_OPTIMIZATION_SWITCH)
    message(FATAL_ERROR "The SQLite library cannot switch its query optimizations off per connection "
                        "(SQLITE_TESTCTRL_OPTIMIZATIONS; it was built with SQLITE_UNTESTABLE), which the directories "
                        "update needs to bound what compiling a statement costs. Install one built without "
                        "SQLITE_UNTESTABLE (Debian's libsqlite3-dev is).")
endif()
message(STATUS "SQLite ${SQLITE3_VERSION}: dbstat and the optimization switch found")
