/*
 * Turns the catalogue into the delivered structure text and parses structure text back into
 * tables. FillStructures reads the catalogue through CatalogueEntries and stamps each entry with a
 * key and check via ComposeEntry. TTableInfo::Create later splits that text with SplitEntries and
 * keeps one table's entries as TTableStruct columns. EntryCheckValue serves both composing and
 * checking, so both must read the same fields.
 */
#include "plugins/restructor/upgrade/TargetStructure.h"

#include "plugins/restructor/upgrade/TargetCatalogue.h"

#include <random>

namespace kt::restructure {
namespace {

int NumberOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString Field(const QStringList& fields, int i)
{
    return i < fields.size() ? fields[i] : QString();
}

QString BeforeAt(const QString& field)
{
    const int at = field.indexOf(QLatin1Char('@'));
    return at < 0 ? field : field.left(at);
}

QString AfterAt(const QString& field)
{
    const int at = field.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : field.mid(at + 1);
}

// The catalogue's entries as fields 0 to 5, table by table, in order.
std::vector<QStringList> CatalogueEntries()
{
    std::vector<QStringList> out;
    const QString text = QString::fromLatin1(kTargetCatalogue.data(), static_cast<int>(kTargetCatalogue.size()));
    QString table;
    QString columns;
    auto flush = [&] {
        if (table.isEmpty())
            return;
        for (const QString& raw : columns.split(QLatin1Char(','))) {
            const QString column = raw.trimmed();
            QStringList fields = column.split(QLatin1Char('/'));
            // A bare '@' is appended so field 0 always reads "name@new name"; e.g.
            // "note/varchar(4096)/99//0" in stockauto_beh becomes stockauto_beh@, note@,
            // varchar(4096), 99, "", 0.
            if (!fields[0].contains(QLatin1Char('@')))
                fields[0] += QLatin1Char('@');
            fields.prepend(table + QLatin1Char('@'));
            out.push_back(fields);
        }
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        // Lines starting with a space continue the current table; the previous line's trailing
        // comma separates the joined columns.
        if (!line.startsWith(QLatin1Char(' '))) {
            flush();
            const int colon = line.indexOf(QLatin1Char(':'));
            table = line.left(colon).trimmed();
            columns = line.mid(colon + 1);
        } else {
            columns += line;
        }
    }
    flush();
    return out;
}

std::mt19937& Generator()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

std::vector<TDatabaseStructure> FillStructures()
{
    QString text;
    text.reserve(34000);
    int index = 0;
    for (const QStringList& fields : CatalogueEntries()) {
        // The keys only need to vary from entry to entry; any integers do.
        const int key = 1 + (index * 379 + 211) % 997;
        text += ComposeEntry(fields, key);
        ++index;
    }
    return {TDatabaseStructure{QString::fromLatin1(kStructureVersion), text}};
}

QStringList SplitEntries(const QString& text)
{
    QStringList entries = text.split(QLatin1Char('|'));
    // Splitting a text that ends in "|" leaves one empty last string; an empty text splits into
    // one empty string, so the result is empty.
    entries.removeLast();   // what follows the last "|"
    return entries;
}

std::int32_t EntryCheckValue(const QStringList& fields)
{
    const auto key = static_cast<std::uint32_t>(NumberOrZero(Field(fields, 6)));
    std::uint32_t sum = 0;
    // Fields 6 and 7 are excluded so the check can be appended after the key. Field "a" (97) with
    // key 212 gives (0 + 97) ^ 212 = 181.
    for (int i = 0; i < 6 && i < fields.size(); ++i)
        for (const char c : fields[i].toUtf8())
            sum = (sum + static_cast<unsigned char>(c)) ^ key;
    return static_cast<std::int32_t>(sum);
}

bool EntryIsGood(const QString& entry)
{
    const QStringList fields = entry.split(QLatin1Char('/'));
    return NumberOrZero(Field(fields, 7)) == EntryCheckValue(fields);
}

QString ComposeEntry(const QStringList& fields0to5, int key)
{
    QStringList fields = fields0to5.mid(0, 6);
    fields << QString::number(key);
    fields << QString::number(EntryCheckValue(fields));
    return fields.join(QLatin1Char('/')) + QLatin1Char('|');
}

TTableStruct TTableStruct::Create(const QStringList& fields)
{
    TTableStruct c;
    c.Name = BeforeAt(Field(fields, 1));
    c.NewName = AfterAt(Field(fields, 1));
    c.Type = Field(fields, 2);
    c.NotNull = Field(fields, 3) != QLatin1String("0");
    c.Default = Field(fields, 4);
    c.PK = fields.size() > 5 && fields[5] != QLatin1String("0");
    c.PkPosition = c.PK ? 1 : 0;
    return c;
}

TTableInfo TTableInfo::Create(const QString& name, const QString& text)
{
    TTableInfo info;
    bool found = false;
    for (const QString& entry : SplitEntries(text)) {
        const QStringList fields = entry.split(QLatin1Char('/'));
        const QString table = BeforeAt(fields[0]);
        if (table.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!found) {
            found = true;
            // The temporary name is drawn once, on the table's first matching entry.
            info.TempName = DrawTempName();
            info.Name = table;
        }
        const QString newName = AfterAt(fields[0]);
        if (!newName.isEmpty())
            info.NewName = newName;
        if (fields.size() > 3)
            info.Columns.push_back(TTableStruct::Create(fields));
    }
    info.HasColumns = !info.Columns.empty();
    return info;
}

const TTableStruct* TTableInfo::Column(int i) const
{
    return i >= 0 && i < ColumnCount() ? &Columns[static_cast<size_t>(i)] : nullptr;
}

QString DrawTempName()
{
    std::uniform_int_distribution<int> first(0, 999);
    const int a = first(Generator());
    int b = 0;
    // a = 0 leaves no b below it, so b stays 0 ("t00"); a = 5 draws b from 0..4, e.g. "t53".
    if (a > 0)
        b = std::uniform_int_distribution<int>(0, a - 1)(Generator());
    return QStringLiteral("t%1%2").arg(a).arg(b);
}

} // namespace kt::restructure
