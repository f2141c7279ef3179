/*
 * Checks the text codec. Stored bytes are read as UTF-8 when they are valid UTF-8 and as
 * windows-1251 otherwise. Writing gives windows-1251 bytes, and a character the code page lacks
 * becomes a decimal reference "&#N;" built from its code point. AppendCp1251 must add exactly what
 * ToCp1251 gives to a buffer that is not empty, and leave what it already held untouched.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>
#include "tests/support/TestSupport.h"

using namespace kt;

// DecodeStoredText picks the decoding by validity, so the same word decodes correctly from both
// byte forms.
TEST(TextCodec, StoredTextIsUtf8WhenValidElseCp1251)
{
    const QString cyr = QStringLiteral("Владивосток");
    EXPECT_EQ(DecodeStoredText(cyr.toUtf8()), cyr);
    // The same word as windows-1251 bytes is not valid UTF-8.
    const QByteArray cp = ToCp1251(cyr);
    EXPECT_FALSE(IsValidUtf8(cp));
    EXPECT_EQ(DecodeStoredText(cp), cyr);
}

TEST(TextCodec, Cp1251RoundTripAndCharacterReferences)
{
    EXPECT_EQ(ToCp1251(QStringLiteral("Ёж №5 €")), QByteArray("\xA8\xE6 \xB9" "5 \x88"));
    // Outside the code page: a decimal character reference.
    EXPECT_EQ(ToCp1251(QStringLiteral("a\u4E2Db")), QByteArray("a&#20013;b"));
    // A character outside the 16-bit range becomes one reference built from its full code point,
    // not two references built from its surrogate halves.
    EXPECT_EQ(ToCp1251(QString::fromUcs4(U"\U0001F600")), QByteArray("&#128512;"));
}

TEST(TextCodec, EveryCodePageByteRoundTrips)
{
    // Goes through all 256 byte values. Each byte read as windows-1251 and written back must give
    // the same byte, except the one that is unassigned.
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        // 0x98 is unassigned: it reads as U+FFFD, which goes out as a reference.
        EXPECT_EQ(ToCp1251(FromCp1251(byte)), b == 0x98 ? QByteArray("&#65533;") : byte) << b;
    }
}

TEST(TextCodec, AppendKeepsWhatStandsBefore)
{
    // Each case is appended after "head=" and also encoded on its own. A lone surrogate has no
    // code point to combine, so its own 16-bit value goes out as the reference.
    struct Case { QString text; QByteArray bytes; } cases[] = {
        {QString(), ""},
        {QStringLiteral("Ж"), "\xC6"},
        {QStringLiteral("\u4E2D"), "&#20013;"},
        {QStringLiteral("a\u4E2D\u4E2Db\u0400"), "a&#20013;&#20013;b&#1024;"},
        {QString::fromUcs4(U"x\U0001F600y"), "x&#128512;y"},
        {QString(QChar(0xD83D)) + QStringLiteral("z"), "&#55357;z"},   // a lone high surrogate
        {QStringLiteral("z") + QChar(0xDE00), "z&#56832;"},             // a lone low surrogate
    };
    for (const Case& c : cases) {
        QByteArray out("head=");
        AppendCp1251(out, c.text);
        EXPECT_EQ(out, "head=" + c.bytes) << c.bytes.constData();
        EXPECT_EQ(ToCp1251(c.text), c.bytes);
    }
}

TEST(TextCodec, Utf8Validity)
{
    // The empty input counts as valid. A truncated sequence, an overlong form and an encoded
    // surrogate all count as invalid.
    struct Case { QByteArray bytes; bool valid; } cases[] = {
        {"", true}, {"plain", true}, {"\xD0\x96", true}, {"\xD0", false},
        {"\xC0\xAF", false /* overlong */}, {"\xED\xA0\x80", false /* surrogate */},
        {"\xF0\x9F\x98\x80", true}, {"\xE2\x82", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}
