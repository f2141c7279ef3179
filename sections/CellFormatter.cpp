/*
 * Turns one row of a list query into the text of one list cell, and maps stored values of the
 * fixed lists to shown texts and back. A CellFormatter is built once per column: the constructor
 * splits the column text and replace rule into parts (literal, plain field, number, date) that
 * refer to field slots. bind then maps each slot to a query column index, and text reads those
 * columns through format, joining the parts or returning the rule's text. The calls go in that
 * order, construct, bind, then text, since before bind every slot reads as empty. GroupedNumber
 * and DateCell render the number and date parts, and ShownCellText applies each section's display
 * rules for its special columns.
 */
#include "sections/CellFormatter.h"

#include "core/db/Database.h"
#include "core/db/NumberText.h"
#include "core/text/StoredText.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "sections/DictTables.h"
#include "sections/SectionRegistry.h"

#include <QCoreApplication>
#include <QDate>

#include <charconv>
#include <cmath>

namespace kt {

namespace {

// The number's 15 significant digits and the position of the decimal point
// among them, taken from its shortest round-trip-safe decimal form, so that a
// typed "0,125" rounds as the user sees it, not as its binary neighbour.
QString GroupedNumber(double value, int decimals)
{
    // Scientific form with precision 14 gives one digit before the point and 14 after, 15
    // significant digits in all; even "-1.23456789012345e-308" is only 22 chars, well within 64.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));   // "-1.23450000000000e+03"
    // The sign is kept apart so that the digit and exponent parsing below see only the unsigned
    // body.
    bool negative = sci.front() == '-';
    const std::string_view body = negative ? sci.substr(1) : sci;
    // Everything before "e" is the mantissa; dropping its "." leaves exactly 15 digits.
    const std::size_t e = body.find('e');
    std::string digits;
    for (char c : body.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exp = body.substr(e + 1);
    // std::from_chars accepts a leading "-" but not "+", so a positive exponent's "+" is stripped
    // first; "e-01" parses as -1.
    if (!exp.empty() && exp.front() == '+')
        exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);

    // digits = d1 d2 ... d15, value = d1.d2...d15 x 10^exponent
    const int point = exponent + 1;   // digits before the decimal point
    std::string whole;
    std::string fraction;
    // Three layouts of the 15 digits: all after the point, all before it with zeros added, or
    // split at the point. For example, 0.125 has exponent -1 and point 0, giving whole "0" and
    // fraction "125000000000000".
    if (point <= 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // 1234.5 has point 4: whole "1234", fraction "50000000000".
        whole = digits.substr(0, static_cast<std::size_t>(point));
        fraction = digits.substr(static_cast<std::size_t>(point));
    }

    // Rounding looks at the first dropped digit of the decimal text, so 1.005 to two decimals sees
    // "5" and becomes "1,01", although the double lies just below 1.005.
    if (static_cast<int>(fraction.size()) > decimals) {
        const bool roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
        fraction.resize(static_cast<std::size_t>(decimals));
        if (roundUp) {
            std::string all = whole + fraction;
            // The carry runs from the last kept digit leftwards over whole and fraction together:
            // 9.995 at two decimals turns "999" into "000" with a carry left over.
            int i = static_cast<int>(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[static_cast<std::size_t>(i)] == '9') {
                    all[static_cast<std::size_t>(i)] = '0';
                } else {
                    ++all[static_cast<std::size_t>(i)];
                    break;
                }
            }
            // A carry out of the first digit adds a leading "1": "000" becomes "1000", which
            // splits below into whole "10" and fraction "00".
            if (i < 0)
                all.insert(all.begin(), '1');
            // The fraction keeps its length, so an extra digit from the carry goes to the whole
            // part.
            whole = all.substr(0, all.size() - fraction.size());
            fraction = all.substr(all.size() - fraction.size());
        }
    }
    // Pads a short fraction with zeros, so 1234.5 gives "50" at two decimals; with decimals 0 the
    // fraction ends up empty.
    fraction.resize(static_cast<std::size_t>(decimals), '0');

    // The zero prefix of the first layout, or the all-"0" digits of the value 0, is dropped,
    // keeping a single "0" when nothing else is left.
    const std::size_t firstDigit = whole.find_first_not_of('0');
    whole = firstDigit == std::string::npos ? "0" : whole.substr(firstDigit);
    // -0.001 at two decimals gives whole "0" and fraction "00", so it prints as "0,00" without a
    // sign.
    if (whole == "0" && fraction.find_first_not_of('0') == std::string::npos)
        negative = false;   // no "-0"

    QString out;
    out.reserve(static_cast<qsizetype>(whole.size() + whole.size() / 3 + fraction.size() + 2));
    if (negative)
        out += u'-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A blank goes before each digit that starts a group of three counted from the right:
        // "1234567" becomes "1 234 567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += u' ';
        out += QLatin1Char(whole[i]);
    }
    // Zero decimals print the whole part only, with no ",".
    if (decimals > 0) {
        out += u',';
        out += QLatin1String(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return out;
}

double NumberOrZero(const QString& text)
{
    double v = 0;
    // Text that is no number, and infinities or NaN, become 0; GroupedNumber needs a finite value
    // because to_chars writes "inf" or "nan" without an exponent.
    if (!TextToReal(text, &v) || !std::isfinite(v))
        return 0;
    return v;
}

QString NumberCell(const QString& text)
{
    // The stored text decides the decimals: "1500" shows as "1 500" and "1500,5" as "1 500,50".
    const int decimals = (text.contains(u',') || text.contains(u'.')) ? 2 : 0;
    return GroupedNumber(NumberOrZero(text), decimals);
}

// The day count's date; the time of day is not shown.
QString DateCell(const QString& text)
{
    constexpr double kFirstDay = -693593;   // 01.01.0001
    constexpr double kLastDay = 2958465;    // 31.12.9999
    // trunc drops the time of day toward zero: 1.75 gives day 1 (31.12.1899) and -1.5 gives day -1
    // (29.12.1899).
    double day = std::trunc(NumberOrZero(text));
    // Huge counts fall here too, so the qint64 cast below always sees a day within the years 1 to
    // 9999.
    if (day < kFirstDay || day > kLastDay)
        day = 0;
    // Day 0 is 30.12.1899, the date every invalid text falls back to.
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
    return QString::asprintf("%02d.%02d.%04d", date.day(), date.month(), date.year());
}

} // namespace

CellFormatter::CellFormatter(const RConvert& convert)
    : CellFormatter(ToQString(convert.Column), ToQString(convert.ReplaceRule))
{
}

CellFormatter::CellFormatter(const QString& column, const QString& replaceRule)
{
    bool ruleActive = false;
    QString ruleField;
    // An empty rule leaves m_replace false.
    if (!replaceRule.isEmpty()) {
        // "price=0=#Haggle#=replace" splits into four parts: field "price", value "0", text
        // "#Haggle#" (kept as "Haggle") and the keyword; three or five parts leave the rule
        // inactive.
        const QStringList rule = SplitDelimited(replaceRule, u'=');
        if (rule.size() == 4 && rule[3].compare(QLatin1String("replace"), Qt::CaseInsensitive) == 0) {
            ruleActive = true;
            ruleField = rule[0];
            m_ruleValue = rule[1];
            m_ruleText = rule[2];
            m_ruleText.remove(u'#');
        }
    }

    // Any "+" in the column text, even a trailing one, makes it a formula.
    m_formula = column.contains(u'+');
    if (!m_formula) {
        // A plain column is exactly one Field part in slot 0, and format reads it through
        // m_parts.front().
        m_parts.push_back({PartKind::Field, column, fieldSlot(column)});
        // The rule applies only when it names this same column; its slot is then the column's own
        // slot 0.
        if (ruleActive && column.compare(ruleField, Qt::CaseInsensitive) == 0) {
            m_replace = true;
            m_ruleSlot = m_parts.front().slot;
        }
        return;
    }

    bool ruleAmongParts = false;
    for (const QString& item : SplitDelimited(column, u'+')) {
        // "!cprice" and "!dprice" both compare as "price"; the check runs on every item before its
        // kind is known.
        const QString named = item.startsWith(u'!') ? item.mid(2) : item;
        if (ruleActive && named.compare(ruleField, Qt::CaseInsensitive) == 0)
            ruleAmongParts = true;

        // "#from #" becomes the literal "from "; every "#" is removed, not only the outer ones.
        if (item.startsWith(u'#') && item.endsWith(u'#')) {
            QString literal = item;
            literal.remove(u'#');
            // "##" or a lone "#" leaves nothing and adds no part.
            if (!literal.isEmpty())
                m_parts.push_back({PartKind::Literal, literal});
        } else if (item.startsWith(u'!')) {
            QString rest = item;
            // Every "!" is removed, then the next char picks the kind: "!cprice" reads price as a
            // number and "!ddatein" reads datein as a date; any other letter adds no part.
            rest.remove(u'!');
            if (rest.startsWith(u'c') || rest.startsWith(u'd')) {
                const QString name = rest.mid(1);
                m_parts.push_back({rest.startsWith(u'c') ? PartKind::Number : PartKind::Date, name, fieldSlot(name)});
            }
        } else if (!item.isEmpty()) {
            // Empty items, such as the one after a trailing "+", add no part.
            m_parts.push_back({PartKind::Field, item, fieldSlot(item)});
        }
    }
    if (ruleAmongParts) {
        m_replace = true;
        // fieldSlot returns the slot a kept part already took for the same name; it adds a new
        // slot only when no kept part read that name.
        m_ruleSlot = fieldSlot(ruleField);
    }
}

int CellFormatter::fieldSlot(const QString& name)
{
    // The search ignores case, so "Price+!cPRICE" reads one slot; the first spelling seen is the
    // one kept and reported to bind.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    m_fields.append(name);
    // m_bound grows with m_fields so the two stay the same length, each new slot starting unbound.
    m_bound.push_back(-1);
    return static_cast<int>(m_fields.size()) - 1;
}

QStringList CellFormatter::fieldNames() const
{
    return m_fields;
}

QStringList CellFormatter::bind(const QStringList& queryFields)
{
    QStringList missing;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Each call resets every slot, so a formatter can be bound again to another query.
        m_bound[static_cast<std::size_t>(i)] = -1;
        for (int c = 0; c < queryFields.size(); ++c) {
            // When the query repeats a name, the first column with it wins.
            if (queryFields[c].compare(m_fields[i], Qt::CaseInsensitive) == 0) {
                m_bound[static_cast<std::size_t>(i)] = c;
                break;
            }
        }
        // Missing names come back in slot order; their slots stay -1 and read as empty.
        if (m_bound[static_cast<std::size_t>(i)] < 0)
            missing.append(m_fields[i]);
    }
    return missing;
}

QStringList CellFormatter::bind(const Query& query)
{
    QStringList names;
    names.reserve(query.fieldCount());
    // Names are gathered in column order, so the indices bind stores are the ones query.text
    // expects.
    for (int c = 0; c < query.fieldCount(); ++c)
        names.append(query.fieldName(c));
    return bind(names);
}

template <typename TextAt>
QString CellFormatter::format(TextAt textAt) const
{
    auto value = [&](int slot) -> QString {
        // An unbound slot gives an empty string without calling textAt.
        const int column = m_bound[static_cast<std::size_t>(slot)];
        return column < 0 ? QString() : ReadStoredText(textAt(column));
    };

    if (!m_formula) {
        // A plain column compares its own value with the rule value, so with the rule above a
        // price of "0" shows the rule text instead of "0".
        QString v = value(m_parts.front().slot);
        if (m_replace && v.compare(m_ruleValue, Qt::CaseInsensitive) == 0)
            return m_ruleText;
        return v;
    }

    // In a formula the rule field is read first; on a match no part is read, and the whole cell is
    // the rule text.
    if (m_replace && value(m_ruleSlot).compare(m_ruleValue, Qt::CaseInsensitive) == 0)
        return m_ruleText;
    QString out;
    for (const Part& part : m_parts) {
        switch (part.kind) {
        case PartKind::Literal: out += part.text; break;
        case PartKind::Field: out += value(part.slot); break;
        // With parts "#from #" and "!cprice" and a price of "1500", the cell reads "from 1 500".
        case PartKind::Number: out += NumberCell(value(part.slot)); break;
        case PartKind::Date: out += DateCell(value(part.slot)); break;
        }
    }
    return out;
}

QString CellFormatter::text(const Query& query, int row) const
{
    return format([&](int column) { return query.text(row, column); });
}

QString CellFormatter::text(const QStringList& rowTexts) const
{
    // Indices are positions in the list given to bind; a row shorter than that reads "" for the
    // columns past its end.
    return format([&](int column) { return column < rowTexts.size() ? rowTexts[column] : QString(); });
}

std::vector<CellFormatter> SectionCellFormatters(int section)
{
    std::vector<CellFormatter> formatters;
    const auto columns = ListColumns(section);
    formatters.reserve(columns.size());
    for (const ListColumn& c : columns)
        formatters.emplace_back(c.Convert);
    return formatters;
}

// ---------------------------------------------------------------------------
// Fixed value lists.

QString NTCBTextToValue(const QString& text, int list)
{
    // A list index outside NTCBArray gives "" without consulting LastMatchMap.
    if (list < 0 || list >= static_cast<int>(NTCBArray.size()))
        return QString();
    return LastMatchMap(text, NTCBArray[static_cast<std::size_t>(list)], &RNTCBValues::Text, &RNTCBValues::Value);
}

QString NTCBValueToText(const QString& value, int list)
{
    if (list < 0 || list >= static_cast<int>(NTCBArray.size()))
        return QString();
    // Compared as the store keeps values: a " - " already in a file is "-".
    return LastMatchMap(TrimBlanksAndControls(value), NTCBArray[static_cast<std::size_t>(list)], &RNTCBValues::Value,
                        &RNTCBValues::Text);
}

QString LikeTextToValue(const QString& text, int list)
{
    if (list < 0 || list >= static_cast<int>(LikeArray.size()))
        return QString();
    return LastMatchMap(text, LikeArray[static_cast<std::size_t>(list)], &RLikeValues::Text, &RLikeValues::Condition);
}

QString LikeValueToText(const QString& value, int list)
{
    if (list < 0 || list >= static_cast<int>(LikeArray.size()))
        return QString();
    return LastMatchMap(value, LikeArray[static_cast<std::size_t>(list)], &RLikeValues::Condition, &RLikeValues::Text);
}

int YesNoValue(const QString& text, int list)
{
    // Gives -1 for an index outside YesNoArray or for a list with no entry.
    if (list < 0 || list >= static_cast<int>(YesNoArray.size()) || YesNoArray[static_cast<std::size_t>(list)].empty())
        return -1;
    // Only the list's first entry is used; kYesNoPhotoValues has exactly one.
    const RYesNoValues& entry = YesNoArray[static_cast<std::size_t>(list)].front();
    const QString upper = text.toUpper();
    int result = -1;
    // No is tested after yes and overrides it, so a text equal to both gives 0.
    if (EqualsUpperCased(upper, entry.YesText))
        result = 1;
    if (EqualsUpperCased(upper, entry.NoText))
        result = 0;
    return result;
}

QString ShownCellText(int section, int column, const QString& t)
{
    // Section numbers outside the registry pass the text through unchanged.
    if (!IsSection(section))
        return t;
    const bool saled = column == SaledCols[section];
    const bool price = column == PriceCols[section];
    const bool compl_ = column == ComplCols[section];
    const bool use = column == UseCols[section];
    const bool categ = column == CategCols[section];
    const bool photo = column == PhotoCols[section];
    // Columns that are none of the special ones show the stored text as is.
    if (!saled && !price && !compl_ && !use && !categ && !photo)
        return t;
    // A column that is several of them gets each rule in turn. A sold flag
    // other than "0" or "1" shows nothing.
    QString shown;
    // A sold flag of "1" shows the translated "Sold"; later rules change it only when the column
    // is also one of theirs.
    if (saled && t == QLatin1String("1"))
        shown = Tr("Sold");
    if (price)
        shown = t == QLatin1String("0") ? Tr("Haggle") : t;
    if (compl_)
        shown = NTCBValueToText(t, 2);
    if (use)
        shown = NTCBValueToText(t, 1);
    if (categ) {
        // Only an exact "LT" suffix, after trimming and upper-casing, picks truck; any other size,
        // including an empty one, shows car.
        const bool truck = SplitTyreSize(t).suffix.trimmed().toUpper() == QLatin1String("LT");
        shown = ToQString(LikeArray[0][truck ? 0 : 1].Text);
    }
    if (photo)
        shown = t.isEmpty() ? Tr("No") : QString();
    return shown;
}

} // namespace kt
