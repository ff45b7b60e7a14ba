/*
 * Checks a key hint's colour with and without a given one, its text style, and that a long key
 * name widens the hint instead of wrapping.
 */
#include "ui/design/tokens/l_key_hint.h"

#include "design_fixture.h"

#include <QFontInfo>

using LKeyHints = DesignFixture;

TEST_F(LKeyHints, greyWithoutAColourAndTheColourAt75PercentWithOne)
{
    EXPECT_EQ(LKeyHint(QStringLiteral("Esc")).textColour().rgba(), LPalette::muted);
    const QColor onWhite = LKeyHint(QStringLiteral("F12"), QColor(Qt::white)).textColour();
    EXPECT_EQ(onWhite.rgb(), QColor(Qt::white).rgb());
    // QColor stores alpha as an integer, so 0.75 may come back slightly off, such as 191/255 =
    // 0.749; hence the tolerance.
    EXPECT_NEAR(onWhite.alphaF(), 0.75, 0.005);
    const LTextStyle style = keyHintStyle();
    EXPECT_TRUE(style.mono);
    EXPECT_EQ(style.size, 11);
    EXPECT_EQ(style.weight, 600);
    EXPECT_EQ(QFontInfo(style.font()).family(), QStringLiteral("JetBrains Mono"));
}

TEST_F(LKeyHints, aLongKeyStaysOnOneLineUnchanged)
{
    LKeyHint shortHint(QStringLiteral("Esc"));
    LKeyHint longHint(QStringLiteral("Ctrl+Mayús+Supr"));
    EXPECT_EQ(longHint.sizeHint().height(), shortHint.sizeHint().height());
    EXPECT_GT(longHint.sizeHint().width(), 4 * shortHint.sizeHint().width());
    EXPECT_EQ(longHint.keyText(), QStringLiteral("Ctrl+Mayús+Supr"));
}
