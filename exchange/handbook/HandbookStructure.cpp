/*
 * Decides whether a directory table's structure after an update may stand, given its CREATE text
 * and the texts of its other objects before and after. Each text is split into tokens by a small
 * SQL tokenizer; Declared splits the part inside the first parentheses into column and constraint
 * definitions plus the options after them, and these are compared token by token. A new table may
 * hold no expression. An existing one must keep every column, in its order and with the same
 * tokens. It may gain columns only after its own, with a limited set of clauses, and must keep its
 * options and other objects. The result is "" when accepted, otherwise the reason in words.
 */
#include "exchange/handbook/HandbookStructure.h"

#include <QList>

#include <algorithm>
#include <initializer_list>

namespace kt {

namespace {

// Equality compares only kind and key, so spacing, comments, keyword case and the quoting style of
// a name make no difference; name, quoted and position are ignored.
struct Token {
    enum Kind { Word, Literal, Symbol };
    Kind kind = Symbol;
    QString key;     // what is compared: words lowered, names without their quotes
    QString name;    // a word or name as written, without quotes
    bool quoted = false;
    qsizetype from = 0;   // where it stands in the text
    qsizetype to = 0;
    bool operator==(const Token& o) const { return kind == o.kind && key == o.key; }
};

bool IsWordStart(QChar c)
{
    // Any code unit from 0x80 up starts a word, so non-ASCII names are single words; digits and $
    // may only continue one.
    return c == QLatin1Char('_') || c.unicode() >= 0x80 || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool IsWordChar(QChar c)
{
    return IsWordStart(c) || c == QLatin1Char('$') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The end of a quoted text that starts at from (a doubled closing quote
// stays inside; brackets have none); closed tells whether it was closed.
qsizetype QuotedEnd(const QString& s, qsizetype from, QChar close, bool& closed)
{
    // from is the opening quote, so the scan begins after it.
    qsizetype i = from + 1;
    while (i < s.size()) {
        if (s[i] == close) {
            // In 'it''s' the doubled quote is stepped over and the last quote closes the text.
            if (close != QLatin1Char(']') && i + 1 < s.size() && s[i + 1] == close) {
                i += 2;
                continue;
            }
            closed = true;
            return i + 1;
        }
        ++i;
    }
    // An unclosed text runs to the end of the string.
    closed = false;
    return s.size();
}

QList<Token> Tokens(const QString& s)
{
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        Token t;
        t.from = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // The newline ending the comment is left to be skipped as a blank on the next pass.
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == QLatin1Char('\'') ||
            ((c == QLatin1Char('x') || c == QLatin1Char('X')) && i + 1 < n && s[i + 1] == QLatin1Char('\''))) {
            const qsizetype start = c == QLatin1Char('\'') ? i : i + 1;
            bool closed = false;
            i = QuotedEnd(s, start, QLatin1Char('\''), closed);
            t.kind = Token::Literal;
            // A blob's key is x plus its quoted part lowered, so X'AB' and x'ab' compare equal; a
            // string keeps its case.
            t.key = c == QLatin1Char('\'') ? s.mid(t.from, i - t.from) : QLatin1Char('x') + s.mid(start, i - start).toLower();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            bool closed = false;
            i = QuotedEnd(s, i, close, closed);
            // The name's length leaves out both quotes when closed, only the opening one
            // otherwise: "ab" spans 0 to 4, giving 2.
            const qsizetype inner = i - t.from - (closed ? 2 : 1);
            t.kind = Token::Word;
            t.quoted = true;
            t.name = s.mid(t.from + 1, inner);
            if (close != QLatin1Char(']'))
                t.name.replace(QString(2, close), QString(close));
            t.key = t.name.toLower();
        } else if (IsDigit(c) || (c == QLatin1Char('.') && i + 1 < n && IsDigit(s[i + 1]))) {
            // A sign right after e or E stays in the number, so 1.5e-3 is one literal.
            while (i < n && (IsWordChar(s[i]) || s[i] == QLatin1Char('.') ||
                             ((s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) &&
                              (s[i - 1] == QLatin1Char('e') || s[i - 1] == QLatin1Char('E')))))
                ++i;
            t.kind = Token::Literal;
            t.key = s.mid(t.from, i - t.from).toLower();
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s[i]))
                ++i;
            t.kind = Token::Word;
            t.name = s.mid(t.from, i - t.from);
            t.key = t.name.toLower();
        } else {
            ++i;
            t.kind = Token::Symbol;
            t.key = QString(c);
        }
        t.to = i;
        // After DEFAULT a text in double quotes is the string it stands for.
        if (t.quoted && c == QLatin1Char('"') && !out.isEmpty() && out.back().kind == Token::Word &&
            !out.back().quoted && out.back().key == QLatin1String("default")) {
            // DEFAULT "abc" gets the same key as DEFAULT 'abc', single quotes inside doubled, so
            // either spelling compares equal.
            t.kind = Token::Literal;
            t.key = QLatin1Char('\'') + QString(t.name).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
        }
        out.append(t);
    }
    return out;
}

bool IsWord(const Token& t, const char* word)
{
    // A quoted name never counts as a keyword, so a column named "check" is not taken for CHECK.
    return t.kind == Token::Word && !t.quoted && t.key == QLatin1String(word);
}

bool IsSymbol(const Token& t, char symbol)
{
    return t.kind == Token::Symbol && t.key == QLatin1Char(symbol);
}

// One definition between the parentheses: a column or a table constraint.
struct Definition {
    QList<Token> tokens;
    QString text;      // as written, its spacing made single
    bool column = false;
    QString name;      // the column's name as written
};

struct Declaration {
    bool read = false;
    QList<Definition> definitions;
    QList<Token> options;   // after the closing parenthesis
    QString optionsText;
};

// Spans from the first token's start to the last token's end, comments between them included, with
// spacing made single.
QString TextOf(const QString& sql, const QList<Token>& tokens)
{
    if (tokens.isEmpty())
        return QString();
    return sql.mid(tokens.front().from, tokens.back().to - tokens.front().from).simplified();
}

// read stays false when there is no opening parenthesis, when a definition is empty (as in
// "(a,,b)" or "()"), or when the list is never closed.
Declaration Declared(const QString& sql)
{
    Declaration d;
    const QList<Token> tokens = Tokens(sql);
    qsizetype open = 0;
    while (open < tokens.size() && !IsSymbol(tokens[open], '('))
        ++open;
    if (open == tokens.size())
        return d;
    int depth = 0;
    QList<Token> current;
    auto finish = [&] {
        Definition def;
        def.tokens = current;
        def.text = TextOf(sql, current);
        const Token& first = current.front();
        // A definition starting with one of these words unquoted is a table constraint; any other
        // starting with a word is a column.
        static const char* const kConstraints[] = {"constraint", "primary", "unique", "check", "foreign"};
        def.column = first.kind == Token::Word &&
                     std::none_of(std::begin(kConstraints), std::end(kConstraints),
                                  [&](const char* w) { return IsWord(first, w); });
        def.name = def.column ? first.name : QString();
        d.definitions.append(def);
        current.clear();
    };
    for (qsizetype i = open + 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (IsSymbol(t, '('))
            ++depth;
        // Only a closing parenthesis at depth 0 ends the list: in "(a int, b numeric(10,2))" the
        // comma and parenthesis inside numeric(...) neither split nor end it.
        if (IsSymbol(t, ')') && depth-- == 0) {
            if (current.isEmpty())
                return d;
            finish();
            // The options, such as WITHOUT ROWID, are every token after the closing parenthesis.
            d.options = tokens.mid(i + 1);
            d.optionsText = TextOf(sql, d.options);
            d.read = true;
            return d;
        }
        if (IsSymbol(t, ',') && depth == 0) {
            if (current.isEmpty())
                return d;
            finish();
            continue;
        }
        current.append(t);
    }
    return d;
}

bool SameTokens(const QList<Token>& a, const QList<Token>& b)
{
    // Compares sizes, then each pair of tokens by kind and key.
    return a == b;
}

// The first word of the list in the definition (after a column's name),
// or DEFAULT with an expression; "" when there is none.
QString Forbidden(const Definition& def, std::initializer_list<const char*> words)
{
    const QList<Token>& tokens = def.tokens;
    // A column's own name is skipped, so a column named generated or as is not taken for the
    // keyword.
    for (qsizetype i = def.column ? 1 : 0; i < tokens.size(); ++i) {
        for (const char* w : words)
            if (IsWord(tokens[i], w))
                return tokens[i].name.toUpper();
        // DEFAULT followed by a parenthesis is an expression; a literal default such as DEFAULT 0
        // passes.
        if (IsWord(tokens[i], "default") && i + 1 < tokens.size() && IsSymbol(tokens[i + 1], '('))
            return QStringLiteral("DEFAULT (...)");
    }
    return QString();
}

QString Quote(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString HandbookStructureChange(const HandbookTableStructure& before, const HandbookTableStructure& after)
{
    const Declaration now = Declared(after.sql);
    if (!before.exists) {
        if (!after.exists)
            return QString();
        if (!now.read)
            return QStringLiteral("the new table's definition cannot be read: %1").arg(Quote(after.sql.simplified()));
        // Nothing SQLite would evaluate on its own.
        for (const Definition& def : now.definitions) {
            // "as" catches the short form of a computed column, AS (...) without GENERATED ALWAYS.
            const QString word = Forbidden(def, {"check", "generated", "as"});
            if (!word.isEmpty())
                return QStringLiteral("a new table may hold no expression (a CHECK, a computed column or an expression "
                                      "as a default), not %1 in %2")
                    .arg(word, Quote(def.text));
        }
        return QString();
    }

    const Declaration was = Declared(before.sql);
    const QString changed = QStringLiteral("the table's structure is not what it was: ");
    // When either text cannot be split into definitions, the table stands only if both texts and
    // the other objects' texts are unchanged.
    if (!was.read || (after.exists && !now.read)) {
        // Not a text SQLite keeps for a table it made: only the same text will do.
        if (after.exists && SameTokens(Tokens(before.sql), Tokens(after.sql)) && before.others == after.others)
            return QString();
        return changed + QStringLiteral("it was made by %1, now by %2")
                             .arg(Quote(before.sql.simplified()), Quote(after.sql.simplified()));
    }
    QStringList lacking;
    // Columns are matched by name, whatever their case.
    for (const Definition& def : was.definitions)
        if (def.column && std::none_of(now.definitions.begin(), now.definitions.end(), [&](const Definition& d) {
                return d.column && d.name.compare(def.name, Qt::CaseInsensitive) == 0;
            }))
            lacking << def.name;
    if (!lacking.isEmpty())
        return QStringLiteral("the table lacks columns it held before: %1").arg(lacking.join(QStringLiteral(", ")));

    // The definitions it had, less the columns added (which follow its own:
    // the program reads its columns, and asks for them, in their order).
    QList<Definition> kept;
    const Definition* firstAdded = nullptr;
    // Once an added column is seen, any later column the table held before means the order
    // changed; a table constraint after an added column is allowed and kept.
    for (const Definition& def : now.definitions) {
        const bool added = def.column && std::none_of(was.definitions.begin(), was.definitions.end(), [&](const Definition& d) {
                               return d.column && d.name.compare(def.name, Qt::CaseInsensitive) == 0;
                           });
        if (!added) {
            if (firstAdded && def.column)
                return QStringLiteral("the added column %1 stands before the table's own column %2: a column may be added "
                                      "only after the table's own")
                    .arg(firstAdded->name, def.name);
            kept.append(def);
            continue;
        }
        if (!firstAdded)
            firstAdded = &def;
        // Each added column is checked for these words; the first one found refuses the change.
        const QString word = Forbidden(def, {"constraint", "primary", "unique", "check", "references", "generated",
                                                    "as", "autoincrement", "foreign"});
        if (!word.isEmpty())
            return QStringLiteral("the added column %1 may have a type, NOT NULL, a literal default and a collation, "
                                  "not %2: %3")
                .arg(def.name, word, Quote(def.text));
    }
    // kept holds the same columns as before, so comparing by position catches a reorder, a changed
    // definition and a table constraint gone or added: for (a, b) become (b, a) the first pair
    // already differs.
    for (qsizetype i = 0; i < std::max(kept.size(), was.definitions.size()); ++i) {
        if (i >= kept.size())
            return changed + QStringLiteral("%1 is gone").arg(Quote(was.definitions[i].text));
        if (i >= was.definitions.size())
            return changed + QStringLiteral("%1 was added").arg(Quote(kept[i].text));
        if (!SameTokens(kept[i].tokens, was.definitions[i].tokens))
            return changed + QStringLiteral("%1 is now %2").arg(Quote(was.definitions[i].text), Quote(kept[i].text));
    }
    // A change in options after the parentheses, such as WITHOUT ROWID added or dropped, refuses
    // the table.
    if (!SameTokens(now.options, was.options))
        return changed + QStringLiteral("it was declared with %1 after its columns, now with %2")
                             .arg(Quote(was.optionsText), Quote(now.optionsText));
    // Its own indexes and triggers (the update can make none).
    for (const QString& other : before.others)
        if (std::none_of(after.others.begin(), after.others.end(),
                         [&](const QString& o) { return SameTokens(Tokens(o), Tokens(other)); }))
            return changed + QStringLiteral("%1 is gone").arg(Quote(other.simplified()));
    // The other objects are matched by tokens in both directions, so their order and spacing do
    // not matter, and one gone is reported before one added.
    for (const QString& other : after.others)
        if (std::none_of(before.others.begin(), before.others.end(),
                         [&](const QString& o) { return SameTokens(Tokens(o), Tokens(other)); }))
            return changed + QStringLiteral("%1 was added").arg(Quote(other.simplified()));
    return QString();
}

} // namespace kt
