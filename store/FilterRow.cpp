/*
 * Turns a section's per-column filter criteria into one SQL condition with bound values and
 * installs it as the section's extended filter. BuildFilterCondition walks the section's list
 * columns and picks a test for each from its filter editor and lookup source. ApplyFilterRow
 * stores the result in the SectionState and reloads the list through the caller's callback,
 * putting the previous condition back when the reload fails.
 */
#include "store/FilterRow.h"

#include "core/text/TextHelpers.h"
#include "sections/CellFormatter.h"
#include "sections/DictTables.h"
#include "sections/ListColumns.h"
#include "sections/SectionState.h"

namespace kt {

namespace {

QString Latin(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Lookup source names are compared without regard to case, so a column definition matches the list
// name however it capitalises it.
bool SameName(std::string_view a, std::string_view b)
{
    return Latin(a).compare(Latin(b), Qt::CaseInsensitive) == 0;
}

} // namespace

void AppendCondition(SqlCondition& condition, const SqlCondition& more)
{
    condition.text += more.text;
    condition.params.insert(condition.params.end(), more.params.begin(), more.params.end());
}

QString FilterColumnRef(std::string_view column)
{
    if (column == "id" || column == "name")
        return QStringLiteral("bs.") + Latin(column);
    return Latin(column);
}

std::optional<SqlCondition> BuildFilterCondition(int section, const QStringList& criteria)
{
    SqlCondition condition;
    const auto columns = ListColumns(section);
    // The last list column takes no criterion, hence the size minus one. With 5 columns and 6
    // criteria the count is 4, and with no columns it is -1, so the loop does not run.
    const int count = std::min(static_cast<int>(criteria.size()), static_cast<int>(columns.size()) - 1);
    for (int i = 0; i < count; ++i) {
        const QString& value = criteria[i];
        // An empty criterion leaves its column unfiltered.
        if (value.isEmpty())
            continue;
        const RConvert& c = columns[static_cast<std::size_t>(i)].Convert;
        const QString column = FilterColumnRef(c.Column);
        if (c.FilterEditor == FilterKind::Combo) {
            if (SameName(c.LookupSource, kYesNoArrayName)) {
                bool isNumber = false;
                // For yes/no columns, LookupColumn holds the list's index as text. A non-number
                // abandons the whole condition rather than dropping one column.
                const int list = Latin(c.LookupColumn).toInt(&isNumber);
                if (!isNumber)
                    return std::nullopt;
                // A YesNoValue of 0 selects rows whose column is empty and 1 selects rows whose
                // column is not. Any other result adds no test.
                const int yes = YesNoValue(value, list);
                if (yes == 0)
                    AppendCondition(condition, {QStringLiteral(" and ") + column + QStringLiteral(" = ?"), {QString()}});
                else if (yes == 1)
                    AppendCondition(condition, {QStringLiteral(" and ") + column + QStringLiteral(" <> ?"), {QString()}});
            } else if (SameName(c.LookupSource, kLikeArrayName)) {
                // The criterion is one of the list's own conditions (the
                // combo stores it); anything else is not SQL we wrote.
                for (const auto& list : LikeArray)
                    for (const RLikeValues& entry : list)
                        if (value == Utf8(entry.Condition)) {
                            // The matched condition is appended as its stored text, with no bound
                            // values of its own. The goto leaves this column once a match is
                            // found, and an unmatched criterion adds nothing.
                            condition.text += value;
                            goto nextColumn;
                        }
            } else if (SameName(c.LookupSource, kNTCBArrayName)) {
                // Its stored value as a fixed value reads, also where a row
                // already in the file spells it otherwise (a completeness
                // " - ", "\t3", "&#45;").
                AppendCondition(condition, {QStringLiteral(" and ") + FixedColumn(column) + QStringLiteral(" = ?"),
                                            {TrimBlanksAndControls(value)}});
            } else {   // a dictionary: its name as the list shows it
                AppendCondition(condition,
                                {QStringLiteral(" and ") + ShownColumn(column) + QStringLiteral(" = ?"), {value}});
            }
        } else if (c.FilterEditor == FilterKind::Edit) {
            // kLowerFunction is applied to the column and the pattern is lowered as well, so the
            // match ignores case: "Abc" binds "%abc%".
            const QString test = QStringLiteral(" and ") + QLatin1String(kLowerFunction) + QLatin1Char('(') + column +
                                 QStringLiteral(") like ?");
            AppendCondition(condition, {test, {QLatin1Char('%') + LowerText(value) + QLatin1Char('%')}});
        }
    nextColumn:;
    }
    return condition;
}

bool ApplyFilterRow(SectionState& state, const std::function<bool(int section)>& loadSection)
{
    const std::optional<SqlCondition> condition = BuildFilterCondition(state.section, state.extSearchValues);
    if (!condition)
        return false;
    // The old condition is kept so that a failed reload can be undone.
    const auto previous = state.extFilter;
    state.extFilter = *condition;
    // With no callback, the condition is kept and true is returned without reloading.
    if (!loadSection || loadSection(state.section))
        return true;
    // A list that cannot be loaded with the condition does not keep it.
    state.extFilter = previous;
    return false;
}

} // namespace kt
