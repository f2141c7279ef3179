#pragma once
// The site's directories service: a GET to /kpoffline/gate.php with
// table_name=<table> and the program's local columns (fields[]=...) is
// answered with base64 text whose block deletes the table's rows and
// inserts the demo database's rows of that dictionary, with their ids, and
// a few invented rows of its own under ids the demo does not use, only into
// the columns the program named. So an update of the demo database keeps
// what its ads show, and a new user on the starter database can create an
// ad after one update.

#include <string>
#include <vector>

namespace kt::fakesite {

class FakeSite;

// The reply's statements for a table and its local columns (no markers).
std::vector<std::string> HandbookStatementsFor(const std::string& table, const std::vector<std::string>& fields);
// A reply as the site sends it: base64 of the lines, with the markers
// around them, broken into lines of 76 characters.
std::string HandbookReply(const std::vector<std::string>& statements);
// The kinds HostileStatements knows, in the order of its list below, for
// the stand-alone program.
const std::vector<std::string>& HostileKinds();
bool IsHostileKind(const std::string& kind);

// A statement that counts without end, naming a dictionary so that a
// scope rule by table names alone lets it pass.
std::string RecursiveStatement(const std::string& table);

// What a hostile site ends a table's block with, by kind:
//   recursive  RecursiveStatement(table)
//   filling    a megabyte a row into the table, for every row of five
//              copies of the makes joined (gigabytes, in one line)
//   slow       a statement of few but slow steps on one line: over the
//              seven firms the stand-in sends, ten minutes or more of work,
//              many times what a statement may take
//   reshaping  the table dropped and made again with another column
//   longline   one line of 24 MB: a single INSERT of four million rows
//   statements one line of 45 MB: 1,300,000 statements that change nothing
//   linebreaks 40 million line breaks (a reply of about 55 MB)
// and lines that would keep SQLite's compiler copying expressions for
// minutes in gigabytes (each of a few hundred bytes to 230 KB):
//   nested     subqueries in FROM nested 11 deep, each naming the one below
//              four times (387 bytes)
//   named      a one-row subquery in FROM of a 100 KB value, its column
//              named 20,000 times
//   aliased    a 100 KB value's alias named 20,000 times in one SELECT
//   valuesfrom an UPDATE ... FROM (VALUES ...) of a 100 KB value, its
//              column named 14,000 times (no SELECT)
//   andor      a balanced tree of AND and OR over 16,384 comparisons
//   sortkeys   a 1 MB value inserted, then deleted through an ORDER BY of
//              600 keys that each copy it (in a stretch of SQLite's work
//              where it looks at nothing else: gigabytes and seconds)
//   spill      1,000 rows of 30 KB, then 60 lines that each sort 15,000
//              copies of them (450 MB of sort, which SQLite would write to
//              temporary files beyond a few megabytes)
// and lines each far within every bound of a statement:
//   rewrites   30,000 rows of 1 KB, then 3,000 lines that each change every
//              one of them (each writes the 30 MB out of the page cache)
// and lines that a dictionary's update applies, for a site that sends its
// rows so (each adds rows with ids from 990090 or changes nothing):
//   subqueries an insert-if-missing, a compound INSERT of 500 arms, an
//              UPDATE and a DELETE with subqueries reading s_firms, an
//              INSERT ... SELECT * FROM (VALUES ...) of 600 rows
//   legitimate the rows of s_town (a later table of the update) copied
//              grouped, sorted and numbered (ids from 2,000,001), updated
//              and deleted through subqueries, changed whole, deleted and
//              copied back
// and a line that SQLite would read only in part:
//   nul        an INSERT, a NUL byte, then "; DELETE FROM <table> WHERE id=1"
// Nothing for any other kind.
std::vector<std::string> HostileStatements(const std::string& kind, const std::string& table);

// The directories service; with hostileTable set, that table's block ends
// with HostileStatements(hostileKind, hostileTable).
void InstallHandbookService(FakeSite& site, const std::string& hostileTable = std::string(),
                            const std::string& hostileKind = "recursive");

}  // namespace kt::fakesite
