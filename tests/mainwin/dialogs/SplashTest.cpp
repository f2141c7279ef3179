#include "mainwin/dialogs/Splash.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

using namespace kt;

TEST(Splash, ResolutionWarningOnlyWhenTooSmallBothWays)
{
    EXPECT_FALSE(TSplash::NeedsResolutionWarning(QSize(1024, 500)));
    EXPECT_FALSE(TSplash::NeedsResolutionWarning(QSize(640, 768)));
    EXPECT_FALSE(TSplash::NeedsResolutionWarning(QSize(800, 599)));
    EXPECT_TRUE(TSplash::NeedsResolutionWarning(QSize(640, 480)));
}

TEST(Splash, FadesInToFullOpacity)
{
    TSplash splash;
    splash.show();
    EXPECT_EQ(splash.alphaValue(), 0);
    splash.FadeIn();
    EXPECT_EQ(splash.alphaValue(), 255);
    EXPECT_EQ(splash.fadeCounter(), 256 * 4);
}

TEST(Splash, ShorterStatusLeavesNothingOfTheLongerOne)
{
    TSplash splash;
    const QImage blank = splash.picture().toImage();
    splash.ShowStatus(QStringLiteral("Not showing yet"));
    EXPECT_EQ(splash.picture().toImage(), blank);
    EXPECT_TRUE(splash.statusRect().isEmpty());

    splash.show();
    splash.ShowStatus(QStringLiteral("Rebuilding table autobase_res, please wait"));
    const QRect longRect = splash.statusRect();
    splash.ShowStatus(QStringLiteral("Done"));
    const QRect shortRect = splash.statusRect();
    ASSERT_LT(shortRect.right(), longRect.right());

    const QImage image = splash.picture().toImage();
    bool inkInShort = false;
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
