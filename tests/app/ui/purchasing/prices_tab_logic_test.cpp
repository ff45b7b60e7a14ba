#include "ui/purchasing/prices_tab_logic.h"

#include <gtest/gtest.h>

TEST(PricesTabLogic, theChangeTagComparesWithThePurchaseBefore)
{
    struct Row
    {
        const char *name;
        qint64 last;
        std::optional<qint64> previous;
        const char *text;
        PriceChangeTone tone;
    };
    const Row rows[] = {{"up 15 %", 1150, 1000, "+15 %", PriceChangeTone::up},
                        {"down 15 % with a minus sign", 850, 1000, "\u221215 %", PriceChangeTone::down},
                        {"up less than half a percent", 1004, 1000, "+0 %", PriceChangeTone::up},
                        {"half a percent rounds away from zero", 1005, 1000, "+1 %", PriceChangeTone::up},
                        {"same cost", 1000, 1000, "Igual", PriceChangeTone::neutral},
                        {"one purchase only", 1000, std::nullopt, "Igual", PriceChangeTone::neutral},
                        {"previous cost of nothing", 1000, 0, "Igual", PriceChangeTone::neutral}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const PriceChange change = priceChange(row.last, row.previous);
        EXPECT_EQ(change.text, QString::fromUtf8(row.text));
        EXPECT_EQ(change.tone, row.tone);
    }
}

TEST(PricesTabLogic, theMarginIsOverTheSellingPriceWithOneDecimal)
{
    EXPECT_EQ(marginText(2000, 1500), QStringLiteral("25.0 %"));
    EXPECT_EQ(marginText(2000, 2500), QStringLiteral("-25.0 %"));
    EXPECT_EQ(marginText(3000, 1999), QStringLiteral("33.4 %"));
    EXPECT_EQ(marginText(0, 1500), QStringLiteral("—"));
}
