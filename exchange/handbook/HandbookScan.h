#pragma once
// The words of a line of a directories reply, read before SQLite is given
// any of it (HandbookUpdate.h runs the line).
//
// SQLite's compiler looks at nothing else while it works, and some of what
// it does grows with the shape of a statement rather than its length: it
// copies an expression into every place that names it (a result column
// named by its alias or by its number, a common table expression, a window
// definition), so that a few hundred bytes of nested subqueries, or a short
// line naming one long value thousands of times, keep it copying for
// minutes in gigabytes. The update's connection has SQLite's query
// optimizations switched off (the flattener and the pushing of terms into
// subqueries copy so too), and what remains is refused here, before the
// line is compiled, since a dictionary's update needs none of it:
//  - a WITH clause (common table expression), recursive or not;
//  - a window function (OVER, WINDOW);
//  - more than one SELECT in a statement (a subquery of a SELECT, a SELECT
//    in a subquery, a compound SELECT);
//  - a statement holding a SELECT that has more than kHandbookSelectTokens
//    tokens or is longer than kHandbookSelectBytes, so that what the one
//    SELECT's names may copy (a result column named by its alias or its
//    number in WHERE, GROUP BY, HAVING or ORDER BY) stays small.
// A subquery made of VALUES alone has no names to copy from. The words are
// read as SQLite's tokenizer reads them: outside string literals, quoted
// names and comments.

#include <QByteArray>
#include <QString>

namespace kt {

// The most tokens (names, keywords, values, signs) a statement of a
// directory that holds a SELECT may have, and the most bytes: an INSERT ...
// SELECT of a dictionary row needs some thirty tokens and a few hundred
// bytes; SQLite compiles any statement within both in a few hundredths of a
// second and some megabytes, whatever its SELECT names (one of 250 KB that
// names a long value 250 times: a second and 113 MB).
inline constexpr int kHandbookSelectTokens = 512;
inline constexpr int kHandbookSelectBytes = 16 * 1024;

// "" when no statement of the line (from, to) is refused before it is
// compiled, else why the first refused one is (the words of a refusal,
// without "not authorized").
QString RefusedBeforeCompiling(const char* from, const char* to);

// "" when the statement (from, to) is of a kind the update of a dictionary
// uses (INSERT, REPLACE, UPDATE, DELETE, CREATE, DROP), otherwise what it is.
QString RefusedKind(const char* from, const char* to);

} // namespace kt
