#include "mainwin/lists/ListSort.h"

#include "sections/ListColumns.h"
#include "store/FilterRow.h"

namespace kt {

namespace {

QString Hex(int value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

QString PackHexCode(int a, int b, int c)
{
    return Hex(a, 2) + Hex(b, 2) + Hex(c, 6);
}

QString ListSortEntry::pack() const
{
    return PackHexCode(column, direction, clicks);
}

std::optional<ListSortEntry> ListSortEntry::unpack(const QString& code)
{
    if (code.size() < 5)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    ListSortEntry e;
    e.column = code.mid(0, 2).toInt(&ok1, 16);
    e.direction = code.mid(2, 2).toInt(&ok2, 16);
    e.clicks = code.mid(4, 6).toInt(&ok3, 16);
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    return e;
}

void ClickSortColumn(QStringList& sortList, int column, bool shift)
{
    // Every entry of the column flips its direction and counts the click.
    int found = -1;
    for (int i = 0; i < sortList.size(); ++i) {
        auto entry = ListSortEntry::unpack(sortList[i]);
        if (!entry || entry->column != column)
            continue;
        entry->direction = entry->direction == 0 ? 1 : 0;
        ++entry->clicks;
        sortList[i] = entry->pack();
        found = i;
    }
    if (found < 0) {
        if (!shift)
            sortList.clear();
        sortList << ListSortEntry{column, 0, 0}.pack();
        return;
    }
    const auto entry = ListSortEntry::unpack(sortList[found]);
    const bool removed = entry->clicks >= 2;   // the third click on a column ends its sort
    if (removed)
        sortList.removeAt(found);
    if (!shift) {
        // A plain click keeps nothing but the clicked column, and never
        // brings back an entry it has just removed.
        sortList.clear();
        if (!removed)
            sortList << entry->pack();
    }
}

QString BuildOrderText(int section, const QStringList& sortList)
{
    QStringList terms;
    const auto columns = ListColumns(section);
    for (const QString& code : sortList) {
        const auto entry = ListSortEntry::unpack(code);
        if (!entry || entry->column < 0 || entry->column >= static_cast<int>(columns.size()))
            continue;
        const RConvert& convert = columns[static_cast<std::size_t>(entry->column)].Convert;
        const std::string_view field = SortColumn(convert);
        QString term = QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size()));
        const bool id = term == QLatin1String("id");
        if (id || term == QLatin1String("name"))
            term.prepend(QLatin1String("bs."));
        // A column shows its text decoded and sorts by what it shows; a
        // formula keeps its sort field, the ad's id its number.
        if (!id && !IsFormula(convert.Column))
            term = ShownColumn(term);
        term += entry->direction == 1 ? QLatin1String(" Desc") : QLatin1String(" Asc");
        terms << term;
    }
    if (terms.isEmpty())
        return QStringLiteral("bs.id Asc");
    return terms.join(QLatin1String(" ,")) + QLatin1String(", bs.id Asc");
}

std::optional<int> SortDirection(const QStringList& sortList, int column)
{
    std::optional<int> direction;
    for (const QString& code : sortList)
        if (const auto entry = ListSortEntry::unpack(code); entry && entry->column == column)
            direction = entry->direction;
    return direction;
}

} // namespace kt
