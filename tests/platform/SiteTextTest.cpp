#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace kt;

// The site reads "&#N;" as a character: a text that holds one reaches it as
// its own characters, every other text as windows-1251.
TEST(SiteText, AnAmpersandBeforeAHashGoesAsAReference)
{
    struct Case {
        const char16_t* text;
        QByteArray sent;
    } cases[] = {
        {u"&#1041;", "&#38;#1041;"},
        {u"a&#1&#2;", "a&#38;#1&#38;#2;"},
        {u"Tom & Jerry", "Tom & Jerry"},
        {u"&", "&"},
        {u"Б&#", "\xC1&#"},
        {u"&#x41;", "&#x41;"},
        {u"\u4E2D", "&#20013;"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        QByteArray out("x");
        AppendSiteText(out, QStringView(c.text));
        EXPECT_EQ(out, "x" + c.sent) << QString::fromUtf16(c.text).toStdString();
    }
}
