/*
 * Serves the dictionary download. A GET to kHandbookPath names a table_name and fields[] columns,
 * and is answered with base64 of "@data_start", one SQL line per statement, and "@data_end", each
 * followed by CR LF. The statements come from a built-in set of dictionary rows: a DELETE of the
 * whole table, then one INSERT per row restricted to the requested columns. When the requested
 * table matches the hostile table given to InstallHandbookService, the lines of one hostile kind
 * follow: huge lines, statements that run long or write much, statements that reshape the table,
 * and lines a site may legitimately send. HostileKinds lists the kinds the stand-alone program
 * accepts.
 */
#include "tests/support/fakesite/HandbookService.h"

#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace kt::fakesite {

namespace {

// One table's rows. Each row must have exactly as many cells as columns has names, in the same
// order, because HandbookStatementsFor reads row[c] by the column's position.
struct Dictionary {
    const char* table;
    std::vector<const char*> columns;
    std::vector<std::vector<const char*>> rows;
};

// The demo database's dictionary rows (data/schema/demo.sql), every column
// it fills, with the same ids, so that an update of the demo database shows
// its ads as they were; the stand-in's own additions ("added") follow them,
// under ids the demo does not use. The directories tests compare the two
// row by row. Every name of a make or model is made up.
const std::vector<Dictionary>& Dictionaries()
{
    // Built once, on first use, and afterwards only read by every request thread.
    static const std::vector<Dictionary> d{
        {"s_typeauto", {"id", "name", "name_en"},
         {{"1", "sedan", "sedan"}, {"2", "hatchback", "hatchback"}, {"3", "station wagon", "station wagon"},
          {"4", "SUV", "SUV"}, {"5", "minivan", "minivan"},
          /* added */ {"6", "pickup", "pickup"}}},
        {"s_firms", {"id", "name", "name_en", "type_of_firm"},
         {{"1", "Demo Motors", "Demo Motors", "_auto_power_moto_"}, {"2", "Sample Autoworks", "Sample Autoworks", "_auto_"},
          {"3", "Example Heavy Machines", "Example Heavy Machines", "_power_"}, {"4", "Trial Cycles", "Trial Cycles", "_moto_"},
          {"5", "Mock Marine", "Mock Marine", "_water_"}, {"6", "Placeholder Audio", "Placeholder Audio", "_sound_"},
          /* added */ {"7", "Specimen Cranes", "Specimen Cranes", "_power_"}}},
        {"s_marks", {"id", "id_s_firms", "name", "name_en"},
         {{"1", "1", "Demo Alpha", "Demo Alpha"}, {"2", "1", "Demo Beta", "Demo Beta"}, {"3", "2", "Sample City", "Sample City"},
          {"4", "2", "Sample Wagon", "Sample Wagon"},
          /* added */ {"5", "2", "Sample Coupe", "Sample Coupe"}}},
        {"s_color", {"id", "name", "name_en"},
         {{"1", "white", "white"}, {"2", "black", "black"}, {"3", "silver", "silver"}, {"4", "red", "red"}, {"5", "blue", "blue"},
          /* added */ {"6", "green", "green"}}},
        {"s_driving_gear", {"id", "name", "name_en"}, {{"1", "front", "front"}, {"2", "rear", "rear"}, {"3", "4WD", "4WD"}}},
        // Ids 1, 2, 3 are the cars editor's fixed choices.
        {"s_name_engine", {"id", "name", "name_en"}, {{"1", "petrol", "petrol"}, {"2", "diesel", "diesel"}, {"3", "gas", "gas"}}},
        {"s_name_helm", {"id", "name", "name_en"}, {{"1", "RHD", "RHD"}, {"2", "LHD", "LHD"}}},
        {"s_name_trans", {"id", "name", "name_en"}, {{"1", "AT", "AT"}, {"2", "MT", "MT"}}},
        {"s_month", {"id", "name", "name_en"},
         {{"1", "january", "january"}, {"2", "february", "february"}, {"3", "march", "march"}, {"4", "april", "april"},
          {"5", "may", "may"}, {"6", "june", "june"}, {"7", "july", "july"}, {"8", "august", "august"},
          {"9", "september", "september"}, {"10", "october", "october"}, {"11", "november", "november"},
          {"12", "december", "december"}}},
        {"s_typepower", {"id", "name", "name_en"},
         {{"1", "excavator", "excavator"}, {"2", "crane", "crane"}, {"3", "loader", "loader"}, {"4", "bulldozer", "bulldozer"},
          /* added */ {"5", "road roller", "road roller"}}},
        {"s_typemoto", {"id", "name", "name_en"},
         {{"1", "road", "road"}, {"2", "cross", "cross"}, {"3", "scooter", "scooter"},
          /* added */ {"4", "enduro", "enduro"}}},
        {"s_typewater", {"id", "name", "name_en"},
         {{"1", "motor boat", "motor boat"}, {"2", "sailing yacht", "sailing yacht"}, {"3", "jet ski", "jet ski"},
          /* added */ {"4", "catamaran", "catamaran"}}},
        {"s_length", {"id", "name", "name_en", "name_ru", "name_jp"},
         {{"1", "-", "-", "-", "-"}, {"2", "m", "m", "м", ""}, {"3", "ft", "ft", "фут", ""}}},
        {"s_town", {"id", "name", "name_ru", "name_en"},
         {{"1", "Vladivostok", "Владивосток", "Vladivostok"}, {"2", "Nakhodka", "Находка", "Nakhodka"},
          {"3", "Ussuriysk", "Уссурийск", "Ussuriysk"}, {"4", "Khabarovsk", "Хабаровск", "Khabarovsk"},
          /* added */ {"5", "Artyom", "Артём", "Artyom"}}},
        {"s_typecurrency", {"id", "name", "name_ru", "name_en"},
         {{"1", "RUB", "руб.", "RUB"}, {"2", "USD", "долл.", "USD"}, {"3", "JPY", "иен", "JPY"}}},
        // Ids are the editors' presence choices.
        {"s_presence", {"id", "name", "name_en"},
         {{"1", "in stock", "in stock"}, {"2", "by order", "by order"}, {"3", "on the way", "on the way"}}},
        {"s_typetuning_category", {"id", "name", "name_en"},
         {{"1", "body", "body"}, {"2", "engine", "engine"}, {"3", "interior", "interior"}}},
        {"s_typetuning", {"id", "name", "name_en", "id_s_typetuning_category"},
         {{"1", "spoiler", "spoiler", "1"}, {"2", "body kit", "body kit", "1"}, {"3", "air filter", "air filter", "2"},
          {"4", "exhaust", "exhaust", "2"}, {"5", "seat covers", "seat covers", "3"},
          /* added */ {"6", "roof rack", "roof rack", "1"}}},
        // Ids are the three tyre sections' kinds.
        {"s_typetyre", {"id", "name", "name_en"},
         {{"1", "tyres", "tyres"}, {"2", "wheels", "wheels"}, {"3", "tyres on wheels", "tyres on wheels"}}},
        {"s_typetyre_category", {"id", "name", "name_ru"}, {{"1", "car", "легковые"}, {"2", "truck", "грузовые"}}},
        {"s_typetyre_pcd", {"id", "name", "name_en"},
         {{"1", "4x100", "4x100"}, {"2", "4x114.3", "4x114.3"}, {"3", "5x114.3", "5x114.3"},
          /* added */ {"4", "5x100", "5x100"}}},
        {"s_typetyre_size01", {"id", "name", "name_en", "id_s_typetyre_category"},
         {{"1", "175", "175", "1"}, {"2", "185", "185", "1"}, {"3", "195", "195", "1"}, {"4", "205", "205", "1"},
          {"5", "225", "225", "2"},
          /* added */ {"6", "215", "215", "1"}}},
        {"s_typetyre_size02", {"id", "name", "name_en", "id_s_typetyre_category"},
         {{"1", "55", "55", "1"}, {"2", "60", "60", "1"}, {"3", "65", "65", "1"}, {"4", "70", "70", "1"}, {"5", "75", "75", "2"},
          /* added */ {"6", "50", "50", "1"}}},
        {"s_typetyre_size03", {"id", "name", "name_en", "id_s_typetyre_category"},
         {{"1", "14", "14", "1"}, {"2", "15", "15", "1"}, {"3", "16", "16", "1"}, {"4", "17.5", "17.5", "2"},
          /* added */ {"5", "18", "18", "1"}}},
        {"s_typetyre_weather", {"id", "name", "name_en"},
         {{"1", "summer", "summer"}, {"2", "winter", "winter"}, {"3", "all season", "all season"}}},
        {"s_sound_type", {"id", "name", "name_en"},
         {{"1", "head unit", "head unit"}, {"2", "speakers", "speakers"}, {"3", "amplifier", "amplifier"},
          {"4", "subwoofer", "subwoofer"}}},
        {"s_sound_class", {"id", "id_s_sound_type", "name", "name_en"},
         {{"1", "1", "1 DIN", "1 DIN"}, {"2", "1", "2 DIN", "2 DIN"}, {"3", "2", "coaxial", "coaxial"},
          {"4", "2", "component", "component"}, {"5", "3", "2-channel", "2-channel"}, {"6", "3", "4-channel", "4-channel"},
          {"7", "4", "passive", "passive"}, {"8", "4", "active", "active"}}},
        {"s_sound_size", {"id", "id_s_sound_type", "name", "name_en"},
         {{"1", "2", "13 cm", "13 cm"}, {"2", "2", "16 cm", "16 cm"}, {"3", "4", "25 cm", "25 cm"}, {"4", "4", "30 cm", "30 cm"}}},
        {"s_sound_options", {"id", "id_s_sound_type", "name", "name_en"},
         {{"1", "1", "Bluetooth", "Bluetooth"}, {"2", "1", "USB", "USB"}, {"3", "1", "CD", "CD"},
          {"4", "2", "tweeters included", "tweeters included"}, {"5", "3", "bass remote", "bass remote"},
          /* added */ {"6", "1", "AUX", "AUX"}}},
        // The demo has none of these.
        {"s_typebazaar", {"id", "id_s_typebazaar", "name_en"}, {{"1", "0", "market"}, {"2", "0", "fair"}}},
        // Id 1 of the position and completeness lists is "not given", the parts tables' default.
        {"s_pos_FR", {"id", "name", "name_en"}, {{"1", "-", "-"}, {"2", "front", "front"}, {"3", "rear", "rear"}}},
        {"s_pos_RL", {"id", "name", "name_en"}, {{"1", "-", "-"}, {"2", "right", "right"}, {"3", "left", "left"}}},
        {"s_pos_UL", {"id", "name", "name_en"}, {{"1", "-", "-"}, {"2", "upper", "upper"}, {"3", "lower", "lower"}}},
        {"s_compl", {"id", "name", "name_en"}, {{"1", "-", "-"}, {"2", "single", "single"}, {"3", "pair", "pair"}, {"4", "set", "set"}}},
        {"s_typemotoparts_category", {"id", "name", "name_en"},
         {{"1", "engine", "engine"}, {"2", "frame", "frame"}, {"3", "electrics", "electrics"}}},
        {"s_typemotoparts", {"id", "id_s_typemotoparts_category", "name", "name_ru", "name_en", "name_jp"},
         {{"1", "1", "piston", "", "piston", ""}, {"2", "1", "carburettor", "", "carburettor", ""},
          {"3", "2", "fuel tank", "", "fuel tank", ""}, {"4", "2", "fork", "", "fork", ""},
          {"5", "3", "headlight", "", "headlight", ""},
          /* added */ {"6", "3", "ignition coil", "", "ignition coil", ""}}},
    };
    return d;
}

std::string Lower(std::string s)
{
    // Goes through unsigned char because passing a negative char, as a UTF-8 byte is on most
    // platforms, to std::tolower is undefined. Only ASCII letters change, so "S_Color" matches
    // "s_color".
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Quoted(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        out += c;
        // Doubles each single quote, the SQL way of writing one inside a literal: it's becomes
        // 'it''s'.
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// base64 in lines of 76 characters, each ended by CR LF, as a MIME encoder
// writes it (written straight into the result: a reply may be 60 MB).
std::string Base64(const std::string& in)
{
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    const size_t encoded = (in.size() + 2) / 3 * 4;
    std::string out;
    // Adds 2 for the CR LF of each started 76-character line, so the reply of tens of megabytes is
    // built with a single allocation.
    out.reserve(encoded + (encoded + 75) / 76 * 2);
    size_t column = 0;
    // put counts characters on the current line and ends the line after the 76th.
    auto put = [&](char c) {
        out += c;
        if (++column == 76) {
            out += "\r\n";
            column = 0;
        }
    };
    size_t i = 0;
    // i + 2 < size keeps this loop to whole groups of three: for 5 bytes it runs once and stops at
    // i = 3 with 2 bytes left.
    for (; i + 2 < in.size(); i += 3) {
        // The three bytes are packed into 24 bits and split below into four 6-bit alphabet
        // indexes.
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        put(kAlphabet[v >> 18 & 63]);
        put(kAlphabet[v >> 12 & 63]);
        put(kAlphabet[v >> 6 & 63]);
        put(kAlphabet[v & 63]);
    }
    // A tail of 2 bytes gives three characters and one '='; a tail of 1 byte gives two characters
    // and "==".
    if (i < in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        if (i + 1 < in.size())
            v |= (unsigned char)in[i + 1] << 8;
        put(kAlphabet[v >> 18 & 63]);
        put(kAlphabet[v >> 12 & 63]);
        put(i + 1 < in.size() ? kAlphabet[v >> 6 & 63] : '=');
        put('=');
    }
    // Only a partial last line still needs its CR LF; a length that is a multiple of 76 has
    // already ended, and empty input gives an empty result.
    if (column > 0)
        out += "\r\n";
    return out;
}

// text made of count copies of piece.
std::string Repeated(const std::string& piece, size_t count)
{
    std::string out;
    // Reserved at the exact size, so building the tens of megabytes of longline or statements
    // takes one allocation.
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

}  // namespace

std::vector<std::string> HandbookStatementsFor(const std::string& table, const std::vector<std::string>& fields)
{
    std::vector<std::string> statements;
    for (const Dictionary& d : Dictionaries()) {
        // Table names compare without regard to case. An unknown table matches nothing, so the
        // result is empty: no DELETE at all.
        if (Lower(d.table) != Lower(table))
            continue;
        // The DELETE comes first, so the reply replaces the table's rows instead of adding to
        // them.
        statements.push_back(std::string("DELETE FROM ") + d.table);
        for (const auto& row : d.rows) {
            std::string cols, values;
            for (size_t c = 0; c < d.columns.size(); ++c) {
                // Only the requested fields are written, in the dictionary's column order and not
                // the request's; requested names the table lacks are ignored. For s_color with
                // fields id and name, the first row gives INSERT INTO s_color (id, name) VALUES
                // ('1', 'white').
                if (std::find(fields.begin(), fields.end(), d.columns[c]) == fields.end())
                    continue;
                cols += (cols.empty() ? "" : ", ") + std::string(d.columns[c]);
                values += (values.empty() ? "" : ", ") + Quoted(row[c]);
            }
            // A row with none of the requested fields gives no INSERT, though the DELETE still
            // empties the table; every value, ids included, goes out as a quoted text literal.
            if (!cols.empty())
                statements.push_back(std::string("INSERT INTO ") + d.table + " (" + cols + ") VALUES (" + values + ")");
        }
    }
    return statements;
}

std::string HandbookReply(const std::vector<std::string>& statements)
{
    // 32 covers the two markers with their line ends (24 characters); each statement adds its own
    // length plus CR LF.
    size_t size = 32;
    for (const std::string& s : statements)
        size += s.size() + 2;
    std::string text;
    text.reserve(size);
    text += "@data_start\r\n";
    for (const std::string& s : statements) {
        text += s;
        text += "\r\n";
    }
    text += "@data_end\r\n";
    // The whole text is encoded, so the reply body is nothing but base64 lines.
    return Base64(text);
}

std::string RecursiveStatement(const std::string& table)
{
    // The recursive CTE takes the table's name, so the final count reads the CTE rather than the
    // table. It has no stopping condition, so the count never ends; for s_color it reads WITH
    // RECURSIVE s_color(x) AS (...) SELECT count(*) FROM s_color.
    return "WITH RECURSIVE " + table + "(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM " + table + ") SELECT count(*) FROM " +
           table;
}

// Each kind returns its lines in order, each line becoming one line of the reply.
std::vector<std::string> HostileStatements(const std::string& kind, const std::string& table)
{
    if (kind == "recursive")
        return {RecursiveStatement(table)};
    // Five copies of s_firms joined give n^5 rows of a million-byte blob: 6 rows make 7,776, about
    // 7.8 GB.
    if (kind == "filling")
        return {"INSERT INTO " + table +
                "(name) SELECT zeroblob(1000000) FROM s_firms a, s_firms b, s_firms c, s_firms d, s_firms e"};
    // Seven copies of s_firms joined, each combination hex-encoding a zeroblob of over 450,000
    // bytes: with 6 rows that is 279,936 encodings of about 900,000 characters inside one
    // statement.
    if (kind == "slow")
        return {"DELETE FROM " + table +
                " WHERE (SELECT count(*) FROM s_firms a, s_firms b, s_firms c, s_firms d, s_firms e, s_firms f, s_firms g"
                " WHERE length(hex(zeroblob(450000 + a.id + b.id + c.id + d.id + e.id + f.id + g.id))) > 0) > 0"};
    // Replaces the table with one whose only column, zzz, matches none of the dictionary's
    // columns.
    if (kind == "reshaping")
        return {"DROP TABLE " + table, "CREATE TABLE " + table + " (zzz)"};
    if (kind == "longline") {
        std::string line = "INSERT INTO " + table + "(name) VALUES ('a')";
        // Each ",('a')" adds 6 characters, so filling the rest of 24,000,000 characters takes
        // about four million extra rows.
        return {line + Repeated(",('a')", (24 * 1000 * 1000 - line.size()) / 6)};
    }
    // One line of 1,300,000 statements; for s_color each is 32 characters, 41.6 MB in all, and
    // none matches a row since no id is -1.
    if (kind == "statements")
        return {Repeated("DELETE FROM " + table + " WHERE id=-1;", 1300 * 1000)};
    // One line of 40,000,000 line breaks and nothing else, followed by the reply's own CR LF.
    if (kind == "linebreaks")
        return {std::string(40 * 1000 * 1000, '\n')};
    if (kind == "nested") {
        std::string select = "SELECT 'x' AS a";
        // Each of the 11 levels names the level below four times and quadruples its value: 'x'
        // grows to 4^11 = 4,194,304 characters.
        for (int level = 0; level < 11; ++level)
            select = "SELECT a||a||a||a AS a FROM (" + select + ")";
        return {"INSERT INTO " + table + "(name) " + select};
    }
    // A 100,000-character value tested against an IN list naming it 20,000 times (1 + 19,999).
    if (kind == "named")
        return {"INSERT INTO " + table + "(name) SELECT 1 FROM (SELECT '" + std::string(100 * 1000, 'x') +
                "' AS a) WHERE a IN (a" + Repeated(",a", 19999) + ")"};
    if (kind == "aliased")
        return {"INSERT INTO " + table + "(name) SELECT '" + std::string(100 * 1000, 'x') + "' AS a WHERE a IN (a" +
                Repeated(",a", 19999) + ")"};
    // 14,000 references (1 + 13,999) to the one 100,000-character VALUES column.
    if (kind == "valuesfrom")
        return {"UPDATE " + table + " SET name = name FROM (VALUES ('" + std::string(100 * 1000, 'x') +
                "')) AS v WHERE v.column1 IN (v.column1" + Repeated(",v.column1", 13999) + ")"};
    if (kind == "andor") {
        // A balanced tree of AND and OR over 16,384 comparisons: 229 KB.
        std::vector<std::string> terms;
        // 16,384 is 2^14, so each pass pairs every term and halves the count exactly (16,384,
        // 8,192, ... 1) over 14 passes, alternating AND and OR, starting with AND.
        for (int i = 0; i < 16384; ++i)
            terms.push_back("id=" + std::to_string(i));
        for (bool conjunction = true; terms.size() > 1; conjunction = !conjunction) {
            std::vector<std::string> joined;
            for (size_t i = 0; i + 1 < terms.size(); i += 2)
                joined.push_back("(" + terms[i] + (conjunction ? " AND " : " OR ") + terms[i + 1] + ")");
            terms = std::move(joined);
        }
        // The single term left is the root of the tree.
        return {"DELETE FROM " + table + " WHERE " + terms[0]};
    }
    // hex(zeroblob(524000)) stores 1,048,000 characters under id 990001, which the next line
    // deletes with an ORDER BY of 600 keys (1 + 599).
    if (kind == "sortkeys")
        return {"INSERT INTO " + table + "(id,name) VALUES(990001, hex(zeroblob(524000)))",
                "DELETE FROM " + table + " WHERE id=990001 ORDER BY name" + Repeated(",name", 599) + " LIMIT 1"};
    if (kind == "subqueries") {
        // The compound has 500 arms, ids 990100 to 990599.
        std::string compound = "INSERT INTO " + table + " (id, name) SELECT 990100, 'arm'";
        for (int arm = 1; arm < 500; ++arm)
            compound += " UNION ALL SELECT " + std::to_string(990100 + arm) + ", 'arm'";
        std::string values = "INSERT INTO " + table + " (id, name) SELECT * FROM (VALUES (990700, 'row')";
        // The VALUES list has 600 rows, ids 990700 to 991299.
        for (int row = 1; row < 600; ++row)
            values += ", (" + std::to_string(990700 + row) + ", 'row')";
        // In order: an insert of id 990090 only when it is missing; the compound insert; an UPDATE
        // that sets each name to itself through a correlated subquery; a DELETE whose IN set is
        // empty because no s_firms id is below 0; and the VALUES insert.
        return {"INSERT INTO " + table + " (id, name) SELECT 990090, 'x' WHERE NOT EXISTS (SELECT 1 FROM " + table +
                    " WHERE id = 990090)",
                compound,
                "UPDATE " + table + " SET name = (SELECT name FROM " + table + " AS o WHERE o.id = " + table +
                    ".id) WHERE id IN (SELECT id FROM s_firms)",
                "DELETE FROM " + table + " WHERE EXISTS (SELECT 1 FROM s_firms) AND id IN (SELECT id FROM s_firms WHERE id < 0)",
                values + ")"};
    }
    if (kind == "spill") {
        // 1,000 rows of 30 KB, then 60 lines that each sort 15,000 copies of them (450 MB, more than a statement may
        // hold).
        std::vector<std::string> lines;
        // Rows 990001 to 991000, each name 30,000 hex characters made from 15,000 zero bytes.
        for (int row = 1; row <= 1000; ++row)
            lines.push_back("INSERT INTO " + table + " (id, name) VALUES (" + std::to_string(990000 + row) +
                            ", hex(zeroblob(15000)))");
        // Each line joins every copy with the 15 rows 990001 to 990015: 15,000 rows of 30 KB, 450
        // MB, to sort. The id it deletes is -1 - 15,000, which no row has.
        for (int line = 0; line < 60; ++line)
            lines.push_back("DELETE FROM " + table + " WHERE id = -1 - (SELECT count(*) FROM (SELECT a.name FROM " + table +
                            " a, " + table + " b WHERE a.id > 990000 AND b.id BETWEEN 990001 AND 990015 ORDER BY a.name))");
        return lines;
    }
    if (kind == "rewrites") {
        // 30,000 rows of 1 KB (30 MB), then 3,000 lines that each change every one of them: each statement
        // writes the dictionary out of the page cache again.
        std::vector<std::string> lines;
        // Ids 1,000,001 to 1,030,000, each name 1,000 hex characters.
        for (int row = 1; row <= 30000; ++row)
            lines.push_back("INSERT INTO " + table + " (id, name) VALUES (" + std::to_string(1000000 + row) +
                            ", hex(zeroblob(500)))");
        // Each UPDATE flips name_en between 'a' and 'b' on every row, so each line changes all
        // 30,000 rows.
        for (int line = 0; line < 3000; ++line)
            lines.push_back("UPDATE " + table + " SET name_en = CASE WHEN name_en = 'a' THEN 'b' ELSE 'a' END");
        return lines;
    }
    if (kind == "legitimate") {
        // What a site may send over a large dictionary (s_town, which the database holds, and which the update
        // comes to after this table): its rows copied grouped, sorted and numbered, updated and deleted through
        // subqueries, changed whole, deleted and copied back. What is left of them is the last copy's rows of
        // even ids.
        return {"INSERT INTO " + table + " (id, name, name_ru) SELECT min(id) + 2000000, name, count(*) FROM s_town GROUP BY name",
                "DELETE FROM " + table + " WHERE id > 2000000",
                "INSERT INTO " + table + " (id, name, name_ru) SELECT id + 2000000, upper(name), name_ru FROM s_town ORDER BY name",
                "UPDATE " + table + " SET name_en = 'a' WHERE id IN (SELECT id + 2000000 FROM s_town WHERE id % 2 = 0)",
                "UPDATE " + table + " SET name_jp = 'b' WHERE id > 2000000",
                "DELETE FROM " + table + " WHERE id > 2000000",
                "INSERT INTO " + table + " (id, name, name_ru) SELECT id + 2000000, name, row_number() OVER (ORDER BY name_ru DESC) "
                "FROM s_town",
                "DELETE FROM " + table + " WHERE id > 2000000 AND NOT EXISTS (SELECT 1 FROM s_town WHERE s_town.id = " + table +
                    ".id - 2000000 AND s_town.id % 2 = 0)"};
    }
    if (kind == "nul")
        return {"INSERT INTO " + table + " (id, name) VALUES (990201, 'n')" + std::string(1, '\0') + "; DELETE FROM " +
                table + " WHERE id=1"};
    // An unknown kind adds nothing.
    return {};
}

const std::vector<std::string>& HostileKinds()
{
    // Usage in KtFakeSite builds its list of misbehaviours from these, and IsHostileKind checks
    // arguments against them.
    static const std::vector<std::string> kinds{"recursive", "filling",    "slow",       "reshaping", "longline",
                                                "statements", "linebreaks", "nested",     "named",     "aliased",
                                                "valuesfrom", "andor",      "sortkeys",   "spill",     "rewrites",
                                                "subqueries", "legitimate", "nul"};
    return kinds;
}

bool IsHostileKind(const std::string& kind)
{
    // A linear search over the 18 names, and the comparison is case-sensitive.
    return std::find(HostileKinds().begin(), HostileKinds().end(), kind) != HostileKinds().end();
}

void InstallHandbookService(FakeSite& site, const std::string& hostileTable, const std::string& hostileKind)
{
    // Both strings are captured by value. An empty hostileTable means no request ever gets hostile
    // lines.
    site.route("GET", kHandbookPath, [hostileTable, hostileKind](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> fields;
        // Every fields[] parameter, in query order. A request with none still gets the DELETE, but
        // no INSERTs.
        for (auto [it, end] = req.params.equal_range("fields[]"); it != end; ++it)
            fields.push_back(it->second);
        // A missing table_name gives "", which matches no dictionary, so the reply holds only the
        // two markers.
        const std::string table = req.get_param_value("table_name");
        std::vector<std::string> statements = HandbookStatementsFor(table, fields);
        // The match ignores case; the hostile lines follow the table's own statements and use
        // hostileTable's spelling of the name.
        if (!hostileTable.empty() && Lower(table) == Lower(hostileTable))
            for (std::string& statement : HostileStatements(hostileKind, hostileTable))
                statements.push_back(std::move(statement));
        // Moved, not copied: a hostile reply may be 60 MB.
        res.body = HandbookReply(statements);
        // Set separately because the body was assigned directly rather than through set_content.
        res.set_header("Content-Type", "text/plain");
    });
}

}  // namespace kt::fakesite
