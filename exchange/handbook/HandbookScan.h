#pragma once
// The words of a line of a directories reply, read before SQLite is given
// any of it (HandbookUpdate.h runs the line).
//
// What compiling and running a statement may cost is bounded where all of
// it passes, at SQLite's allocations (HandbookUpdate.h), whatever the
// statement's shape; what is refused here is refused for what it is, not
// for its cost: a statement whose first word is not one of the kinds a
// dictionary's update uses, and a recursive query, which the update's
// authorizer refuses too. The words are read as SQLite's
// tokenizer reads them: outside string literals, quoted names and comments.

#include <QByteArray>
#include <QString>

namespace kt {

// "" when no statement of the line (from, to) is refused before it is
// compiled, else why the first refused one is (the words of a refusal,
// without "not authorized").
QString RefusedBeforeCompiling(const char* from, const char* to);

// "" when the statement (from, to) is of a kind the update of a dictionary
// uses (INSERT, REPLACE, UPDATE, DELETE, CREATE, DROP, or WITH before one
// of the first four: writes tells whether the compiled statement writes),
// otherwise what it is.
QString RefusedKind(const char* from, const char* to, bool writes);

} // namespace kt
