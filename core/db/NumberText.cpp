#include "core/db/NumberText.h"

#include <charconv>
#include <cmath>

namespace kt {

// std::to_chars/from_chars: independent of the C locale, which Qt sets from
// the environment at start-up.
QString RealToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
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
