/*
 * Feeds widths, names, keys and times to the plain rules of the rail and the phone tabs and
 * compares the answers, without building a widget. RailChoice carries the one piece of state: an
 * optional collapsed flag that is empty until toggleAt or pickedAt sets it, and placementAt
 * combines it with the width. The remaining checks call free functions whose answer depends on
 * their arguments and, for the shift's hour, on the process time zone. Most tests walk a table of
 * rows, with a trace naming the row that failed.
 */
#include "ui/sale/rail/rail_logic.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The date is fixed and the hour is taken as local time, so the text expected in a test shows the
// same hour and minute that were passed in, provided the formatter also reads local time.
Timestamp localAt(int hour, int minute)
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(hour, minute), Qt::LocalTime));
}

} // namespace

TEST(RailChoice, placesTheChromeByWidthWhileNothingIsChosen)
{
    struct Row
    {
        int width;
        RailLayout layout;
        bool collapsed;
    };
    // The rows stand on both sides of the two limits: 500 is still a phone and 501 is not, 1100
    // still starts collapsed and 1101 starts expanded.
    const Row rows[] = {{320, RailLayout::phone, true},   {500, RailLayout::phone, true},
                        {501, RailLayout::beside, true},  {900, RailLayout::beside, true},
                        {1100, RailLayout::beside, true}, {1101, RailLayout::beside, false},
                        {1600, RailLayout::beside, false}};
    const RailChoice none;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(none.placementAt(row.width), (RailPlacement{row.layout, row.collapsed}));
    }
}

TEST(RailChoice, keepsTheCashiersChoiceAcrossWidths)
{
    RailChoice choice;
    // With no choice stored, 1300 shows an expanded rail, so the first toggle stores collapsed,
    // and that choice then holds at 900 too.
    choice.toggleAt(1300);
    EXPECT_EQ(choice.placementAt(1300), (RailPlacement{RailLayout::beside, true}));
    EXPECT_EQ(choice.placementAt(900), (RailPlacement{RailLayout::beside, true}));

    // The stored flag turns from collapsed to expanded. That one value floats the rail at 900 and
    // 1100, stands it beside the content at 1300, and gives way to the phone layout at 500.
    choice.toggleAt(900);
    EXPECT_EQ(choice.placementAt(900), (RailPlacement{RailLayout::overlay, false}));
    EXPECT_EQ(choice.placementAt(1100), (RailPlacement{RailLayout::overlay, false}));
    EXPECT_EQ(choice.placementAt(1300), (RailPlacement{RailLayout::beside, false}));
    EXPECT_EQ(choice.placementAt(500).layout, RailLayout::phone);
}

TEST(RailChoice, foldsAwayOnlyAFloatingRailWhenSomethingIsPicked)
{
    RailChoice choice;
    choice.pickedAt(1300);
    EXPECT_FALSE(choice.collapsed().has_value()) << "a rail beside the content keeps its choice";
    choice.pickedAt(800);
    EXPECT_FALSE(choice.collapsed().has_value()) << "a collapsed rail is not floating";

    choice.toggleAt(800);
    ASSERT_EQ(choice.placementAt(800).layout, RailLayout::overlay);
    // Picking changes the stored flag here because the rail is floating. The same call at this
    // width did nothing above, while the rail was collapsed.
    choice.pickedAt(800);
    EXPECT_EQ(choice.collapsed(), std::optional<bool>(true));
    EXPECT_EQ(choice.placementAt(800), (RailPlacement{RailLayout::beside, true}));
}

TEST(RailTexts, takesInitialsFromTheFirstTwoWords)
{
    struct Row
    {
        const char *name, *expected;
    };
    // A lone word gives its first two letters, or one if it has no more. With three words the last
    // is ignored, so "encargado de tarde" gives "ED". Tabs and repeated spaces separate words, and
    // blank names give a question mark.
    const Row rows[] = {{"", "?"},
                        {"   ", "?"},
                        {"mostrador", "MO"},
                        {"x", "X"},
                        {"  encargado   de tarde ", "ED"},
                        {"ángel núñez", "ÁN"},
                        {"Eva\tPaz", "EP"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rail_texts::initials(QString::fromUtf8(row.name)), QString::fromUtf8(row.expected));
    }
}

TEST(RailTexts, writesTheShiftStartOnTheTwelveHourClock)
{
    // Set before the first local time is built, so the expected hours don't hang on the machine's
    // zone. The variable stays set for tests that run later in this process.
    qputenv("TZ", "America/Mexico_City");
    struct Row
    {
        int hour, minute;
        const char *expected;
    };
    // Hour 0 is written as 12 a. m. and hour 12 as 12 p. m., while 13 becomes 1 without a leading
    // zero. Minutes keep two digits, as in 12:05.
    const Row rows[] = {{0, 5, "Caja 1 · 12:05 a. m."},   {0, 0, "Caja 1 · 12:00 a. m."},
                        {11, 59, "Caja 1 · 11:59 a. m."}, {12, 30, "Caja 1 · 12:30 p. m."},
                        {13, 7, "Caja 1 · 1:07 p. m."},   {23, 59, "Caja 1 · 11:59 p. m."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(rail_texts::personDetail(QStringLiteral("Caja 1"), localAt(row.hour, row.minute)),
                  QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(rail_texts::personDetail(QStringLiteral("Caja 1"), std::nullopt), QStringLiteral("Sin turno"));
}

TEST(RailTexts, showsAKeyCapOnlyOnAnExpandedDeskRailForUnshiftedKeys)
{
    struct Row
    {
        bool hintsOn;
        int width;
        std::optional<QString> key;
        bool shown;
    };
    // The first row meets all the conditions, at the narrowest width that starts expanded. The
    // others each break one: width, hints switched off, a shifted key, an empty key, no key.
    const Row rows[] = {{true, 1101, QStringLiteral("F2"), true},
                        {true, 1100, QStringLiteral("F2"), false},
                        {false, 1400, QStringLiteral("F2"), false},
                        {true, 1400, QStringLiteral("Shift+F5"), false},
                        {true, 1400, QString(), false},
                        {true, 1400, std::nullopt, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key.value_or(QStringLiteral("(none)")).toStdString() + " at "
                     + std::to_string(row.width));
        EXPECT_EQ(railShowsKeyHint(row.hintsOn, row.width, row.key), row.shown);
    }
}

TEST(PhoneTabs, moreStandsForEverySectionWithoutATabOfItsOwn)
{
    const QStringList bar{QStringLiteral("cash"), QStringLiteral("products")};
    struct Row
    {
        const char *tab, *current;
        bool selected;
    };
    // "sales" has no place in the bar list, yet "more" is not selected for it, so the sale is an
    // exception to the rule. "customers" is in neither place and falls to "more".
    const Row rows[] = {{"sales", "sales", true},        {"more", "sales", false},
                        {"cash", "cash", true},          {"more", "cash", false},
                        {"more", "more", true},          {"more", "customers", true},
                        {"products", "customers", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.tab) + " on " + row.current);
        EXPECT_EQ(phoneTabSelected(QString::fromUtf8(row.tab), QString::fromUtf8(row.current), bar),
                  row.selected);
    }
}
