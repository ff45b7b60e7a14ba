/*
 * Checks the host's plain rules as functions from input to output, without opening a window:
 * argument conversion, window placement and the title bar colour. Text that is not well formed
 * must come out as an empty string, and rectangles are compared whole, as position and size. Where
 * a rule has many cases they sit in a table, and the trace names the row that failed.
 */
#include "host_rules.h"

#include <gtest/gtest.h>

TEST(HostRules, convertsUtf16ArgumentsAndEmptiesBrokenOnes)
{
    struct Row
    {
        const char *name;
        std::u16string input;
        std::string expected;
    };
    // One unpaired surrogate empties the whole text, its good letters included. Those inputs are
    // built unit by unit because a literal cannot spell a lone surrogate.
    const Row rows[] = {
        {"plain", u"caja", "caja"},
        {"accents and eñe", u"Señor Ñandú", "Se\xC3\xB1or \xC3\x91\x61nd\xC3\xBA"},
        {"pair outside the basic plane", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, ""},
        {"unpaired low surrogate", std::u16string{char16_t(0xDE00)}, ""},
        {"empty", u"", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8FromUtf16(row.input.c_str()), row.expected);
    }
    EXPECT_EQ(utf8FromUtf16(nullptr), "");
}

TEST(HostRules, readsAtMost32767Units)
{
    const std::u16string longArgument(40000, u'x');
    // Each x takes one byte in UTF-8, so the byte count equals the number of units read.
    EXPECT_EQ(utf8FromUtf16(longArgument.c_str()).size(), 32767u);
}

TEST(HostRules, passesTheArgumentsAfterTheProgramNameKeepingTheirPlaces)
{
    const char *argv[] = {"lumaro_app", "a", "b"};
    EXPECT_EQ(hostArguments(3, argv), (std::vector<std::string>{"a", "b"}));

    const char *broken[] = {"lumaro_app", "a", "\xC3(", "\xE0\x80\x80", "\xC3\xB1"};
    // The second argument has a lead byte without its continuation and the third is an overlong
    // form. Both become empty instead of being dropped, so the last one stays fourth.
    EXPECT_EQ(hostArguments(5, broken), (std::vector<std::string>{"a", "", "", "\xC3\xB1"}));
    EXPECT_TRUE(hostArguments(1, argv).empty());
}

TEST(HostRules, scalesTheWindowToTheMonitorDpi)
{
    const WindowRect logical{10, 10, 1280, 720};
    EXPECT_EQ(scaledWindowRect(logical, 96), logical);
    // 144 / 96 is 1.5, applied to position and size alike: 10 becomes 15 and 1280 becomes 1920.
    EXPECT_EQ(scaledWindowRect(logical, 144), (WindowRect{15, 15, 1920, 1080}));
    // 120 DPI: 12.5 truncates towards zero.
    EXPECT_EQ(scaledWindowRect(logical, 120), (WindowRect{12, 12, 1600, 900}));
}

TEST(HostRules, theFirstWindowFitsTheMonitorItOpensOn)
{
    struct Row
    {
        const char *name;
        WindowRect area;
        WindowRect fitted;
    };
    const WindowRect wanted{10, 10, 1280, 720};
    // The exact fit is 10 + 1280 by 10 + 720. Below the panel the height of 720 fits in 738, but
    // the top moves from 10 to 30 to stay inside the area.
    const Row rows[] = {{"a large monitor", {0, 0, 1920, 1040}, wanted},
                        {"exactly the size", {0, 0, 1290, 730}, wanted},
                        {"800 × 600", {0, 0, 800, 600}, {0, 0, 800, 600}},
                        {"1024 × 768 below a panel", {0, 30, 1024, 738}, {0, 30, 1024, 720}},
                        {"a second monitor at the right", {1920, 0, 1024, 768}, {1920, 10, 1024, 720}},
                        {"no area known", {0, 0, 0, 0}, wanted}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fittedWindowRect(wanted, row.area), row.fitted);
    }
}

TEST(HostRules, darkTitleBarOnlyWhenLightThemeIsOff)
{
    EXPECT_TRUE(useDarkTitleBar(0u));
    EXPECT_FALSE(useDarkTitleBar(1u));
    // With no setting to read, the title bar stays light.
    EXPECT_FALSE(useDarkTitleBar(std::nullopt));
}
