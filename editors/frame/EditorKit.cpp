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

namespace {

QString Refuse(bool* refused)
{
    if (refused)
        *refused = true;
    return QString();
}

} // namespace

bool IsNumberFilter(KeyFilter filter)
{
    switch (filter) {
    case KeyFilter::WholeNumber:
    case KeyFilter::Decimal:
    case KeyFilter::DecimalNoConvert:
    case KeyFilter::DecimalOneComma:
        return true;
    case KeyFilter::None:
    case KeyFilter::FreeText:
        break;
    }
    return false;
}

namespace {

// A blank, a line break, a tab or another control character.
bool IsBlankOrControl(QChar ch)
{
    return ch.isSpace() || ch.category() == QChar::Other_Control;
}

// What parts one value from the next in a copied text: a line break, a tab
// or another control character (not a blank, which groups digits).
bool PartsValues(QChar ch)
{
    const QChar::Category category = ch.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

} // namespace

QString FilterInsertedText(KeyFilter filter, const QString& inserted, const QString& keptText, int maxLength,
                           bool multiLine, bool* refused)
{
    if (refused)
        *refused = false;
    const bool number = IsNumberFilter(filter);
    QString text = inserted;
    if (number) {
        // One value, as one copied cell brings it (a line break or a tab at
        // its end); a line break or tab between its characters parts two
        // values, which are no one number.
        qsizetype first = 0;
        qsizetype last = text.size();
        while (first < last && IsBlankOrControl(text.at(first)))
            ++first;
        while (last > first && IsBlankOrControl(text.at(last - 1)))
            --last;
        text = text.mid(first, last - first);
        if (std::any_of(text.cbegin(), text.cend(), PartsValues))
            return Refuse(refused);
    }
    if (!number && !multiLine) {
        // One line: a tab or a line break parts words, and stays one blank.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar& ch : text)
            if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
                ch = QLatin1Char(' ');
    }
    QString taken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const bool lineBreak = ch == QLatin1Char('\n');
        if ((ch.unicode() < 32 && !(lineBreak && multiLine)) || ch.unicode() == 127 || (number && ch.isSpace()))
            continue;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A character outside the basic plane is taken whole or not at all.
            const QString pair = text.mid(i++, 2);
            const bool fits = !FilterTypedChar(filter, ch, keptText + taken, 0, maxLength).isEmpty()
                              && (maxLength <= 0 || keptText.size() + taken.size() + 2 <= maxLength);
            if (fits)
                taken += pair;
            else if (number)
                return Refuse(refused);
            continue;
        }
        const QString typed = FilterTypedChar(filter, ch, keptText + taken, 0, maxLength);
        if (typed.isEmpty() && number)
            return Refuse(refused);
        taken += typed;
    }
    return taken;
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
