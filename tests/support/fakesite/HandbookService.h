#pragma once
// The site's directories service: a GET to /kpoffline/gate.php with
// table_name=<table> and the program's local columns (fields[]=...) is
// answered with base64 text whose block deletes the table's rows and
// inserts a small, clearly invented set of rows, only into the columns the
// program named. Enough for every editor's lists, so that a new user on
// the starter database can create an ad after one update.

#include <string>
#include <vector>

namespace kt::fakesite {

class FakeSite;

// The reply's statements for a table and its local columns (no markers).
std::vector<std::string> HandbookStatementsFor(const std::string& table, const std::vector<std::string>& fields);
// A reply as the site sends it: base64 of the lines, with the markers
// around them, broken into lines of 76 characters.
std::string HandbookReply(const std::vector<std::string>& statements);

// A statement that counts without end, naming a dictionary so that a
// scope rule by table names alone lets it pass.
std::string RecursiveStatement(const std::string& table);

// The directories service; with hostileTable set, that table's block ends
// with RecursiveStatement(hostileTable).
void InstallHandbookService(FakeSite& site, const std::string& hostileTable = std::string());

}  // namespace kt::fakesite
