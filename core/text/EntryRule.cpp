#include "core/text/EntryRule.h"

#include <algorithm>

namespace kt {

namespace {

bool IsDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

} // namespace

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

QString TakeInsertedText(const EntryRule& rule, const QString& inserted, const QString& keptText, bool* refused)
{
    QString text = inserted;
    if (rule.insertedEndsTrimmed) {
        const auto control = [](QChar ch) { return ch.unicode() < 32 || ch.unicode() == 127; };
        qsizetype first = 0;
        qsizetype last = text.size();
        while (first < last && control(text.at(first)))
            ++first;
        while (last > first && control(text.at(last - 1)))
            --last;
        text = text.mid(first, last - first);
    }
    return FilterInsertedText(rule.filter, text, keptText, rule.room, rule.multiLine, refused);
}

} // namespace kt
