#pragma once
// The rules for copying an ad row in either direction between the ad table
// and its history table: columns written under another name, columns given
// a fixed value instead of their own, and columns left out. Lines are
// "name|value" (Renames, Forced) or a name (Skipped); names compare without
// regard to case, and when a name occurs twice the first line wins.

#include <QString>
#include <QStringList>

#include <optional>

namespace kt {

struct RestoreRuleLines;

class TRestoreStruct {
public:
    TRestoreStruct() = default;
    explicit TRestoreStruct(const RestoreRuleLines& lines);

    QStringList Renames;   // "column|new name"
    QStringList Forced;    // "column|value" ("hash|" forces the empty text)
    QStringList Skipped;   // column names
    QString Spare1;
    QString Spare2;

    std::optional<QString> renameOf(const QString& column) const;
    std::optional<QString> forcedOf(const QString& column) const;
    bool isSkipped(const QString& column) const;
};

// The version restore's rules: the history columns par_id, id, pr and
// dateres skipped; id_user forced to the program ID, local_value to "0",
// local_param to "update_p".
TRestoreStruct DefaultRestoreRules();
// The rules of a restored version's history row: id kept as par_id, id_user
// forced to the acting user's id, hash forced empty.
TRestoreStruct DefaultCopyRules();

} // namespace kt
