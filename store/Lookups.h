#pragma once
// Small lookups of the editors and the history grid: an id by name, the id
// behind a dictionary combo item, and one column by id. Table and column
// names are checked against the database's description of the table;
// values are bound.

#include "core/db/Database.h"

#include <QMetaType>
#include <QString>

class QComboBox;

namespace kt {

// The object behind an item of a dictionary-filled combo box (the
// dictionary row's id and its shown text), kept as the item's data
// (Qt::UserRole) by whoever fills the combo.
struct TDataEnum {
    qint32 Id = 0;
    QString Name;
};

// The id of the first row of table whose field equals value (and that
// meets extra, a constant condition with "?" for its own values, when not
// empty); 0 when there is none, when the row's id is not a number, or when
// the table or column does not exist.
int IdByName(Database& db, const QString& value, const QString& table, const QString& field,
             const QString& extra = QString(), const SqlParams& extraParams = {});
int IdByName(const QString& value, const QString& table, const QString& field, const QString& extra = QString());

// TDataEnum::Id of the selected item's object; 0 when nothing is selected,
// the item has no TDataEnum, or there is no combo.
int ComboSelectedId(const QComboBox* combo);

// The text of column field (decoded by DecodeCharRefs) of the row of table
// whose id is idOrSql; when sqlGiven is not empty, idOrSql is itself the
// complete SELECT (a constant text, "?" for its values) and table is not
// used. "" when there is no row or the statement fails; "-1" when the
// result has no column field.
QString GetFieldById(Database& db, const QString& idOrSql, const QString& table, const QString& field,
                     const QString& sqlGiven = QString(), const SqlParams& params = {});
void GetFieldById(const QString& idOrSql, const QString& table, const QString& field, const QString& sqlGiven,
                  QString& value);

} // namespace kt

Q_DECLARE_METATYPE(kt::TDataEnum)
