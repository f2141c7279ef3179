#pragma once
// Dates kept as day counts (day 0 = 30 December 1899, the fraction the time
// of day) formatted with the date-time format codes the grid's columns use:
//   dddddd long date, ddddd short date (of the default QLocale)
//   dddd / ddd  day name, long / short      dd / d  day of month
//   mmmm / mmm  month name, long / short    mm / m  month, or minutes right after an hour
//   yyyy / yy   year                        hh / h  hour (24 h)
//   nn / n      minutes                     ss / s  seconds
//   "..." or '...' literal text; any other character stands as written.

#include <QDateTime>
#include <QString>

namespace kt {

QDateTime DayCountToDateTime(double days);
QString FormatDayCount(double days, const QString& format);

} // namespace kt
