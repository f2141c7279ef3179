// The one reading of a stored value, as the SQL functions of the searches,
// filters and sort give it on a real database file, and the store's
// spelling of a typed text, which reads back as typed.

#include "core/db/Database.h"
#include "core/db/TextFunctions.h"
#include "core/text/StoredText.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kt::test {
namespace {

// Holds one stored byte form and its two expected readings: kt_shown keeps surrounding blanks and
// tabs, and kt_fixed trims them.
struct Spelling {
    const char* name;
    QByteArray stored;     // the bytes of the file
    const char* shown;     // kt_shown
    const char* fixed;     // kt_fixed
};

// Rows are inserted in this order, so row r of a query ordered by id matches kSpellings[r].
const Spelling kSpellings[] = {
    {"ascii", "Zima", "Zima", "Zima"},
    {"utf8", "Зима", "Зима", "Зима"},
    {"windows-1251", "\xC7\xE8\xEC\xE0", "Зима", "Зима"},
    {"windows-1251 after ascii", "Model \xC7\xE8\xEC\xE0", "Model Зима", "Model Зима"},
    {"references", "&#1047;&#1080;&#1084;&#1072;", "Зима", "Зима"},
    {"reference of a dash", "&#45;", "-", "-"},
    {"blanks around", " - ", " - ", "-"},
    {"tabs around", "\t3\t", "\t3\t", "3"},
    {"typed reference as stored", "&#38;&#35;&#49;&#48;&#52;&#49;&#59;", "&#1041;", "&#1041;"},
    {"ampersand inside", "A&#66;", "A&#66;", "A&#66;"},
    {"beyond the basic plane", "&#128512;", "\U0001F600", "\U0001F600"},
    {"no character", "&#1114112;", "&#1114112;", "&#1114112;"},
};

// Each test gets a fresh database in a temporary program folder, holding one spelling per row.
class StoredTextSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(folder.dbPath());
        // The kt_ functions must be registered before any query that calls them.
        RegisterTextFunctions(db);
        db.exec(QStringLiteral("create table spellings (id integer primary key, v text)"));
        // The cast makes each byte array a text value, so bytes that are not UTF-8, such as
        // windows-1251, reach the functions as text.
        for (const Spelling& s : kSpellings)
            db.exec(QStringLiteral("insert into spellings (v) values (cast(? as text))"), {s.stored});
    }
    // folder is declared before db, so it is destroyed after db and outlives the open database
    // file.
    TempProgramFolder folder;
    Database db;
};

TEST_F(StoredTextSql, EveryFunctionReadsEachSpellingAsItReads)
{
    Query q(db);
    q.open(QStringLiteral("select kt_shown(v), kt_fixed(v), kt_lower(v) from spellings order by id"));
    ASSERT_EQ(q.recordCount(), int(std::size(kSpellings)));
    for (int r = 0; r < q.recordCount(); ++r) {
        const Spelling& s = kSpellings[r];
        SCOPED_TRACE(s.name);
        EXPECT_EQ(q.text(r, 0), QString::fromUtf8(s.shown));
        EXPECT_EQ(q.text(r, 1), QString::fromUtf8(s.fixed));
        EXPECT_EQ(q.text(r, 2), QString::fromUtf8(s.shown).toLower());
        // The reading of raw bytes must match what kt_shown gives in SQL.
        EXPECT_EQ(ReadStoredBytes(s.stored.constData(), s.stored.size()), QString::fromUtf8(s.shown));
    }
}

TEST_F(StoredTextSql, AFixedValueIsATextAndNumbersKeepTheirSort)
{
    // The column has no declared type, so 1, 1.5, null and 10 keep their integer, real and null
    // storage.
    db.exec(QStringLiteral("create table numbers (v)"));
    db.exec(QStringLiteral("insert into numbers values (1), (1.5), (null), (10)"));
    Query q(db);
    // Sorting by kt_shown keeps null first and numbers in numeric order, while kt_fixed returns
    // them as text with a comma, as in "1,5".
    q.open(QStringLiteral("select kt_fixed(v), typeof(kt_fixed(v)) from numbers order by kt_shown(v)"));
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.text(0, 1), QStringLiteral("null"));
    EXPECT_EQ(q.text(1, 0), QStringLiteral("1"));
    EXPECT_EQ(q.text(2, 0), QStringLiteral("1,5"));
    EXPECT_EQ(q.text(3, 0), QStringLiteral("10"));   // 10 after 1.5: a number, not a text
    EXPECT_EQ(q.text(3, 1), QStringLiteral("text"));
}

// Checks every pair of first bytes against ten tails chosen at continuation-byte boundaries (0x80,
// 0x8F, 0x90, 0x9F, 0xA0, 0xBF). These boundaries settle the second byte after leads such as E0,
// ED, F0 and F4.
TEST(StoredText, ItsUtf8TestJudgesAsTheCodec)
{
    const unsigned char tails[] = {0x00, 0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    char bytes[12] = "abcdefgh";   // an ASCII run first: the eight-byte step, then the sequence
    for (int b0 = 0; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (unsigned char b2 : tails)
                for (unsigned char b3 : tails) {
                    bytes[8] = char(b0);
                    bytes[9] = char(b1);
                    bytes[10] = char(b2);
                    bytes[11] = char(b3);
                    // Lengths 9 to 12 cut the sequence after one to four of its bytes, so
                    // truncated sequences are judged too.
                    for (std::size_t n = 9; n <= 12; ++n)
                        if (ReadsAsStoredUtf8(bytes, n) != IsValidUtf8(bytes, qsizetype(n)))
                            FAIL() << b0 << " " << b1 << " " << int(b2) << " " << int(b3) << " " << n;
                }
}

TEST(StoredText, ATypedTextReadsBackAsTyped)
{
    const char* const typed[] = {"&#1041;", "&#", "&#65;&#66;", "&#x41;", "&#65;abc", "Б &#1041;", "Зима", "",
                                 "&#55357;&#56832; &#1041;", "&#128512;", "&#0;", "&#55357;"};
    for (const char* t : typed) {
        const QString text = QString::fromUtf8(t);
        SCOPED_TRACE(t);
        // The stored form must read back as the typed text. For example, a typed "&#1041;" must
        // not read back as "Б".
        const QString stored = StoredFormOfTyped(text);
        EXPECT_EQ(ReadStoredText(stored), text);
        const QByteArray bytes = stored.toUtf8();
        EXPECT_EQ(ReadStoredBytes(bytes.constData(), bytes.size()), text);
        // What reads as itself is stored as it is.
        if (ReadStoredText(text) == text) {
            EXPECT_EQ(stored, text);
        }
    }
    // The older files' spelling keeps its reading.
    EXPECT_EQ(ReadStoredText(QStringLiteral("&#1041;")), QStringLiteral("Б"));
}

} // namespace
} // namespace kt::test
