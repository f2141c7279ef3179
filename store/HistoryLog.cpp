/*
 * Writes ad history by copying rows of a section's ad table into its history table with INSERT ...
 * SELECT, adding the action text and the recording time. CopyAdsToHistory builds the column list
 * from both tables' descriptions and a TRestoreStruct's skip, rename and forced rules. The
 * single-ad, change-log and restore entry points all go through it, and the change-log ones supply
 * par_id and id_user rules through ChangeRules. For a car ad delete, MoveStockToHistory also
 * copies and then removes the ad's stock rows.
 */
#include "store/HistoryLog.h"

#include "core/login/Login.h"
#include "sections/SectionRegistry.h"
#include "store/RestoreStruct.h"
#include "store/RowState.h"
#include "store/StoreSql.h"

namespace kt {

QString HistActionName(int action)
{
    // Indexed by the HistAction value; the range check keeps the index inside the array.
    static const char* const kNames[] = {"add", "edit", "delete", "saled", "unsaled", "update"};
    if (action < 0 || action > 5)
        return QString();
    return QString::fromLatin1(kNames[action]);
}

bool CopyAdToHistory(Database& db, int section, qint64 adId, const TRestoreStruct& rules, const QString& pr,
                     const QString& dateres)
{
    // The single ad is selected by a where clause on its id, so true means at least one row was
    // written.
    return CopyAdsToHistory(db, section, QStringLiteral("id = ?"), {adId}, rules, pr, dateres) > 0;
}

int CopyAdsToHistory(Database& db, int section, const QString& where, const SqlParams& whereParams,
                     const TRestoreStruct& rules, const QString& pr, const QString& dateres)
{
    // Sections without history, or without a history table name, write nothing and touch no table.
    if (!HasHistory(section) || ResTables[section].empty())
        return 0;
    const QString base = ToQString(BaseTables[section]);
    const QString res = ToQString(ResTables[section]);
    // An empty column list means the table could not be described. This is thrown as
    // NoSuchTableError rather than writing a partial copy.
    const QStringList baseColumns = TableColumnNames(db, base);
    if (baseColumns.isEmpty())
        throw NoSuchTableError(base);
    const QStringList resColumns = TableColumnNames(db, res);
    if (resColumns.isEmpty())
        throw NoSuchTableError(res);

    QStringList targets;
    QStringList exprs;
    SqlParams params;
    // Maps a history column to a select expression. The target is looked up among the history
    // table's columns, so a column that table lacks is left out, and a target already listed is
    // refused. The return value tells the caller whether to bind a value for its "?".
    auto add = [&](const QString& target, const QString& expr) {
        const QString name = FindColumn(resColumns, target);
        if (name.isEmpty() || !FindColumn(targets, name).isEmpty())
            return false;
        targets.append(name);
        exprs.append(expr);
        return true;
    };
    const QString prColumn = QStringLiteral("pr");
    const QString dateresColumn = QStringLiteral("dateres");
    for (const QString& column : baseColumns) {
        if (rules.isSkipped(column))
            continue;
        // The ad row's own pr and dateres are never copied; both are supplied below from the
        // arguments.
        if (column.compare(prColumn, Qt::CaseInsensitive) == 0
            || column.compare(dateresColumn, Qt::CaseInsensitive) == 0)
            continue;
        // A missing value is copied as the empty text, as the history has always held it.
        const QString value = QStringLiteral("coalesce(%1, '')").arg(QuoteIdent(column));
        // A rename sends the ad's value to another history column: with "id|par_id", the ad's id
        // fills par_id. A forced value replaces the ad's value with a bound parameter.
        if (const auto rename = rules.renameOf(column)) {
            add(*rename, value);
        } else if (const auto forced = rules.forcedOf(column)) {
            if (add(column, QStringLiteral("?")))
                params.push_back(*forced);
        } else {
            add(column, value);
        }
    }
    // Parameters are pushed in the order their "?" appear: forced values in base column order,
    // then pr and dateres, then the where values, which follow the select list in the statement.
    if (add(prColumn, QStringLiteral("?")))
        params.push_back(pr);
    if (add(dateresColumn, QStringLiteral("?")))
        params.push_back(dateres);
    params.insert(params.end(), whereParams.begin(), whereParams.end());

    QStringList quoted;
    for (const QString& t : targets)
        quoted.append(QuoteIdent(t));
    // "order by id" writes the history rows in ad id order; where is inserted into the statement
    // as given.
    db.exec(QStringLiteral("insert into %1 (%2) select %3 from %4 where %5 order by id")
                .arg(QuoteIdent(res), quoted.join(QStringLiteral(", ")), exprs.join(QStringLiteral(", ")),
                     QuoteIdent(base), where),
            params);
    // changes() counts the rows this insert wrote.
    return db.changes();
}

namespace {

// The rules of a user's change: the ad's id as par_id, the acting user as id_user.
TRestoreStruct ChangeRules()
{
    // Renames and Forced use the "source|target" and "column|value" text forms. id_user is forced
    // only when the ad table has an id_user column, because forced rules are consulted for base
    // columns only.
    TRestoreStruct rules;
    rules.Renames = {QStringLiteral("id|par_id")};
    rules.Forced = {QStringLiteral("id_user|") + LoggedUserId};
    return rules;
}

} // namespace

bool LogAdChange(Database& db, int section, HistAction action, qint64 adId)
{
    // One timestamp serves both the history row and any stock rows.
    const QString now = DateinNow();
    bool written = false;
    if (HasHistory(section))
        written = CopyAdToHistory(db, section, adId, ChangeRules(), HistActionName(static_cast<int>(action)), now);
    // The stock move for a car ad delete runs whether or not a history row was written.
    if (action == HistAction::Delete && section == Auto)
        MoveStockToHistory(db, adId, now);
    return written;
}

int LogAdChanges(Database& db, int section, HistAction action, const QString& where, const SqlParams& whereParams)
{
    if (!HasHistory(section))
        return 0;
    return CopyAdsToHistory(db, section, where, whereParams, ChangeRules(), HistActionName(static_cast<int>(action)),
                            DateinNow());
}

bool LogRestoredAd(Database& db, int section, qint64 adId, const TRestoreStruct& copyRules)
{
    return CopyAdToHistory(db, section, adId, copyRules, HistActionName(static_cast<int>(HistAction::Update)),
                           DateinNow());
}

void MoveStockToHistory(Database& db, qint64 adId, const QString& dateres)
{
    struct StockTable {
        const char* table;
        const char* insert;
    };
    // Each insert binds dateres, the user id and the ad id in that order. The LEFT JOINs keep
    // stock rows whose dictionary entry is missing, with empty names.
    static constexpr StockTable kStock[] = {
        {"stockauto_beh",
         "insert into stockauto_beh_res (dateres, id_user, user_act, par_id, name, family_name, note, photo, "
         "id_baseauto) select ?, ?, 'del_notice', sab.id, coalesce(ssb.name, ''), coalesce(ssf.name, ''), "
         "coalesce(sab.note, ''), coalesce(sab.photo, ''), sab.id_baseauto "
         "from stockauto_beh sab LEFT JOIN s_sa_beh ssb ON sab.id_sa_beh = ssb.id "
         "LEFT JOIN s_sa_beh_family ssf ON ssb.id_s_sa_beh_family = ssf.id WHERE sab.id_baseauto = ? ORDER BY sab.id"},
        {"stockauto_stock",
         "insert into stockauto_stock_res (dateres, id_user, user_act, par_id, name, family_name, svalue, sParam, "
         "id_baseauto) select ?, ?, 'del_notice', sab.id, coalesce(ssb.name, ''), coalesce(ssf.name, ''), "
         "coalesce(sab.stock_value, ''), coalesce(sab.stock_param, ''), "
         "sab.id_baseauto from stockauto_stock sab LEFT JOIN s_sa_stock ssb ON sab.id_sa_stock = ssb.id "
         "LEFT JOIN s_sa_stock_family ssf ON ssb.id_s_sa_stock_family = ssf.id WHERE sab.id_baseauto = ? "
         "ORDER BY sab.id"},
        {"stockauto_docs",
         "insert into stockauto_docs_res (dateres, id_user, user_act, par_id, name, note, id_baseauto, photo) "
         "select ?, ?, 'del_notice', sab.id, coalesce(ssb.name, ''), coalesce(sab.note, ''), sab.id_baseauto, "
         "coalesce(sab.photo, '') "
         "from stockauto_docs sab LEFT JOIN s_sa_docs ssb ON sab.id_sa_docs = ssb.id WHERE sab.id_baseauto = ? "
         "ORDER BY sab.id"},
    };
    for (const StockTable& t : kStock) {
        db.exec(QString::fromLatin1(t.insert), {dateres, LoggedUserId, adId});
        // A table's rows are deleted only after its insert copied at least one, so no stock row is
        // removed without a history copy.
        if (db.changes() > 0)
            db.exec(QStringLiteral("delete from %1 where id_baseauto = ?").arg(QLatin1String(t.table)), {adId});
    }
}

} // namespace kt
