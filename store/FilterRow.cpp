#include "store/FilterRow.h"

#include "core/text/TextHelpers.h"
#include "sections/CellFormatter.h"
#include "sections/DictTables.h"
#include "sections/ListColumns.h"
#include "sections/SectionState.h"

#include <sqlite3.h>

#include <string>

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

bool SameName(std::string_view a, std::string_view b)
{
    return Latin(a).compare(Latin(b), Qt::CaseInsensitive) == 0;
}

// A stored text of character references: what DecodeCharRefs decodes.
bool IsCharRefText(const unsigned char* text, int size)
{
    return size >= 2 && text[0] == '&' && text[1] == '#';
}

// The text the grids show for a stored text of character references.
QString Shown(const unsigned char* text, int size)
{
    return DecodeCharRefsUtf8(reinterpret_cast<const char*>(text), static_cast<qsizetype>(size));
}

void ResultText(sqlite3_context* context, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(context, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// kt_shown(value): a text of character references decoded, any other value
// (other texts, numbers, NULL) handed back as it is.
void ShownFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1) {
        sqlite3_result_null(context);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const auto* in = sqlite3_value_text(argv[0]);
        const int size = sqlite3_value_bytes(argv[0]);
        if (in != nullptr && IsCharRefText(in, size)) {
            ResultText(context, Shown(in, size));
            return;
        }
    }
    sqlite3_result_value(context, argv[0]);
}

// kt_lower(text): the shown text (kt_shown), lowered. Most cells are ASCII
// or Cyrillic: both are folded byte by byte; any other non-ASCII text goes
// through QString's full case mapping.
void LowerFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* in = sqlite3_value_text(argv[0]);
    const int size = sqlite3_value_bytes(argv[0]);
    if (in == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    if (IsCharRefText(in, size)) {
        ResultText(context, Shown(in, size).toLower());
        return;
    }
    std::string out(reinterpret_cast<const char*>(in), static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                out[i] = static_cast<char>(c + 32);
            continue;
        }
        if (c == 0xD0 && i + 1 < out.size()) {
            const auto d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x90 && d <= 0x9F) {            // А..П -> а..п
                out[i + 1] = static_cast<char>(d + 0x20);
            } else if (d >= 0xA0 && d <= 0xAF) {     // Р..Я -> р..я
                out[i] = static_cast<char>(0xD1);
                out[i + 1] = static_cast<char>(d - 0x20);
            } else if (d >= 0x80 && d <= 0x8F) {     // Ѐ..Џ (Ё among them) -> ѐ..џ
                out[i] = static_cast<char>(0xD1);
                out[i + 1] = static_cast<char>(d + 0x10);
            }
            ++i;
            continue;
        }
        if (c == 0xD1 && i + 1 < out.size()) {       // already lower case
            ++i;
            continue;
        }
        // Another alphabet: the full mapping for the rest of the text.
        const QByteArray rest = QString::fromUtf8(out.data() + i, static_cast<qsizetype>(out.size() - i)).toLower().toUtf8();
        out.replace(i, std::string::npos, rest.constData(), static_cast<std::size_t>(rest.size()));
        break;
    }
    sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void AppendCondition(SqlCondition& condition, const SqlCondition& more)
{
    condition.text += more.text;
    condition.params.insert(condition.params.end(), more.params.begin(), more.params.end());
}

namespace {

void CreateTextFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, kLowerFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &LowerFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, kShownFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &ShownFunction,
                               nullptr, nullptr, nullptr);
}

int AutoRegister(sqlite3* db, char**, const sqlite3_api_routines*)
{
    CreateTextFunctions(db);
    return SQLITE_OK;
}

} // namespace

void RegisterTextFunctions(sqlite3* db)
{
    // Connections opened later (a database reopened, a second connection)
    // get the function as they open.
    static const bool automatic = [] {
        return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&AutoRegister)) == SQLITE_OK;
    }();
    (void)automatic;
    if (db != nullptr)
        CreateTextFunctions(db);
}

void RegisterTextFunctions(Database& db)
{
    RegisterTextFunctions(db.handle());
}

QString ShownColumn(const QString& column)
{
    return QLatin1String(kShownFunction) + QLatin1Char('(') + column + QLatin1Char(')');
}

QString LowerText(const QString& text)
{
    return text.toLower();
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
    const int count = std::min(static_cast<int>(criteria.size()), static_cast<int>(columns.size()) - 1);
    for (int i = 0; i < count; ++i) {
        const QString& value = criteria[i];
        if (value.isEmpty())
            continue;
        const RConvert& c = columns[static_cast<std::size_t>(i)].Convert;
        const QString column = FilterColumnRef(c.Column);
        if (c.FilterEditor == FilterKind::Combo) {
            if (SameName(c.LookupSource, kYesNoArrayName)) {
                bool isNumber = false;
                const int list = Latin(c.LookupColumn).toInt(&isNumber);
                if (!isNumber)
                    return std::nullopt;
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
                            condition.text += value;
                            goto nextColumn;
                        }
            } else if (SameName(c.LookupSource, kNTCBArrayName)) {   // its stored value
                AppendCondition(condition, {QStringLiteral(" and ") + column + QStringLiteral(" = ?"), {value}});
            } else {   // a dictionary: its name as the list shows it
                AppendCondition(condition,
                                {QStringLiteral(" and ") + ShownColumn(column) + QStringLiteral(" = ?"), {value}});
            }
        } else if (c.FilterEditor == FilterKind::Edit) {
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
    const auto previous = state.extFilter;
    state.extFilter = *condition;
    if (!loadSection || loadSection(state.section))
        return true;
    // A list that cannot be loaded with the condition does not keep it.
    state.extFilter = previous;
    return false;
}

} // namespace kt
