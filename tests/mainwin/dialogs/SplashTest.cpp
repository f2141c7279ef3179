/*
 * Tests the splash window. These tests check when the resolution warning is needed, the fade-in
 * and how status text is drawn on the splash picture. Status text is drawn only once the splash is
 * shown. Each new status must erase the previous one, and long text wraps onto lines inside the
 * window.
 */
#include "mainwin/dialogs/Splash.h"

#include "core/db/Database.h"
#include "platform/Skin.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

using namespace kt;

TEST(Splash, ResolutionWarningOnlyWhenTooSmallBothWays)
{
    // A screen large enough in either direction needs no warning: 1024 wide at 500 high, or 640
    // wide at 768 high.
    EXPECT_FALSE(TSplash::NeedsResolutionWarning(QSize(1024, 500)));
    EXPECT_FALSE(TSplash::NeedsResolutionWarning(QSize(640, 768)));
    // 800 wide already counts as enough, even at 599 high.
    EXPECT_FALSE(TSplash::NeedsResolutionWarning(QSize(800, 599)));
    EXPECT_TRUE(TSplash::NeedsResolutionWarning(QSize(640, 480)));
}

TEST(Splash, FadesInToFullOpacity)
{
    TSplash splash;
    splash.show();
    // Right after show, the splash is fully transparent.
    EXPECT_EQ(splash.alphaValue(), 0);
    splash.FadeIn();
    EXPECT_EQ(splash.alphaValue(), 255);
    EXPECT_EQ(splash.fadeCounter(), 256 * 4);
}

TEST(Splash, ShorterStatusLeavesNothingOfTheLongerOne)
{
    TSplash splash;
    const QImage blank = splash.picture().toImage();
    // Before show, a status draws nothing and leaves the status rectangle empty.
    splash.ShowStatus(QStringLiteral("Not showing yet"));
    EXPECT_EQ(splash.picture().toImage(), blank);
    EXPECT_TRUE(splash.statusRect().isEmpty());

    splash.show();
    splash.ShowStatus(QStringLiteral("Rebuilding table autobase_res, please wait"));
    const QRect longRect = splash.statusRect();
    splash.ShowStatus(QStringLiteral("Done"));
    const QRect shortRect = splash.statusRect();
    // The short text must end left of the long one, so the pixels between their right edges show
    // whether the old text was erased.
    ASSERT_LT(shortRect.right(), longRect.right());

    const QImage image = splash.picture().toImage();
    bool inkInShort = false;
    // Inside the old rectangle, every pixel right of the new text must be white, and some ink must
    // remain to its left.
    for (int y = longRect.top(); y <= longRect.bottom(); ++y) {
        for (int x = longRect.left(); x <= longRect.right(); ++x) {
            const bool white = image.pixelColor(x, y) == QColor(Qt::white);
            if (x > shortRect.right())
                ASSERT_TRUE(white) << x << "," << y;
            else if (!white)
                inkInShort = true;
        }
    }
    EXPECT_TRUE(inkInShort);
}

// A wait's words name the database file, whose path may be long: they read
// whole within the splash, on as many lines as they need, and nothing of
// them reaches its edge.
TEST(Splash, ALongStatusReadsWholeWithinTheSplash)
{
    TSplash splash;
    splash.DrawVersion();
    splash.show();
    const QString text =
        DatabaseInUseText(QStringLiteral("/home/seller/Documents/Torvane offline/ads for the spring sale/demo.kdb"))
        + QStringLiteral(": waiting for it");
    splash.ShowStatus(text);
    const QRect status = splash.statusRect();
    const QFontMetrics fm(PixelFont(12));
    // The last column is excluded, so text that touches the right edge fails.
    const QRect inside(0, 0, TSplash::kWidth - 1, TSplash::kHeight);
    ASSERT_TRUE(inside.contains(status)) << status.x() << "," << status.y() << " " << status.width() << "x"
                                         << status.height();
    // Its lines hold the whole text: more than one, as wide as it together.
    const int lines = status.height() / fm.lineSpacing();
    EXPECT_GE(lines, 2);
    // Lines times width must cover the text's full advance, otherwise part of it was cut off.
    EXPECT_GE(lines * status.width(), fm.horizontalAdvance(text));

    // Ink on every line, and none on their rows past the status to the edge.
    const QImage image = splash.picture().toImage();
    for (int line = 0; line < lines; ++line) {
        bool ink = false;
        for (int y = status.top() + line * fm.lineSpacing(); y < status.top() + (line + 1) * fm.lineSpacing(); ++y) {
            // Each row is scanned up to the window's right edge, so ink beyond the status
            // rectangle is caught.
            for (int x = status.left(); x < TSplash::kWidth; ++x) {
                const bool white = image.pixelColor(x, y) == QColor(Qt::white);
                if (x > status.right())
                    ASSERT_TRUE(white) << x << "," << y;
                else
                    ink = ink || !white;
            }
        }
        EXPECT_TRUE(ink) << "line " << line;
    }
}
