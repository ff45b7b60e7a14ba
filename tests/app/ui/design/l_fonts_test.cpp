/*
 * Checks that the interface, monospaced and tabular fonts resolve to the expected families, keep
 * their sizes and space their digits as asked. Widths are read from font metrics, while the
 * centring of a digit is judged from rendered ink, because an advance says nothing about where the
 * glyph sits in it. The last two tests need no fixture: they work on raw bytes read from the
 * resources.
 */
#include "ui/design/tokens/l_fonts.h"

#include "design_fixture.h"
#include "ui/design/tokens/tabular_figures.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <set>

namespace {

// Widths are rounded to hundredths of a pixel so that floating-point noise does not split equal
// ones: 11.231 and 11.229 both become 1123. A set of size one means that all ten digits are
// equally wide.
std::set<int> digitAdvances(const QFont &font)
{
    const QFontMetricsF metrics(font);
    std::set<int> advances;
    for (QChar digit = QLatin1Char('0'); digit <= QLatin1Char('9'); digit = QChar(digit.unicode() + 1)) {
        advances.insert(qRound(metrics.horizontalAdvance(digit) * 100));
    }
    return advances;
}

// A path that cannot be opened gives an empty array, so a missing licence fails its test just as
// an empty one does.
QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The blank pixel columns between the ink runs of a text drawn in black on white.
std::vector<int> inkGaps(const QFont &font, const QString &text)
{
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 40, QFontMetrics(font).height() + 20,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter has its own block so that it is finished with the image before the pixels
        // are read.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 10 + QFontMetrics(font).ascent(), text);
    }
    std::vector<int> gaps;
    int blank = -1; // none before the first ink
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y) {
            ink = qGray(image.pixel(x, y)) < 128;
        }
        if (ink) {
            // A gap is recorded only when ink follows it, so the right margin is not reported.
            // Ink, three blank columns, ink, two blank columns, ink gives {3, 2}.
            if (blank > 0) {
                gaps.push_back(blank);
            }
            blank = 0;
        } else if (blank >= 0) {
            ++blank;
        }
    }
    return gaps;
}

} // namespace

using LFonts = DesignFixture;

TEST_F(LFonts, bothFacesResolveByTheirNames)
{
    EXPECT_EQ(QFontInfo(lFont(14, 700)).family(), QStringLiteral("Manrope"));
    EXPECT_EQ(QFontInfo(lMonoFont(11, 600)).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(QFontInfo(lFont(14, 800, LFigures::tabular)).family(), QString::fromLatin1(lTabularFamily));
}

TEST_F(LFonts, sizesKeepTheirFractionsInPixels)
{
    for (const qreal size : {10.5, 13.5, 14.0, 16.5}) {
        SCOPED_TRACE(size);
        // QFontInfo::pixelSize() returns a whole number, so 13.5 comes back as 13 or 14, half a
        // pixel off; the tolerance sits just above that.
        EXPECT_NEAR(QFontInfo(lFont(size)).pixelSize(), size, 0.51);
    }
}

TEST_F(LFonts, tabularDigitsShareOneWidthAtEveryWeight)
{
    for (const int weight : {400, 600, 700, 800}) {
        SCOPED_TRACE(weight);
        EXPECT_EQ(digitAdvances(lFont(20, weight, LFigures::tabular)).size(), 1u);
        // The interface face's own digits stay proportional: the tabular face is what aligns columns.
        EXPECT_GT(digitAdvances(lFont(20, weight)).size(), 1u);
    }
}

// A 1 drawn at the left of its wide slot reads as a gap after every 1 ("1 1 productos").
TEST_F(LFonts, aTabularOneSitsInTheMiddleOfItsSlot)
{
    for (const int weight : {400, 700, 800}) {
        SCOPED_TRACE(weight);
        // Both neighbours are the same digit, so the two gaps differ only by how far the 1 is off
        // centre. The large size keeps rounding to whole columns small beside the gaps.
        const std::vector<int> gaps = inkGaps(lFont(80, weight, LFigures::tabular), QStringLiteral("818"));
        ASSERT_EQ(gaps.size(), 2u);
        EXPECT_NEAR(gaps[0], gaps[1], 1);
    }
}

TEST(TabularFigures, givesNothingForAFontWithoutTheFeatureOrForGarbage)
{
    EXPECT_TRUE(
        withTabularFigures(resource(QStringLiteral(":/fonts/JetBrainsMono-Regular.ttf")), QStringLiteral("X"))
            .isEmpty());
    EXPECT_TRUE(withTabularFigures(QByteArray("not a font at all"), QStringLiteral("X")).isEmpty());
    QByteArray truncated = resource(QStringLiteral(":/fonts/Manrope-Bold.ttf")).left(400);
    EXPECT_TRUE(withTabularFigures(truncated, QStringLiteral("X")).isEmpty());
}

TEST(FontResources, shipEveryFaceWithItsLicence)
{
    for (const char *path :
         {":/fonts/Manrope-LICENCIA.txt", ":/fonts/JetBrainsMono-LICENCIA.txt", ":/fonts/Apache-2.0.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(resource(QString::fromLatin1(path)).isEmpty());
    }
}
