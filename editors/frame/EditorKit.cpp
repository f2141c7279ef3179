#include "editors/frame/EditorKit.h"

#include "core/widgets/ErrorBox.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

namespace kt {

namespace {

QString g_edition = QStringLiteral("EN");

bool FirstCharMatches(const QString& item, QChar key)
{
    if (item.isEmpty())
        return false;
    const QChar c = item.at(0);
    return c.toUpper() == key || c.toLower() == key;
}

bool IsDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

} // namespace

int FireCharIndex(const QStringList& items, int current, QChar key)
{
    return FireCharIndex(static_cast<int>(items.size()), [&items](int i) { return items[i]; }, current, key);
}

int FireCharIndex(int count, const std::function<QString(int)>& itemText, int current, QChar key)
{
    return FireCharIndex(count, current, [count, &itemText, key](int from) {
        for (int i = from; i < count; ++i)
            if (FirstCharMatches(itemText(i), key))
                return i;
        return -1;
    });
}

int FireCharIndex(int count, int current, const std::function<int(int)>& nextMatch)
{
    if (count <= 0)
        return -1;
    // From the item after the selection (the last item itself when it is
    // selected) to the end, then from the top.
    const int start = std::max(current < count - 1 ? current + 1 : count - 1, 0);
    const int found = nextMatch(start);
    return found >= 0 ? found : nextMatch(0);
}

namespace {

// A plain decimal text: an optional sign, digits and at most one "," with
// digits after it, blanks around. Its digits are taken as they stand.
bool SplitDecimal(const QString& text, bool* negative, QString* whole, QString* fraction)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    *negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        *negative = t[i++] == QLatin1Char('-');
    whole->clear();
    fraction->clear();
    while (i < t.size() && IsDigit(t[i]))
        *whole += t[i++];
    if (i < t.size() && t[i] == QLatin1Char(',')) {
        ++i;
        while (i < t.size() && IsDigit(t[i]))
            *fraction += t[i++];
    }
    return i == t.size() && !(whole->isEmpty() && fraction->isEmpty());
}

// Adds one to a text of decimal digits.
QString Increment(QString digits)
{
    qsizetype i = digits.size() - 1;
    for (; i >= 0 && digits[i] == QLatin1Char('9'); --i)
        digits[i] = QLatin1Char('0');
    if (i < 0)
        return QLatin1Char('1') + digits;
    digits[i] = QChar(digits[i].unicode() + 1);
    return digits;
}

} // namespace

QString PriceHintText(const QString& price, const QString& currency)
{
    // Worked on the decimal text itself: every price the field takes shows
    // exactly, however many digits it has.
    bool negative = false;
    QString whole;
    QString fraction;
    if (!SplitDecimal(price, &negative, &whole, &fraction)) {
        // Another number the program reads (one with an exponent) is written
        // out in full first; anything else is 0.
        double value = 0;
        if (!ParseProgramFloat(price, &value)
            || !SplitDecimal(QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')), &negative,
                             &whole, &fraction))
            return PriceHintText(QStringLiteral("0"), currency);
    }
    // Two decimals, the third rounding half away from zero as before.
    const bool up = fraction.size() > 2 && fraction[2] >= QLatin1Char('5');
    QString cents = whole + (fraction + QStringLiteral("00")).left(2);
    if (up)
        cents = Increment(cents);
    while (cents.size() > 3 && cents[0] == QLatin1Char('0'))
        cents.remove(0, 1);
    cents = cents.rightJustified(3, QLatin1Char('0'));
    if (cents.count(QLatin1Char('0')) == cents.size())
        negative = false;
    // Grouping as the system writes it; the decimal separator is always ",".
    QString group = QLocale::system().groupSeparator();
    if (group.isEmpty() || group == QLatin1String(",") || group == QLatin1String("."))
        group = QStringLiteral(" ");
    QString text = cents.left(cents.size() - 2);
    for (qsizetype i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, group);
    return (negative ? QStringLiteral("-") : QString()) + text + QLatin1Char(',') + cents.right(2) + QLatin1Char(' ')
           + currency;
}

QString OptionBoxName(int n)
{
    return QStringLiteral("w%1").arg(n, 2, 10, QLatin1Char('0'));
}

QStringList YearItems(int currentYear)
{
    QStringList years;
    for (int y = currentYear; y >= kFirstListedYear; --y)
        years << QString::number(y);
    return years;
}

int CurrentYear()
{
    return QDate::currentDate().year();
}

QString EditionCode()
{
    return g_edition;
}

void SetEditionCode(const QString& code)
{
    g_edition = code;
}

} // namespace kt
