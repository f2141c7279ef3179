#include "editors/frame/EditorKit.h"

#include "core/widgets/ErrorBox.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>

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

QString FilterTypedChar(KeyFilter filter, QChar ch, const QString& currentText, int selected, int maxLength)
{
    QString typed(ch);
    switch (filter) {
    case KeyFilter::None:
        break;
    case KeyFilter::FreeText:
        if (ch == QLatin1Char('|'))
            return QString();
        break;
    case KeyFilter::WholeNumber:
        if (!IsDigit(ch))
            return QString();
        break;
    case KeyFilter::Decimal:
    case KeyFilter::DecimalOneComma:
        if (ch == QLatin1Char('.'))
            typed = QStringLiteral(",");
        if (!IsDigit(typed.at(0)) && typed != QLatin1String(","))
            return QString();
        if (filter == KeyFilter::DecimalOneComma && typed == QLatin1String(",")
            && currentText.contains(QLatin1Char(',')))
            return QString();
        break;
    case KeyFilter::DecimalNoConvert:
        if (!IsDigit(ch) && ch != QLatin1Char(','))
            return QString();
        break;
    }
    if (maxLength > 0 && currentText.size() - selected + typed.size() > maxLength)
        return QString();
    return typed;
}

QString FilterInsertedText(KeyFilter filter, const QString& text, const QString& keptText, int maxLength,
                           bool multiLine)
{
    QString taken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const bool lineBreak = ch == QLatin1Char('\n');
        if ((ch.unicode() < 32 && !(lineBreak && multiLine)) || ch.unicode() == 127)
            continue;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A character outside the basic plane is taken whole or not at all.
            const QString pair = text.mid(i++, 2);
            if (!FilterTypedChar(filter, ch, keptText + taken, 0, maxLength).isEmpty()
                && (maxLength <= 0 || keptText.size() + taken.size() + 2 <= maxLength))
                taken += pair;
            continue;
        }
        taken += FilterTypedChar(filter, ch, keptText + taken, 0, maxLength);
    }
    return taken;
}

QString PriceHintText(const QString& price, const QString& currency)
{
    double value = 0;
    if (!ParseProgramFloat(price, &value))
        value = 0;
    // Grouping as the system writes it; the decimal separator is always ",".
    QString group = QLocale::system().groupSeparator();
    if (group.isEmpty() || group == QLatin1String(",") || group == QLatin1String("."))
        group = QStringLiteral(" ");
    const bool negative = value < 0;
    const qint64 cents = qRound64(std::abs(value) * 100.0);
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, group);
    const QString text = (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',')
                         + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    return text + QLatin1Char(' ') + currency;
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
