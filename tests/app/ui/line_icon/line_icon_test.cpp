/*
 * Renders SVG line icons to images and measures the pixels, so the checks hold for what is drawn
 * and not only for the markup. One helper finds the box around the inked pixels, which the size
 * and margin tests compare; others add up coverage, compare colours or set whole images side by
 * side. Icons are drawn on a grid of 24 units, and the expected pixel numbers below are scaled
 * from it.
 */
#include "ui/line_icon/line_icon.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_tokens.h"

#include <gtest/gtest.h>

namespace {

// The bounding box of every pixel with some coverage.
QRect inkBox(const QImage &image)
{
    // Starts as a null rectangle, which a union replaces with the other side. An image without ink
    // therefore returns a null box, and isEmpty() is true for it.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

TEST(LineIcon, theDocumentDeclaresTheGridAndRoundStrokes)
{
    EXPECT_EQ(
        lineIconDocument(QStringLiteral("<path d=\"M1 1h2\"/>"), 1.8),
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
            "fill=\"none\" stroke=\"#000\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"><path d=\"M1 1h2\"/></svg>"));
    // The width is written with one decimal even for a whole number.
    EXPECT_TRUE(lineIconDocument(QString(), 2).contains(QStringLiteral("stroke-width=\"2.0\"")));
}

TEST(LineIcon, proportionsHoldAtEverySize)
{
    // The drawing at 40 pixels is the measure for the others: at 14 the scale is 0.35. Two pixels
    // of play allow for edges that fall between pixels.
    const QRect base = inkBox(renderLineIcon(LIcons::box(), 40, Qt::black, 2));
    for (const int size : {14, 18, 40}) {
        SCOPED_TRACE(size);
        const QRect box = inkBox(renderLineIcon(LIcons::box(), size, Qt::black, 2));
        const double scale = size / 40.0;
        EXPECT_NEAR(box.width(), base.width() * scale, 2.0);
        EXPECT_NEAR(box.height(), base.height() * scale, 2.0);
        EXPECT_NEAR(double(box.width()) / box.height(), double(base.width()) / base.height(), 0.15);
    }
}

TEST(LineIcon, aStrokeOfTwoAtSizeTwelveIsOnePixelWide)
{
    // A horizontal line on a whole-pixel row: its coverage down one column adds up to one pixel.
    const QImage image = renderLineIcon(QStringLiteral("<path d=\"M2 11h20\"/>"), 12, Qt::black, 2);
    // The stroke covers 10 to 12 on the grid of 24, which is 5 to 6 at 12 pixels: row 5 alone. The
    // line runs from 1 to 11 across, so column 6 lies well inside it.
    double coverage = 0;
    for (int y = 0; y < image.height(); ++y) {
        coverage += image.pixelColor(6, y).alphaF();
    }
    EXPECT_NEAR(coverage, 1.0, 0.1);
}

TEST(LineIcon, aToneColourLeavesNoBlackPixel)
{
    const QColor accent = QColor::fromRgba(toneColors(LTone::amber).accent);
    for (const qreal stroke : {1.5, 1.8, 2.6, 3.0}) {
        SCOPED_TRACE(stroke);
        // ARGB32 keeps colour apart from alpha, so a half-covered edge pixel can be compared with
        // the accent directly.
        const QImage image =
            renderLineIcon(LIcons::warning(), 24, accent, stroke).convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Nearly transparent pixels are passed over, since rounding can shift their colour
                // far from the accent.
                if (pixel.alpha() < 8) {
                    continue;
                }
                ++inked;
                EXPECT_NEAR(pixel.red(), accent.red(), 24);
                EXPECT_NEAR(pixel.green(), accent.green(), 24);
                EXPECT_NEAR(pixel.blue(), accent.blue(), 24);
            }
        }
        // Without this an empty picture would pass, as the loop would have compared nothing.
        EXPECT_GT(inked, 30);
    }
}

TEST(LineIcon, bothChevronsRightDrawTheSame)
{
    EXPECT_EQ(renderLineIcon(DesignIcons::chevronRight(), 18, Qt::red, 2),
              renderLineIcon(LIcons::chevronRight(), 18, Qt::red, 2));
    // Shows that comparing the images can tell two icons apart, which gives the equality above its
    // weight.
    EXPECT_NE(renderLineIcon(LIcons::chevronLeft(), 18, Qt::red, 2),
              renderLineIcon(LIcons::chevronRight(), 18, Qt::red, 2));
}

TEST(LineIcon, everyIconStaysInsideItsBox)
{
    const QString icons[] = {
        LIcons::printer(),  LIcons::warning(),      LIcons::info(),        LIcons::box(),
        LIcons::tag(),      LIcons::check(),        LIcons::key(),         LIcons::scale(),
        LIcons::lock(),     LIcons::search(),       LIcons::pencil(),      LIcons::download(),
        LIcons::filter(),   LIcons::chevronRight(), LIcons::chevronLeft(), LIcons::percent(),
        LIcons::pause(),    LIcons::receipt(),      LIcons::note(),        LIcons::camera(),
        LIcons::bolt(),     LIcons::cloud(),        LIcons::close(),       DesignIcons::cart(),
        DesignIcons::sync()};
    for (const QString &icon : icons) {
        SCOPED_TRACE(icon.toStdString());
        // Shrunk to half and centred, the icon's own box spans 24 to 72 of 96 pixels: no stroke
        // may reach beyond it.
        const QString shrunk =
            QStringLiteral("<g transform=\"translate(6 6) scale(0.5)\">") + icon + QStringLiteral("</g>");
        const QRect box = inkBox(renderLineIcon(shrunk, 96, Qt::black, 2.0));
        ASSERT_FALSE(box.isEmpty());
        EXPECT_GE(box.left(), 24);
        EXPECT_GE(box.top(), 24);
        // right() and bottom() name the last pixel inside the box, so 71 would be an exact fit and
        // 72 leaves one pixel for a soft edge.
        EXPECT_LE(box.right(), 72);
        EXPECT_LE(box.bottom(), 72);
    }
}
