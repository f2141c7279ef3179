/*
 * Answers column lookups over the rule lines a TRestoreStruct copies from RestoreRuleLines: the
 * Renames and Forced lookups share one scan that splits each line at its first bar, while the
 * Skipped check compares whole lines, all without regard to case.
 */
#include "store/RestoreStruct.h"

#include "core/activation/FirstActivation.h"

namespace kt {

namespace {

// The value of the first line naming the column; a matching line with no bar yields the empty
// text, and nullopt means no line names it.
std::optional<QString> ValueOf(const QStringList& lines, const QString& column)
{
    for (const QString& line : lines) {
        // Only the first bar splits, so a value may itself hold bars ("a|b|c" gives "b|c").
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        const QString name = bar < 0 ? line : line.left(bar);
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return bar < 0 ? QString() : line.mid(bar + 1);
    }
    return std::nullopt;
}

} // namespace

TRestoreStruct::TRestoreStruct(const RestoreRuleLines& lines)
    : Renames(lines.Renames)
    , Forced(lines.Forced)
    , Skipped(lines.Skipped)
{
}

std::optional<QString> TRestoreStruct::renameOf(const QString& column) const
{
    return ValueOf(Renames, column);
}

std::optional<QString> TRestoreStruct::forcedOf(const QString& column) const
{
    return ValueOf(Forced, column);
}

bool TRestoreStruct::isSkipped(const QString& column) const
{
    for (const QString& line : Skipped)
        if (line.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TRestoreStruct DefaultRestoreRules()
{
    return TRestoreStruct(RestoreRulesLines());
}

TRestoreStruct DefaultCopyRules()
{
    return TRestoreStruct(CopyRulesLines());
}

} // namespace kt
