/*
 * Turns a stored day count into a date-time, then renders it by walking the format once from left
 * to right. Quoted text is copied without its quotes. Every other character is taken with its
 * whole run of repeats, and the run's length picks the form: "dd" gives the padded day, "dddd" the
 * long day name. A flag records whether the last letter seen was an hour code, so that "m" after
 * "hh:" means minutes rather than the month.
 */
#include "treegrid/DayCountFormat.h"

#include <QLocale>

#include <cmath>

namespace kt {
namespace {

// How many times the character at i repeats (case ignored).
int RunLength(const QString& f, int i)
{
    // Letters are compared lower-cased, so "Dd" counts as one run of two.
    const QChar c = f[i].toLower();
    int n = 1;
    while (i + n < f.size() && f[i + n].toLower() == c)
        ++n;
    return n;
}

// Pads to two digits with zeros: 7 gives "07".
QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

QDateTime DayCountToDateTime(double days)
{
    // The whole part is truncated toward zero and the fraction is taken as a positive amount. So
    // -1.25 gives 29 December 1899 plus a quarter day, which is 06:00.
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    // The fraction is rounded to whole milliseconds: 0.5 gives 43,200,000 ms, which is 12:00.
    const qint64 ms = std::llround(fraction * 86400000.0);
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

QString FormatDayCount(double days, const QString& format)
{
    const QDateTime dt = DayCountToDateTime(days);
    const QDate d = dt.date();
    const QTime t = dt.time();
    const QLocale locale;
    QString out;
    bool afterHour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // An unclosed quote copies the rest of the format, and moving i past the end stops the
            // loop.
            const int end = format.indexOf(c, i + 1);
            const int stop = end < 0 ? int(format.size()) : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const int n = RunLength(format, i);
        switch (c.toLower().unicode()) {
        case 'd':
            if (n >= 6)
                out += locale.toString(d, QLocale::LongFormat);
            else if (n == 5)
                out += locale.toString(d, QLocale::ShortFormat);
            else if (n == 4)
                out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (n == 3)
                out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += n == 2 ? Two(d.day()) : QString::number(d.day());
            break;
        case 'm':
            // A separator such as ':' is not a letter, so it leaves the flag set. "hh:mm"
            // therefore prints minutes, while "mmm" or longer always prints a month name.
            if (afterHour && n <= 2)
                out += n == 2 ? Two(t.minute()) : QString::number(t.minute());
            else if (n >= 4)
                out += locale.monthName(d.month(), QLocale::LongFormat);
            else if (n == 3)
                out += locale.monthName(d.month(), QLocale::ShortFormat);
            else
                out += n == 2 ? Two(d.month()) : QString::number(d.month());
            break;
        case 'y':
            // Runs of one or two both print the year modulo 100, padded: 2023 gives "23".
            out += n <= 2 ? Two(d.year() % 100) : QString::number(d.year());
            break;
        case 'h':
            out += n >= 2 ? Two(t.hour()) : QString::number(t.hour());
            break;
        case 'n':
            out += n >= 2 ? Two(t.minute()) : QString::number(t.minute());
            break;
        case 's':
            out += n >= 2 ? Two(t.second()) : QString::number(t.second());
            break;
        default:
            // Characters with no code are copied as the whole run.
            out += format.mid(i, n);
            break;
        }
        // Only an 'h' sets the flag, any other letter clears it, and non-letters keep it as it
        // was.
        if (c.toLower() == QLatin1Char('h'))
            afterHour = true;
        else if (c.isLetter())
            afterHour = false;
        i += n;
    }
    return out;
}

} // namespace kt
