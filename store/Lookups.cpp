/*
 * Looks up dictionary ids and single column values through parameterized queries. A given column
 * name is first resolved against the table's description, so an unknown name yields an empty
 * result instead of an SQL error. The overloads without a Database use the main data module's DB1
 * connection. Errors while querying are caught and returned as 0 or an empty text.
 */
#include "store/Lookups.h"

#include "core/db/DataModule.h"
#include "core/text/TextHelpers.h"
#include "store/StoreSql.h"

#include <QComboBox>

namespace kt {

int IdByName(Database& db, const QString& value, const QString& table, const QString& field, const QString& extra,
             const SqlParams& extraParams)
{
    try {
        // FindColumn gives the name as the table spells it, which is then quoted; an empty result
        // means there is no such column.
        const QString column = FindColumn(TableColumnNames(db, table), field);
        if (column.isEmpty())
            return 0;
        QString sql = QStringLiteral("select id from %1 where %2 = ?").arg(QuoteIdent(table), QuoteIdent(column));
        SqlParams params{value};
        if (!extra.isEmpty()) {
            // extra is wrapped in parentheses so that an "or" inside it cannot escape the name
            // test. Its values follow value in the parameters.
            sql = QStringLiteral("select id from %1 where (%2 = ?) and (%3)")
                      .arg(QuoteIdent(table), QuoteIdent(column), extra);
            params.insert(params.end(), extraParams.begin(), extraParams.end());
        }
        Query q(db);
        q.open(sql, params);
        if (q.isEmpty())
            return 0;
        bool ok = false;
        // Only the first row's id is read, and a non-numeric id gives 0.
        const int id = q.text(0, 0).toInt(&ok);
        return ok ? id : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int IdByName(const QString& value, const QString& table, const QString& field, const QString& extra)
{
    return IdByName(TDtModMain::Instance().DB1, value, table, field, extra);
}

int ComboSelectedId(const QComboBox* combo)
{
    if (!combo || combo->currentIndex() < 0)
        return 0;
    // Items filled without a TDataEnum under Qt::UserRole give 0.
    const QVariant data = combo->itemData(combo->currentIndex(), Qt::UserRole);
    if (!data.canConvert<TDataEnum>())
        return 0;
    return data.value<TDataEnum>().Id;
}

QString GetFieldById(Database& db, const QString& idOrSql, const QString& table, const QString& field,
                     const QString& sqlGiven, const SqlParams& params)
{
    Query q(db);
    try {
        if (!sqlGiven.isEmpty()) {
            // A given statement runs as it stands with params, and table is not used.
            q.open(idOrSql, params);
        } else {
            const QString column = FindColumn(TableColumnNames(db, table), field);
            if (column.isEmpty())
                return QString();
            q.open(QStringLiteral("select %1 from %2 where id = ?").arg(QuoteIdent(column), QuoteIdent(table)),
                   {idOrSql});
        }
    } catch (const std::exception&) {
        return QString();
    }
    if (q.isEmpty())
        return QString();
    // Returning "-1" tells a result without the requested column apart from a missing row.
    if (!q.hasField(field))
        return QStringLiteral("-1");
    return DecodeCharRefs(q.fieldAsText(field));
}

void GetFieldById(const QString& idOrSql, const QString& table, const QString& field, const QString& sqlGiven,
                  QString& value)
{
    value = GetFieldById(TDtModMain::Instance().DB1, idOrSql, table, field, sqlGiven);
}

} // namespace kt
