/*
 * Checks the upload maps at compile time and turns one ad row into the ordered form fields of the
 * upload body. ReadUploadFields walks TransParams[section] entry by entry. It reads each column
 * through the caller's row reader and the Sound options through the options reader, taking keys
 * and columns from a per-section QString cache built on first use. JoinUploadFields then
 * concatenates the fields. RowOfQuery and SoundOptionsOf adapt a Query and a Database to those two
 * readers.
 */
#include "sections/UploadMaps.h"

#include "core/db/Database.h"
#include "core/text/StoredText.h"
#include "core/text/TextHelpers.h"
#include "sections/SectionRegistry.h"

namespace kt {

namespace {

// Only ASCII a-z count as lowercase; digits, '_', '[', ']' and '=' pass, so SOUND_OPTIONS_ID[]=
// counts as upper case here.
constexpr bool IsUpper(std::string_view s)
{
    for (char c : s)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Holds the rules every map must keep for the build to pass: size and entry 0, ACT at entry 1, key
// form, and the Sound-only options entry.
constexpr bool MapIsWellFormed(int section)
{
    const std::span<const RTransParams> map = TransParams[section];
    if (int(map.size()) != kTransParamCounts[section] || map.size() < 2)
        return false;
    // Entry 0: the whole TYPE_DATA field, no column.
    const std::string_view head = "TYPE_DATA=";
    if (map[0].Key.substr(0, head.size()) != head || map[0].Key.substr(head.size()) != TypeDataValues[section]
        || !map[0].Column.empty())
        return false;
    // Entry 1: the pending change.
    if (map[1].Key != "ACT=" || !EqualsNoCase(map[1].Column, "local_param"))
        return false;
    int options = 0;
    for (std::size_t i = 1; i < map.size(); ++i) {
        const RTransParams& e = map[i];
        if (e.Key.empty() || e.Key.back() != '=' || !IsUpper(e.Key) || e.Column.empty() || !e.Value.empty())
            return false;
        if (e.Key == kSoundOptionsKey) {
            ++options;
            if (e.Column != kSoundOptionsPlaceholder)
                return false;
        }
    }
    return options == (section == Sound ? 1 : 0);
}

constexpr bool AllMapsWellFormed()
{
    for (int s = 0; s < kSectionCount; ++s)
        if (!MapIsWellFormed(s))
            return false;
    return true;
}

constexpr int TotalEntries()
{
    int n = 0;
    for (const auto& map : TransParams)
        n += int(map.size());
    return n;
}

// 426 is 42 + 32 + 26 + 30 + 25 + 25 + 22 + 28 + 30 + 31 + 37 + 31 + 32 + 35; adding an entry
// means changing this, the array size and kTransParamCounts together.
static_assert(TotalEntries() == 426);
static_assert(AllMapsWellFormed());

// Blanks and control characters (everything up to U+0020) removed at both ends.
QString StripBlanks(const QString& s)
{
    // Example: "  abc\t" keeps "abc"; an all-blank text ends with begin == end and gives "".
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

// The map's keys and columns as QStrings, made once for every ad to share.
struct MapTexts {
    QString key;
    QString column;
};

const std::vector<MapTexts>& TextsOf(int section)
{
    // Built once, on the first call; C++ initialises a function-local static exactly once, even
    // when threads race.
    static const std::array<std::vector<MapTexts>, kSectionCount> texts = [] {
        std::array<std::vector<MapTexts>, kSectionCount> t;
        for (int s = 0; s < kSectionCount; ++s)
            for (const RTransParams& e : TransParams[std::size_t(s)])
                t[std::size_t(s)].push_back({ToQString(e.Key), ToQString(e.Column)});
        return t;
    }();
    return texts.at(std::size_t(section));
}

// Example: entry 3, key RUN=, column RUN gives: Field 3 (RUN=): the row has no column "RUN".
QString MissingColumn(int entry, const QString& key, const QString& column)
{
    return QStringLiteral("Field %1 (%2): the row has no column \"%3\"").arg(entry).arg(key, column);
}

} // namespace

UploadFieldsResult ReadUploadFields(int section, const UploadRowReader& row, const UploadReadOptions& options,
                                    const SoundOptionsReader& soundOptions)
{
    UploadFieldsResult result;
    // at() throws std::out_of_range for a section outside the table before any field is read.
    const std::span<const RTransParams> map = TransParams.at(std::size_t(section));
    const std::vector<MapTexts>& texts = TextsOf(section);
    result.fields.reserve(map.size());

    for (std::size_t i = 0; i < map.size(); ++i) {
        const int entry = int(i);
        const QString& key = texts[i].key;
        UploadField field{entry, key, QString()};
        // Entry 0: the key already holds its value, so the field goes out with an empty value and
        // no column is read.
        if (map[i].Column.empty()) {
            result.fields.push_back(field);
            continue;
        }
        const QString& column = texts[i].column;

        if (map[i].Key == kSoundOptionsKey) {
            const std::optional<QString> hash = row(QStringLiteral("hash"));
            QStringList values;
            // A missing hash column is an error; an empty soundOptions reader is not, and the key
            // then goes out alone.
            if (!hash) {
                result.errors << MissingColumn(entry, key, QStringLiteral("hash"));
            } else if (soundOptions) {
                try {
                    values = soundOptions(*hash);
                } catch (const std::exception& e) {
                    result.errors << QStringLiteral("Field %1 (%2): %3").arg(entry).arg(key, QString::fromUtf8(e.what()));
                }
            }
            // The first option follows the key; each further one gets the key again.
            if (values.isEmpty()) {
                result.fields.push_back(field);
                continue;
            }
            // Option texts are decoded but, unlike other values, never stripped.
            for (const QString& value : values)
                result.fields.push_back(UploadField{entry, key, ReadStoredText(value)});
            continue;
        }

        const std::optional<QString> text = row(column);
        // The key still goes out, empty, so the body keeps every map entry in order.
        if (!text) {
            result.errors << MissingColumn(entry, key, column);
            result.fields.push_back(field);
            continue;
        }
        // With full synchronisation every ad but a deleted one is sent as a repair.
        if (options.fullSync && map[i].Key == "ACT=" && text->toUpper() != QLatin1String("DEL")) {
            // The DEL test runs on the raw text, upper-cased, before decoding, so "del" or "Del"
            // keeps its own decoded value.
            field.value = ToQString(kFullSyncAct);
            result.fields.push_back(field);
            continue;
        }
        const QString decoded = ReadStoredText(*text);
        field.value = options.strip ? StripBlanks(decoded) : decoded;
        result.fields.push_back(field);
    }
    return result;
}

QString JoinUploadFields(const std::vector<UploadField>& fields)
{
    QString body;
    // Every field, the first included, starts with '&', and texts are appended as given:
    // {TYPE_DATA=auto, ""} then {ACT=, "add"} give "&TYPE_DATA=auto&ACT=add"; no fields give "".
    for (const UploadField& f : fields) {
        body += QLatin1Char('&');
        body += f.key;
        body += f.value;
    }
    return body;
}

UploadRowReader RowOfQuery(const Query& query)
{
    return [&query](const QString& column) -> std::optional<QString> {
        const int index = query.fieldIndex(column);
        // Also nullopt when the query stands past its last row, so a reader on an exhausted query
        // reports every column as missing.
        if (index < 0 || query.eof())
            return std::nullopt;
        return query.text(index);
    };
}

SoundOptionsReader SoundOptionsOf(Database& db)
{
    return [&db](const QString& hash) {
        // Each call opens its own query on db, so the options of different ads never share a
        // cursor.
        Query q(db);
        q.open(QStringLiteral("select id_s_sound_options as sound_options from basesound_options "
                              "where hash_basesound = ?"),
               {hash});
        QStringList values;
        // Column 0 of every returned record, in the database's order; no rows give an empty list.
        for (int r = 0; r < q.recordCount(); ++r)
            values << q.text(r, 0);
        return values;
    };
}

} // namespace kt
