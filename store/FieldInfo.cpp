#include "store/FieldInfo.h"

#include "core/text/StoredText.h"
#include "core/text/TextHelpers.h"
#include "sections/SectionRegistry.h"

#include <algorithm>

namespace kt {

unsigned char FieldTypeOf(const QString& declaredType)
{
    const QString type = declaredType.toLower();
    // Among sized types only "numeric" is a float: "NUMERIC(10,2)" gives FieldFloat, while
    // "varchar(40)" and "decimal(10,2)" give FieldText. A "(" without a following ")" is text.
    const qsizetype open = type.indexOf(QLatin1Char('('));
    if (open >= 0) {
        if (type.indexOf(QLatin1Char(')'), open) < 0)
            return FieldText;
        const QString name = type.left(open).trimmed();
        if (name == QLatin1String("numeric"))
            return FieldFloat;
        return FieldText;   // varchar, char, varchar2 and any other sized type
    }
    // The whole trimmed name must equal an entry, so "int" or "unsigned integer" gives FieldText.
    const QString name = type.trimmed();
    struct Entry {
        const char* name;
        unsigned char code;
    };
    static constexpr Entry kTypes[] = {
        {"float", FieldFloat},       {"real", FieldFloat},        {"integer", FieldInteger},
        {"boolean", FieldBoolean},   {"logical", FieldBoolean},   {"currency", FieldCurrency},
        {"financial", FieldCurrency}, {"money", FieldCurrency},   {"date", FieldDate},
        {"time", FieldTime},         {"datetime", FieldDateTime}, {"timestamp", FieldTimeStamp},
        {"blob", FieldBlob},         {"clob", FieldMemo},         {"memo", FieldMemo},
        {"longtext", FieldMemo},     {"graphic", FieldGraphic},
    };
    for (const Entry& e : kTypes)
        if (name == QLatin1String(e.name))
            return e.code;
    return FieldText;
}

TFieldInfo::TFieldInfo(const QString& line)
{
    const QStringList pieces = line.split(QLatin1Char('|'));
    // A missing piece reads as empty. Since notnull counts as true unless it is exactly "0", a
    // line too short to hold it gives NotNull true. The fifth piece, pk, is not kept.
    auto piece = [&](int i) { return i < pieces.size() ? pieces[i] : QString(); };
    Name = piece(0);
    FieldType = FieldTypeOf(piece(1));
    NotNull = piece(2) != QLatin1String("0");
    DefaultText = piece(3);
}

TableFields TableFields::Read(Database& db, const QString& table)
{
    TableFields t;
    Query q(db);
    // notnull is quoted because SQLite reads the bare word as an operator.
    q.open(QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info(?)"), {table});
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList line;
        for (int c = 0; c < 5; ++c)
            line.append(DecodeCharRefs(q.text(r, c)));
        TFieldInfo info(line.join(QLatin1Char('|')));
        const QString key = info.Name.toLower();
        // When two columns share a lower-case name, find returns the first one.
        if (!t.m_index.contains(key))
            t.m_index.insert(key, static_cast<int>(t.m_fields.size()));
        t.m_fields.push_back(std::move(info));
    }
    return t;
}

const TFieldInfo* TableFields::find(const QString& name) const
{
    const auto it = m_index.constFind(name.toLower());
    return it == m_index.constEnd() ? nullptr : &m_fields[static_cast<size_t>(*it)];
}

QString NormalizeValue(const TableFields& fields, const QString& name, const QString& item)
{
    QString value = item;
    // Only a column the table describes as float gets the comma replaced, so "0,75" becomes
    // "0.75". An unknown name or a text column keeps its commas.
    if (const TFieldInfo* info = fields.find(name); info && info->FieldType == FieldFloat)
        value.replace(QLatin1Char(','), QLatin1Char('.'));
    // A text that would read as character references is stored so that it
    // reads back as typed.
    return StoredFormOfTyped(TrimBlanksAndControls(value));
}

QStringList NormalizeValues(const TableFields& fields, const QStringList& names, const QStringList& items)
{
    QStringList out;
    const qsizetype n = std::min(names.size(), items.size());
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(NormalizeValue(fields, names[i], items[i]));
    return out;
}

QStringList NormalizeValues(Database& db, int section, const QStringList& names, const QStringList& items)
{
    // A number that is not a section reads no table. The values are then only trimmed and put in
    // their stored form.
    if (!IsSection(section))
        return NormalizeValues(TableFields(), names, items);
    return NormalizeValues(TableFields::Read(db, ToQString(BaseTables[section])), names, items);
}

QStringList ParseValueItems(const QString& values, QChar separator)
{
    return SplitDelimited(values, separator);
}

QString DoubleQuotes(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return out;
}

} // namespace kt
