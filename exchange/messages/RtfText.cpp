/*
 * Turns an RTF byte stream into simple HTML in one pass. Braces push and pop the current Style, so
 * formatting and hidden destinations end with their group. Literal bytes and \'hh bytes collect as
 * windows-1251 and are decoded by flushBytes before any control word, brace or direct output,
 * which keeps text in order. Writer merges consecutive text of equal style into one span. The
 * result's omitted flag records pictures, objects and tables.
 */
#include "exchange/messages/RtfText.h"

#include "platform/TextCodec.h"

#include <vector>

namespace kt {

namespace {

struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool skip = false;      // inside a destination whose text is not shown
    int unicodeSkip = 1;    // characters that stand in for a \uN character
    bool operator==(const Style& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline;
    }
};

// Destinations whose content is not message text.
bool IsHiddenDestination(const QByteArray& word)
{
    // Matched exactly against the whole control word.
    static const char* const kHidden[] = {"fonttbl", "colortbl", "stylesheet", "info", "header", "footer",
                                          "headerl", "headerr", "footerl", "footerr", "fldinst", "listtable",
                                          "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl",
                                          "themedata", "colorschememapping", "latentstyles", "datastore"};
    for (const char* h : kHidden)
        if (word == h)
            return true;
    return false;
}

class Writer {
public:
    // Consecutive calls with equal style share one span; a run with no bold, italic or underline
    // gets no span at all.
    void text(const QString& s, const Style& style)
    {
        if (s.isEmpty())
            return;
        if (!m_open || !(style == m_style)) {
            close();
            if (style.bold || style.italic || style.underline) {
                m_html += QStringLiteral("<span style=\"");
                if (style.bold)
                    m_html += QStringLiteral("font-weight:bold;");
                if (style.italic)
                    m_html += QStringLiteral("font-style:italic;");
                if (style.underline)
                    m_html += QStringLiteral("text-decoration:underline;");
                m_html += QStringLiteral("\">");
                m_spanOpen = true;
            }
            m_open = true;
            m_style = style;
        }
        m_html += s.toHtmlEscaped();
    }
    // Closing first makes the text after the break open a fresh span even in the same style.
    void lineBreak()
    {
        close();
        m_html += QStringLiteral("<br>");
    }
    QString finish()
    {
        close();
        return m_html;
    }

private:
    void close()
    {
        if (m_spanOpen)
            m_html += QStringLiteral("</span>");
        m_spanOpen = false;
        // With m_open cleared, the next text call compares no style and always reopens.
        m_open = false;
    }
    QString m_html;
    Style m_style;
    bool m_open = false;
    bool m_spanOpen = false;
};

// Gives -1 for a character that is not a hex digit, which the \'hh branch uses to tell how many
// digits to consume.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RtfText RtfToHtml(const QByteArray& rtf)
{
    RtfText result;
    Writer out;
    std::vector<Style> stack;
    Style style;
    int pendingSkip = 0;   // stand-in characters still to drop after a \uN
    bool starDestination = false;
    QByteArray bytes;      // windows-1251 bytes waiting to be decoded
    auto flushBytes = [&] {
        if (!bytes.isEmpty() && !style.skip)
            out.text(FromCp1251(bytes), style);
        bytes.clear();
    };
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n;) {
        const char c = rtf[i];
        if (c == '{') {
            flushBytes();
            stack.push_back(style);
            ++i;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (!stack.empty()) {
                style = stack.back();
                stack.pop_back();
            }
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (pendingSkip > 0)
                --pendingSkip;
            else
                bytes.append(c);
            ++i;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= n)
            break;
        const char d = rtf[i];
        if (d == '\'') {
            const int hi = i + 1 < n ? HexValue(rtf[i + 1]) : -1;
            const int lo = i + 2 < n ? HexValue(rtf[i + 2]) : -1;
            // Steps past the quote and each valid digit: "\'e9" advances 3, "\'zq" advances 2 and
            // adds nothing.
            i += 1 + (hi >= 0) + (hi >= 0 && lo >= 0);
            if (hi >= 0 && lo >= 0) {
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    bytes.append(static_cast<char>(hi * 16 + lo));
            }
            continue;
        }
        if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z'))) {
            ++i;
            // "\*" makes the next control word a destination whose group is not shown.
            if (d == '*') {
                starDestination = true;
            } else if (d == '\\' || d == '{' || d == '}') {
                // Escaped braces and backslashes are literal text.
                bytes.append(d);
            } else if (d == '~') {
                flushBytes();
                if (!style.skip)
                    out.text(QString(QChar(0x00A0)), style);
            } else if (d == '\r' || d == '\n') {
                flushBytes();
                if (!style.skip)
                    out.lineBreak();
            }
            continue;
        }
        QByteArray word;
        // Control words are cut at 32 letters.
        while (i < n && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= 'A' && rtf[i] <= 'Z')) && word.size() < 32)
            word.append(rtf[i++]);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        if (i < n && rtf[i] == '-') {
            negative = true;
            ++i;
        }
        int digits = 0;
        while (i < n && rtf[i] >= '0' && rtf[i] <= '9') {
            // Only the first 10 digits count, so param cannot overflow; further digits are still
            // consumed.
            if (digits < 10)
                param = param * 10 + (rtf[i] - '0');
            ++digits;
            ++i;
            hasParam = true;
        }
        if (negative)
            param = -param;
        // One space after a control word is its delimiter, not text.
        if (i < n && rtf[i] == ' ')
            ++i;
        flushBytes();
        // "\b" and "\b1" turn bold on, "\b0" turns it off.
        const bool on = !hasParam || param != 0;
        const bool destination = starDestination;
        starDestination = false;
        if (destination || IsHiddenDestination(word)) {
            // Setting skip on the current style hides the rest of this group until its closing
            // brace restores the outer style.
            style.skip = true;
        } else if (word == "pict" || word == "object" || word == "shppict" || word == "nonshppict") {
            style.skip = true;
            result.omitted = true;
        } else if (word == "trowd" || word == "cell" || word == "row") {
            // Table layout is dropped; cells and rows become tabs so the cell text stays apart.
            result.omitted = true;
            if (word != "trowd" && !style.skip)
                out.text(QStringLiteral("\t"), style);
        } else if (word == "b") {
            style.bold = on;
        } else if (word == "i") {
            style.italic = on;
        } else if (word == "ul") {
            style.underline = on;
        } else if (word == "ulnone") {
            style.underline = false;
        } else if (word == "plain") {
            style.bold = style.italic = style.underline = false;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            if (!style.skip)
                out.lineBreak();
        } else if (word == "tab") {
            if (!style.skip)
                out.text(QStringLiteral("\t"), style);
        } else if (word == "uc") {
            style.unicodeSkip = static_cast<int>(qBound(0LL, param, 8LL));
        } else if (word == "u" && hasParam) {
            if (!style.skip)
                out.text(QString(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param))), style);
            pendingSkip = style.unicodeSkip;
        }
    }
    // Bytes after the last control word or brace are still written.
    flushBytes();
    result.html = out.finish();
    return result;
}

} // namespace kt
