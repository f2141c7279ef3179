#include "exchange/handbook/HandbookScan.h"

namespace kt {

namespace {

bool IsWordChar(unsigned char c)
{
    return c == '_' || c == '$' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// Whether a UTF-8 byte-order mark starts at p.
bool IsByteOrderMark(const char* p, const char* end)
{
    return end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF';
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
            } else if (IsByteOrderMark(m_p, m_end)) {
                // Where a token may start, SQLite reads the mark as a blank.
                m_p += 3;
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

// Whether the text holds, anywhere and in any case, the word RECURSIVE:
// most lines of a reply hold none, and need no closer look.
bool MayHoldRecursive(const char* p, const char* end)
{
    static const char kWord[] = "recursive";
    for (; p + (sizeof kWord - 1) <= end; ++p) {
        if ((*p | 0x20) != 'r')
            continue;
        qsizetype i = 1;
        while (kWord[i] && (p[i] | 0x20) == kWord[i])
            ++i;
        if (!kWord[i])
            return true;
    }
    return false;
}

} // namespace

QString RefusedBeforeCompiling(const char* from, const char* to)
{
    if (!MayHoldRecursive(from, to))
        return QString();
    Tokens tokens(from, to);
    bool afterWith = false;
    for (;;) {
        const Tokens::Kind kind = tokens.next();
        if (kind == Tokens::Kind::End)
            return QString();
        if (kind == Tokens::Kind::Word && afterWith && tokens.is("RECURSIVE"))
            return QStringLiteral("a recursive query");
        afterWith = kind == Tokens::Kind::Word && tokens.is("WITH");
    }
}

QString RefusedKind(const char* from, const char* to, bool writes)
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
    // Common table expressions before an INSERT, UPDATE or DELETE (only
    // those of them write).
    if (writes && tokens.is("WITH"))
        return QString();
    return KindRefusal(QByteArray(tokens.start(), tokens.finish() - tokens.start()).toUpper());
}

} // namespace kt
