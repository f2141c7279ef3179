/*
 * Tests SkinData, which reads a skin as plain text or in a compressed form chosen by the file's
 * lower-case extension, answers lookups by section and key, and builds a palette, a font and a Qt
 * style sheet from the skin's sections. kSkinText holds one section of each kind the tests probe,
 * and WriteFile puts bytes under a temporary folder so that loadFromFile can be checked case by
 * case. Element sections become rules on the skinElement property, which SetSkinElement sets on a
 * widget, before or after it is polished.
 */
#include "platform/Skin.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// The key before the last dot of a qss or element key is added to the selector and the part after
// it is the property: "::item:selected.color" yields "QMenu::item:selected { color: … }". In the
// Palette section a "Disabled." prefix limits a colour to the disabled group.
const QString kSkinText = QStringLiteral(
    "[Skin]\nName=test\n"
    "[Palette]\nWindow=#102030\nDisabled.Text=#AABBCC\n"
    "[Font]\nPixelSize=13\n"
    "[Grid]\nbgcolor=#FEFEFE\ncellheight=21\n"
    "[qss:QMenu]\nbackground-color=#FFFFFF\n::item:selected.color=#010203\n"
    "[element:kt_stdlabel_r]\ncolor=#C53030\n:disabled.color=#999999\n");

// The open result is not checked: a file that could not be written shows up only in what
// loadFromFile then returns.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

// The extension alone picks the reader. ".ini" means text and ".skn" means compressed, in lower
// case only, so "c.INI" and "d.Skn" are refused as BadExtension even though their contents are
// good. A known extension with the wrong contents is Damaged, and so is text without a [Skin]
// section.
TEST(Skin, ExtensionDecidesHowTheFileIsRead)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        SkinData::LoadError expected;
    };
    const Case cases[] = {
        {"a.ini", kSkinText.toUtf8(), SkinData::LoadError::None},
        {"b.skn", SkinData::Compress(kSkinText), SkinData::LoadError::None},
        {"c.INI", kSkinText.toUtf8(), SkinData::LoadError::BadExtension},
        {"d.Skn", SkinData::Compress(kSkinText), SkinData::LoadError::BadExtension},
        {"e.txt", kSkinText.toUtf8(), SkinData::LoadError::BadExtension},
        {"f.skn", kSkinText.toUtf8(), SkinData::LoadError::Damaged},            // not compressed
        {"g.ini", QByteArray("just text\n"), SkinData::LoadError::Damaged},      // no [Skin]
    };
    for (const Case& c : cases) {
        SkinData skin;
        EXPECT_EQ(skin.loadFromFile(WriteFile(dir, QLatin1String(c.name), c.bytes)), c.expected) << c.name;
    }
    // Nothing is written under this name, so the load fails as Unreadable although its extension
    // is accepted.
    SkinData skin;
    EXPECT_EQ(skin.loadFromFile(dir.filePath(QStringLiteral("missing.ini"))), SkinData::LoadError::Unreadable);
}

// The compressed form holds the same text, so both loads must give the same style sheet and
// palette, and the same name.
TEST(Skin, CompressedSkinReadsLikeItsText)
{
    QTemporaryDir dir;
    SkinData plain, packed;
    ASSERT_EQ(plain.loadFromFile(WriteFile(dir, QStringLiteral("s.ini"), kSkinText.toUtf8())), SkinData::LoadError::None);
    ASSERT_EQ(packed.loadFromFile(WriteFile(dir, QStringLiteral("s.skn"), SkinData::Compress(kSkinText))),
              SkinData::LoadError::None);
    EXPECT_EQ(packed.styleSheet(), plain.styleSheet());
    EXPECT_EQ(packed.palette(), plain.palette());
    EXPECT_EQ(packed.name(), QStringLiteral("test"));
}

// Section and key lookups ignore case ("grid" and "BGCOLOR" find "[Grid]" and "bgcolor"), and a
// key that is absent gives back the default that was passed in, here 7.
TEST(Skin, ValuesPaletteAndStyleRules)
{
    SkinData skin;
    ASSERT_TRUE(skin.loadFromText(kSkinText));
    EXPECT_EQ(skin.color(QStringLiteral("grid"), QStringLiteral("BGCOLOR"), Qt::black), QColor(0xFE, 0xFE, 0xFE));
    EXPECT_EQ(skin.number(QStringLiteral("Grid"), QStringLiteral("cellheight"), 0), 21);
    EXPECT_EQ(skin.number(QStringLiteral("Grid"), QStringLiteral("absent"), 7), 7);

    const QPalette pal = skin.palette();
    // Window is set without a group prefix, so it reaches both the active and the disabled group,
    // while Disabled.Text reaches only the disabled group.
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Window), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::Window), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::Text), QColor(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(skin.font(QFont()).pixelSize(), 13);

    // Each rule comes out as a selector, " {", one property per line indented by four spaces, and
    // "}", and the contains checks match that layout exactly.
    const QString qss = skin.styleSheet();
    EXPECT_TRUE(qss.contains(QStringLiteral("QMenu {\n    background-color: #FFFFFF;\n}"))) << qss.toStdString();
    EXPECT_TRUE(qss.contains(QStringLiteral("QMenu::item:selected {\n    color: #010203;\n}")));
    EXPECT_TRUE(qss.contains(QStringLiteral("*[skinElement=\"kt_stdlabel_r\"] {\n    color: #C53030;\n}")));
    EXPECT_TRUE(qss.contains(QStringLiteral("*[skinElement=\"kt_stdlabel_r\"]:disabled {\n    color: #999999;\n}")));
    // Element rules come after the class rules, so that they win.
    EXPECT_LT(qss.indexOf(QStringLiteral("QMenu {")), qss.indexOf(QStringLiteral("kt_stdlabel_r")));
}

// Both labels sit under a host carrying the skin's sheet. One is named before it is polished, the
// other only after, and the later naming must still repolish it, so both end up with the element's
// text colour.
TEST(Skin, ElementRuleReachesAControlNamedLaterToo)
{
    SkinData skin;
    ASSERT_TRUE(skin.loadFromText(kSkinText));
    QWidget host;
    host.setStyleSheet(skin.styleSheet());
    QLabel early(&host);
    SetSkinElement(&early, QStringLiteral("kt_stdlabel_r"));
    early.ensurePolished();
    QLabel late(&host);
    late.ensurePolished();
    // Checks the unnamed state first, so that the colour seen at the end can only come from the
    // naming.
    EXPECT_NE(late.palette().color(QPalette::WindowText), QColor(0xC5, 0x30, 0x30));
    // Named after it was polished: the rule still applies.
    SetSkinElement(&late, QStringLiteral("kt_stdlabel_r"));
    EXPECT_EQ(SkinElementOf(&late), QStringLiteral("kt_stdlabel_r"));
    EXPECT_EQ(early.palette().color(QPalette::WindowText), QColor(0xC5, 0x30, 0x30));
    EXPECT_EQ(late.palette().color(QPalette::WindowText), QColor(0xC5, 0x30, 0x30));
}

// Loads the skin shipped in the source tree, found through KT_SOURCE_DIR, and checks that it is
// not empty: it has a name, a window colour, the element rule a button uses and a positive cell
// height.
TEST(Skin, ShippedDefaultSkinLoads)
{
    SkinData skin;
    ASSERT_EQ(skin.loadFromFile(QStringLiteral(KT_SOURCE_DIR "/data/Skins/first/skin.ini")), SkinData::LoadError::None);
    EXPECT_EQ(skin.name(), QStringLiteral("first"));
    EXPECT_TRUE(skin.palette().color(QPalette::Window).isValid());
    EXPECT_TRUE(skin.styleSheet().contains(QStringLiteral("*[skinElement=\"kt_newbutton\"]")));
    EXPECT_GT(skin.number(QStringLiteral("Grid"), QStringLiteral("cellheight"), 0), 0);
}

// A url() with a relative path is turned into one under the skin file's folder, while an absolute
// path passes through unchanged.
TEST(Skin, RelativeImagesLieBesideTheSkinFile)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("skin.ini"),
                                   "[Skin]\nName=t\n[qss:QComboBox]\n::down-arrow.image=url(arrow.png)\n"
                                   "[qss:QCheckBox]\n::indicator.image=url(/abs/x.png)\n");
    SkinData skin;
    ASSERT_EQ(skin.loadFromFile(path), SkinData::LoadError::None);
    const QString qss = skin.styleSheet();
    EXPECT_TRUE(qss.contains(QStringLiteral("url(") + dir.path() + QStringLiteral("/arrow.png)"))) << qss.toStdString();
    EXPECT_TRUE(qss.contains(QStringLiteral("url(/abs/x.png)")));
    // The shipped skin's arrow image exists.
    SkinData shipped;
    ASSERT_EQ(shipped.loadFromFile(QStringLiteral(KT_SOURCE_DIR "/data/Skins/first/skin.ini")), SkinData::LoadError::None);
    EXPECT_TRUE(QFile::exists(QStringLiteral(KT_SOURCE_DIR "/data/Skins/first/arrow-down.png")));
}

// A packed skin whose size header is damaged: refused by the claimed size,
// without unpacking (which would first reserve what the header claims).
TEST(Skin, PackedSkinClaimingAHugeSizeIsDamaged)
{
    // Each four-byte header replaces the first four bytes of a good pack, and the rest of that
    // pack follows. The two-byte case is the whole file and is too short to hold a header.
    // good.left(4) puts the real header back, which shows that the splice alone does not make a
    // pack damaged.
    QTemporaryDir dir;
    const QByteArray good = SkinData::Compress(kSkinText);
    struct Case {
        QByteArray header;
        SkinData::LoadError result;
    } cases[] = {
        {QByteArray("\xFF\xFF\xFF\xF0", 4), SkinData::LoadError::Damaged},
        {QByteArray("\x01\x00\x00\x01", 4), SkinData::LoadError::Damaged},   // just over the bound
        {QByteArray("\x00\x00", 2), SkinData::LoadError::Damaged},
        {good.left(4), SkinData::LoadError::None},
    };
    for (const Case& c : cases) {
        SkinData skin;
        // Only a four-byte header gets the rest of the pack appended to it.
        const QByteArray bytes = c.header.size() == 4 ? c.header + good.mid(4) : c.header;
        EXPECT_EQ(skin.loadFromFile(WriteFile(dir, QStringLiteral("s.skn"), bytes)), c.result) << c.header.toHex().constData();
    }
}
