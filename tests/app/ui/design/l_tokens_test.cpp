/*
 * Pins the design tokens to their exact values: the colours of tones and buttons, the sizes at
 * which layouts change, and the scaling of a colour's alpha. These are plain functions called with
 * literal input, so no window is needed. Colours are written as 0xAARRGGBB, where a leading FF
 * means opaque.
 */
#include "ui/design/tokens/l_tokens.h"

#include <gtest/gtest.h>

TEST(LTone, everyToneHasItsThreeColours)
{
    struct Row
    {
        LTone tone;
        QRgb tint, accent, ink;
    };
    // Neutral, blue and red use one colour for accent and ink; green and amber have a separate,
    // darker ink, so the two fields cannot be merged.
    const Row rows[] = {{LTone::neutral, 0xFFF3F5F9, 0xFF465369, 0xFF465369},
                        {LTone::blue, 0xFFEAF2FF, 0xFF0066FF, 0xFF0066FF},
                        {LTone::green, 0xFFE3F7EE, 0xFF10C981, 0xFF04724D},
                        {LTone::amber, 0xFFFFF4DF, 0xFFE0A020, 0xFF8F5B00},
                        {LTone::red, 0xFFFDEEEE, 0xFFA82626, 0xFFA82626}};
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.tone));
        const LToneColors colours = toneColors(row.tone);
        EXPECT_EQ(colours.tint, row.tint);
        EXPECT_EQ(colours.accent, row.accent);
        EXPECT_EQ(colours.ink, row.ink);
    }
    // Fixes red's number. With values counted implicitly, a tone inserted before red shifts it and
    // fails here, although the rows above would still pass.
    EXPECT_EQ(int(LTone::red), 4);
}

TEST(LButtonTone, everyFillHasItsLabelColour)
{
    struct Row
    {
        LButtonTone tone;
        QRgb fill, label;
    };
    const Row rows[] = {{LButtonTone::charge, 0xFF10C981, 0xFF05301F},
                        {LButtonTone::blue, 0xFF0066FF, 0xFFFFFFFF},
                        {LButtonTone::navy, 0xFF16181D, 0xFFFFFFFF},
                        {LButtonTone::danger, 0xFFA82626, 0xFFFFFFFF}};
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.tone));
        EXPECT_EQ(buttonToneColors(row.tone).fill, row.fill);
        EXPECT_EQ(buttonToneColors(row.tone).label, row.label);
    }
}

TEST(LBreakpoints, eachBoundaryBelongsToTheSideItsRuleNames)
{
    struct Row
    {
        const char *name;
        bool (*rule)(int);
        // Three neighbouring widths catch both a limit off by one and a swapped comparison: at
        // exactly 500 a window is still a phone, while at exactly 600 it is no longer narrow.
        int below, at, above;
        bool atBelow, atAt, atAbove;
    };
    const Row rows[] = {
        {"phone at most 500", LBreakpoints::isPhone, 499, 500, 501, true, true, false},
        {"narrow under 600", LBreakpoints::isNarrowWindow, 599, 600, 601, true, false, false},
        {"short under 600", LBreakpoints::isShortWindow, 599, 600, 601, true, false, false},
        {"dialog side at least 640", LBreakpoints::allowsDialogSide, 639, 640, 641, false, true, true},
        {"boot wide at least 1000", LBreakpoints::isBootWide, 999, 1000, 1001, false, true, true},
        {"desk over 1100", LBreakpoints::isDesk, 1099, 1100, 1101, false, false, true},
        {"header drops at most 900", LBreakpoints::signalHeaderDropsExtra, 899, 900, 901, true, true, false},
        {"boot grid at least 520", LBreakpoints::bootGridUsesColumns, 519, 520, 521, false, true, true},
        {"setting row at least 560", LBreakpoints::settingRowSideBySide, 559, 560, 561, false, true, true},
        {"narrow available under 600", LBreakpoints::isNarrowAvailable, 599, 600, 601, true, false, false},
        {"footer progress at least 640", LBreakpoints::bootFooterShowsProgress, 639, 640, 641, false, true,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.rule(row.below), row.atBelow);
        EXPECT_EQ(row.rule(row.at), row.atAt);
        EXPECT_EQ(row.rule(row.above), row.atAbove);
    }
}

TEST(LBreakpoints, setupLandscapeNeedsWidthShortnessAndAWideWindow)
{
    // 900 is the least width, so 899 fails by one pixel. 1200 by 1000 is wider than high and still
    // refused, so height has a limit of its own; 950 by 960 is wide enough but higher than wide.
    EXPECT_TRUE(LBreakpoints::isSetupLandscape({900, 800}));
    EXPECT_FALSE(LBreakpoints::isSetupLandscape({899, 800}));
    EXPECT_FALSE(LBreakpoints::isSetupLandscape({1200, 1000}));
    EXPECT_FALSE(LBreakpoints::isSetupLandscape({950, 960}));
}

TEST(LPalette, opacityScalesTheColoursOwnAlpha)
{
    EXPECT_NEAR(withOpacity(LPalette::ink, 0.42).alphaF(), 0.42, 0.005);
    // The mask drops the alpha byte and compares red, green and blue, which must come through
    // unchanged.
    EXPECT_EQ(withOpacity(LPalette::ink, 0.42).rgb() & 0xFFFFFF, LPalette::ink & 0xFFFFFF);
    // Half of a half is 0.25. Setting the alpha instead of scaling it would give 0.5 here.
    EXPECT_NEAR(withOpacity(withOpacity(LPalette::accent, 0.5), 0.5).alphaF(), 0.25, 0.005);
}
