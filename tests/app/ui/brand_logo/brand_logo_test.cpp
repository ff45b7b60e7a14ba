/*
 * Checks the brand widgets: the lockup's width and height follow from each other, the light and
 * dark versions load different files, and the mark honours its size and opacity.
 */
#include "ui/brand_logo/brand_logo.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(BrandLogo, theLockupKeepsTheLogosProportions)
{
    struct Row
    {
        qreal height;
        int width;
    };
    // The width is about 4.536 times the height, rounded to whole pixels: 30.42 gives 138. The way
    // back from 138 returns 30.42 within 0.01.
    for (const Row row : {Row{30.42, 138}, Row{52.91, 240}, Row{33.07, 150}}) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(BrandLockup(row.height, true).sizeHint().width(), row.width);
        EXPECT_NEAR(BrandLockup::heightForLockupWidth(row.width), row.height, 0.01);
    }
}

TEST(BrandLogo, eachVersionDrawsItsOwnArtwork)
{
    EXPECT_EQ(BrandLockup(30, true).assetPath(), QStringLiteral(":/assets/brand/logo-blanco.svg"));
    EXPECT_EQ(BrandLockup(30, false).assetPath(), QStringLiteral(":/assets/brand/logo.svg"));
    for (const char *path :
         {":/assets/brand/isotipo.svg", ":/assets/brand/logo.svg", ":/assets/brand/logo-blanco.svg"}) {
        // The :/ prefix reads from the resources built into the program, so a file left out of
        // them fails here.
        SCOPED_TRACE(path);
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path)));
    }
}

TEST(BrandLogo, aFaintMarkIsAFaintSquare)
{
    BrandMark mark(44, 0.16);
    EXPECT_EQ(mark.size(), QSize(44, 44));
    const QImage faint = mark.grab().toImage();
    const QImage opaque = BrandMark(44, 1.0).grab().toImage();
    // At 16 % the blue of the symbol barely tints the background.
    EXPECT_GT(faint.pixelColor(22, 40).lightness(), opaque.pixelColor(22, 40).lightness() + 60);
}
