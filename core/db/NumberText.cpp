/*
 * Turns doubles into the program's comma-decimal text and parses such text back, independent of
 * the C locale. RealToText wraps AppendRealText, and TextToReal accepts "," or "." as separator.
 * RealKeepsText joins them: it parses the text, rejects any value RealToText would write with an
 * exponent, then counts the mantissa's significant digits against the same 15 that AppendRealText
 * writes.
 */
#include "core/db/NumberText.h"

#include <charconv>
#include <cmath>

namespace kt {

// std::to_chars/from_chars: independent of the C locale, which Qt sets from
// the environment at start-up.
void AppendRealText(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "INF" : "-INF";
        return;
    }
    // Also catches -0.0, which to_chars would write as "-0".
    if (value == 0) {
        out += '0';
        return;
    }
    char buf[64];
    // 15 significant digits in general form: 1500.5 gives "1500.5", 1e23 gives "1e+23"; the loop
    // below turns these into "1500,5" and "1E+23".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    for (char* p = buf; p != r.ptr; ++p)
        out += *p == '.' ? ',' : (*p == 'e' ? 'E' : *p);
}

QString RealToText(double value)
{
    std::string text;
    AppendRealText(text, value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool TextToReal(const QString& text, double* value)
{
    QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty())
        return false;
    // from_chars reads only "." as the decimal point.
    t.replace(',', '.');
    const char* begin = t.constData();
    const char* end = begin + t.size();
    // from_chars takes no leading '+', so it is skipped here; a '-' is left for from_chars to
    // read.
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto r = std::from_chars(begin, end, v);
    // A partly read text such as "12abc" leaves r.ptr short of end and is refused.
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    if (value)
        *value = v;
    return true;
}

bool RealKeepsText(const QString& text)
{
    double value = 0;
    if (!TextToReal(text, &value) || !std::isfinite(value))
        return false;
    if (RealToText(value).contains(QLatin1Char('E')))
        return false;
    // The significant digits of the mantissa: from its first non-zero digit
    // to its last.
    int first = -1;
    int last = -1;
    int at = 0;
    for (const QChar c : text.trimmed()) {
        if (c == QLatin1Char('e') || c == QLatin1Char('E'))
            break;
        if (!c.isDigit())
            continue;
        if (c != QLatin1Char('0')) {
            if (first < 0)
                first = at;
            last = at;
        }
        ++at;
    }
    // No non-zero digit (a zero) keeps its text; "0,0012300" has digits 0,0,0,1,2,3,0,0, so
    // first=3, last=5: three significant digits.
    return first < 0 || last - first + 1 <= 15;
}

} // namespace kt
