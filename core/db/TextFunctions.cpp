#include "core/db/TextFunctions.h"

#include "core/db/Database.h"
#include "core/text/TextHelpers.h"

#include <sqlite3.h>

#include <string>

namespace kt {

namespace {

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

} // namespace kt
