#include "core/db/TextFunctions.h"

#include "core/db/Database.h"
#include "core/db/NumberText.h"
#include "core/text/StoredText.h"

#include <sqlite3.h>

#include <string>

namespace kt {

namespace {

void ResultText(sqlite3_context* context, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(context, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

const char* Chars(const unsigned char* text)
{
    return reinterpret_cast<const char*>(text);
}

// kt_shown(value): a text as it reads (ReadStoredBytes: windows-1251 and
// character references decoded); a text that reads as its own UTF-8 and
// any other value (numbers, NULL) handed back as it is.
void ShownFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1) {
        sqlite3_result_null(context);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const auto* in = sqlite3_value_text(argv[0]);
        const int size = sqlite3_value_bytes(argv[0]);
        if (in != nullptr && !ReadsAsStoredUtf8(Chars(in), static_cast<std::size_t>(size))) {
            ResultText(context, ReadStoredBytes(Chars(in), size));
            return;
        }
    }
    sqlite3_result_value(context, argv[0]);
}

// kt_fixed(value): a fixed value as it reads (ReadFixedBytes), always a
// text: a number as the program writes it ("1", "1500,5"), NULL as NULL.
void FixedFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        std::string text;
        AppendRealText(text, sqlite3_value_double(argv[0]));
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return;
    }
    const auto* in = sqlite3_value_text(argv[0]);
    const int size = sqlite3_value_bytes(argv[0]);
    if (in == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    if (size > 0 && in[0] > 32 && in[size - 1] > 32 && ReadsAsStoredUtf8(Chars(in), static_cast<std::size_t>(size))) {
        sqlite3_result_text(context, Chars(in), size, SQLITE_TRANSIENT);
        return;
    }
    ResultText(context, ReadFixedBytes(Chars(in), size));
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
    if (size >= 2 && in[0] == '&' && in[1] == '#') {
        ResultText(context, ReadStoredBytes(Chars(in), size).toLower());
        return;
    }
    std::string out(reinterpret_cast<const char*>(in), static_cast<std::size_t>(size));
    bool validated = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                out[i] = static_cast<char>(c + 32);
            continue;
        }
        // The first byte beyond ASCII: bytes that are no UTF-8 are
        // windows-1251, read whole.
        if (!validated) {
            validated = true;
            if (!ReadsAsStoredUtf8(out.data() + i, out.size() - i)) {
                ResultText(context, ReadStoredBytes(Chars(in), size).toLower());
                return;
            }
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
    sqlite3_create_function_v2(db, kFixedFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &FixedFunction,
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

QString FixedColumn(const QString& column)
{
    return QLatin1String(kFixedFunction) + QLatin1Char('(') + column + QLatin1Char(')');
}

QString StoredReading(const QString& value)
{
    return QStringLiteral("ifnull(%1, '')").arg(FixedColumn(value));
}

QString SameReading(const QString& a, const QString& b)
{
    return QStringLiteral("(%1 = %2)").arg(StoredReading(a), StoredReading(b));
}

QString LowerText(const QString& text)
{
    return text.toLower();
}

} // namespace kt
