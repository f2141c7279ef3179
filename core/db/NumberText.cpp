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
    if (value == 0) {
        out += '0';
        return;
    }
    char buf[64];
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
    t.replace(',', '.');
    const char* begin = t.constData();
    const char* end = begin + t.size();
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto r = std::from_chars(begin, end, v);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    if (value)
        *value = v;
    return true;
}

} // namespace kt
