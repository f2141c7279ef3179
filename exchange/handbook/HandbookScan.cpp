#include "exchange/handbook/HandbookScan.h"

namespace kt {

namespace {

bool IsWordChar(unsigned char c)
{
    return c == '_' || c == '$' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}

// The tokens of a text as SQLite's tokenizer reads them, one after another:
// words (names, keywords, numbers), literals and quoted names, and signs;
// blanks and comments between them are passed over. An unclosed literal,
// quoted name or comment runs to the end.
class Tokens {
public:
    enum class Kind { Word, Quoted, Sign, End };

    Tokens(const char* from, const char* to) : m_p(from), m_end(to) {}

    // The next token; its text is [start(), finish()).
    Kind next()
    {
        skipBlanks();
        m_start = m_p;
        if (m_p >= m_end)
            return Kind::End;
        const char c = *m_p;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A literal or a quoted name: a doubled quote stays inside.
            const char close = c == '[' ? ']' : c;
            ++m_p;
            while (m_p < m_end) {
                if (*m_p == close) {
                    if (close != ']' && m_p + 1 < m_end && m_p[1] == close) {
                        m_p += 2;
                        continue;
                    }
                    break;
                }
                ++m_p;
            }
            if (m_p < m_end)
                ++m_p;
            return Kind::Quoted;
        }
        if (IsWordChar(static_cast<unsigned char>(c))) {
            while (m_p < m_end && IsWordChar(static_cast<unsigned char>(*m_p)))
                ++m_p;
            return Kind::Word;
        }
        ++m_p;
        return Kind::Sign;
    }
    const char* start() const { return m_start; }
    const char* finish() const { return m_p; }
    // Whether the last token is the word (ASCII letters, any case).
    bool is(const char* word) const
    {
        const char* p = m_start;
        for (; *word; ++word, ++p) {
            if (p >= m_p)
                return false;
            char c = *p;
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != *word)
                return false;
        }
        return p == m_p;
    }

private:
    void skipBlanks()
    {
        while (m_p < m_end) {
            if (IsSpace(*m_p)) {
                ++m_p;
            } else if (*m_p == '-' && m_p + 1 < m_end && m_p[1] == '-') {
                while (m_p < m_end && *m_p != '\n')
                    ++m_p;
            } else if (*m_p == '/' && m_p + 1 < m_end && m_p[1] == '*') {
                m_p += 2;
                while (m_p < m_end && !(*m_p == '*' && m_p + 1 < m_end && m_p[1] == '/'))
                    ++m_p;
                m_p = m_p < m_end ? m_p + 2 : m_end;
            } else {
                return;
            }
        }
    }

    const char* m_p;
    const char* m_end;
    const char* m_start = nullptr;
};

QString KindRefusal(const QByteArray& first)
{
    return QStringLiteral("a statement of the kind %1, not one of INSERT, UPDATE, DELETE, CREATE TABLE, DROP TABLE")
        .arg(QString::fromUtf8(first));
}

// What one statement holds, as far as the checks before compiling need it.
struct Statement {
    const char* first = nullptr;   // its first word
    qsizetype firstLength = 0;
    bool firstIsWith = false;
    int tokens = 0;
    const char* from = nullptr;   // where its first token starts
    const char* to = nullptr;     // where its last token ends
    int selects = 0;
    bool with = false;
    bool recursive = false;   // WITH RECURSIVE
    bool window = false;      // OVER or WINDOW

    QString refusal() const
    {
        if (recursive)
            return QStringLiteral("a recursive query");
        if (with && firstIsWith)
            return KindRefusal(QByteArray(first, firstLength).toUpper());
        if (with)
            return QStringLiteral("a WITH clause (common table expression)");
        if (window)
            return QStringLiteral("a window function (OVER, WINDOW)");
        if (selects > 1)
            return QStringLiteral("more than one SELECT in a statement (a subquery of a SELECT, a SELECT in a "
                                  "subquery, a compound SELECT), which a statement of a directory may not hold");
        if (selects == 1 && tokens > kHandbookSelectTokens)
            return QStringLiteral("a statement of a directory that holds a SELECT may have at most %1 tokens (names, "
                                  "values, signs), and this one has %2")
                .arg(kHandbookSelectTokens)
                .arg(tokens);
        if (selects == 1 && to - from > kHandbookSelectBytes)
            return QStringLiteral("a statement of a directory that holds a SELECT may be at most %1 KB long, and this "
                                  "one has %2 bytes")
                .arg(kHandbookSelectBytes / 1024)
                .arg(to - from);
        return QString();
    }
};

// Whether the text holds, anywhere and in any case, a word the checks look
// for (SELECT, WITH, OVER, WINDOW): most lines of a reply hold none, and
// need no closer look.
bool MayHoldCheckedWords(const char* p, const char* end)
{
    auto at = [end](const char* q, const char* word) {
        for (; *word; ++word, ++q)
            if (q >= end || (*q | 0x20) != *word)
                return false;
        return true;
    };
    for (; p < end; ++p) {
        const char c = static_cast<char>(*p | 0x20);
        if ((c == 's' && at(p, "select")) || (c == 'w' && (at(p, "with") || at(p, "window"))) || (c == 'o' && at(p, "over")))
            return true;
    }
    return false;
}

} // namespace

QString RefusedBeforeCompiling(const char* from, const char* to)
{
    if (!MayHoldCheckedWords(from, to))
        return QString();
    Tokens tokens(from, to);
    Statement s;
    bool afterWith = false;
    for (;;) {
        const Tokens::Kind kind = tokens.next();
        if (kind == Tokens::Kind::End || (kind == Tokens::Kind::Sign && *tokens.start() == ';')) {
            const QString why = s.refusal();
            if (!why.isEmpty() || kind == Tokens::Kind::End)
                return why;
            s = Statement();
            afterWith = false;
            continue;
        }
        ++s.tokens;
        if (!s.from)
            s.from = tokens.start();
        s.to = tokens.finish();
        if (kind != Tokens::Kind::Word) {
            afterWith = false;
            continue;
        }
        if (!s.first) {
            s.first = tokens.start();
            s.firstLength = tokens.finish() - tokens.start();
            s.firstIsWith = tokens.is("WITH");
        }
        if (afterWith && tokens.is("RECURSIVE"))
            s.recursive = true;
        afterWith = tokens.is("WITH");
        s.with = s.with || afterWith;
        if (tokens.is("SELECT"))
            ++s.selects;
        else if (tokens.is("OVER") || tokens.is("WINDOW"))
            s.window = true;
    }
}

QString RefusedKind(const char* from, const char* to)
{
    Tokens tokens(from, to);
    Tokens::Kind kind = tokens.next();
    while (kind != Tokens::Kind::Word && kind != Tokens::Kind::End)
        kind = tokens.next();
    static const char* const kAllowed[] = {"INSERT", "REPLACE", "UPDATE", "DELETE", "CREATE", "DROP"};
    if (kind != Tokens::Kind::Word)
        return KindRefusal(QByteArray());
    for (const char* k : kAllowed)
        if (tokens.is(k))
            return QString();
    return KindRefusal(QByteArray(tokens.start(), tokens.finish() - tokens.start()).toUpper());
}

} // namespace kt
