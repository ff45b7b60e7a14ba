/*
 * Checks tax rates, the split of a tax-inclusive amount into base and tax, and the grouping of
 * such splits per rate. Rates are integers in hundredths of a percent, so 1600 means 16%, and
 * amounts are integer cents. Extracted amounts feed the breakdown, which adds them up, orders them
 * and converts to and from JSON.
 */
#include "domain/base/errors.h"
#include "domain/sale/tax_breakdown.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(TaxRate, builtInAndMadeOnDemand)
{
    EXPECT_EQ(TaxRate::of(1600), *TaxRate::byCode(QStringLiteral("iva16")));
    EXPECT_EQ(TaxRate::of(800).label, QStringLiteral("IVA 8%"));
    EXPECT_EQ(TaxRate::of(0).code, QStringLiteral("iva0"));
    EXPECT_EQ(TaxRate::of(0, true).code, QStringLiteral("exempt"));
    // The exempt flag overrides the number: a rate of 1600 marked exempt is still the exempt rate,
    // which is distinct from a plain zero rate.
    EXPECT_EQ(TaxRate::of(1600, true).code, QStringLiteral("exempt"));
    const TaxRate custom = TaxRate::of(1050);
    EXPECT_EQ(custom.code, QStringLiteral("rate1050"));
    // Trailing zeros are dropped from the percentage: 1050 gives 10.5, 1025 gives 10.25 and 1000
    // gives 10.
    EXPECT_EQ(custom.label, QStringLiteral("Impuesto 10.5%"));
    EXPECT_EQ(TaxRate::of(1025).label, QStringLiteral("Impuesto 10.25%"));
    EXPECT_EQ(TaxRate::of(1000).label, QStringLiteral("Impuesto 10%"));
    EXPECT_EQ(custom.toString(), QStringLiteral("TaxRate(rate1050)"));
    // Codes are matched with their case, so the upper-case form finds nothing.
    EXPECT_FALSE(TaxRate::byCode(QStringLiteral("IVA16")).has_value());
    EXPECT_FALSE(TaxRate::byCode(std::nullopt).has_value());
    // The set drops the repeated rate only if hashing agrees with equality.
    EXPECT_EQ((QSet<TaxRate>{TaxRate::of(1600), TaxRate::of(1600), TaxRate::of(0)}).size(), 2);
}

TEST(TaxedAmount, extractsTheTaxContainedInAnAmount)
{
    struct Row
    {
        const char *name;
        qint64 amount;
        TaxRate rate;
        qint64 base, tax;
    };
    // The base is the amount divided by 1 plus the rate, rounded, and the tax is the remainder, so
    // both add up to the amount again. For 7000 at 16%, 6034.48 rounds to 6034 and leaves 966.
    const Row rows[] = {{"whole", 11600, TaxRate::of(1600), 10000, 1600},
                        {"rounded base", 100, TaxRate::of(1600), 86, 14},
                        {"one cent holds no tax", 1, TaxRate::of(1600), 1, 0},
                        {"zero rate", 500, TaxRate::of(0), 500, 0},
                        {"exempt", 500, TaxRate::of(0, true), 500, 0},
                        {"refund is symmetric", -11600, TaxRate::of(1600), -10000, -1600},
                        {"sale line of the example", 7000, TaxRate::of(1600), 6034, 966}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const TaxedAmount taxed = TaxedAmount::extract(row.amount, row.rate);
        EXPECT_EQ(taxed.base, row.base);
        EXPECT_EQ(taxed.tax, row.tax);
        EXPECT_EQ(taxed.rate, row.rate);
    }
}

TEST(TaxBreakdown, groupsPerRateTaxedFirstExemptLast)
{
    // The input is deliberately out of order. The two amounts at 16% merge into 10000 + 86 = 10086
    // of base and 1600 + 14 = 1614 of tax.
    const TaxBreakdown breakdown = TaxBreakdown::of(
        {TaxedAmount::extract(500, TaxRate::of(0)), TaxedAmount::extract(11600, TaxRate::of(1600)),
         TaxedAmount::extract(300, TaxRate::of(0, true)), TaxedAmount::extract(100, TaxRate::of(1600)),
         TaxedAmount::extract(1080, TaxRate::of(800))});
    EXPECT_EQ(dumpJson(breakdown.toJson()),
              R"([{"rate":1600,"base":10086,"tax":1614},{"rate":800,"base":1000,"tax":80},)"
              R"({"rate":0,"base":500,"tax":0},{"rate":0,"exempt":true,"base":300,"tax":0}])");
    EXPECT_EQ(breakdown.taxTotal(), 1694);
}

TEST(TaxBreakdown, readsBackFromJsonRebuildingCodes)
{
    // Missing numbers read as 0 and 5.9 is cut to 5. An exempt value that is not a boolean does
    // not count, so the last entry becomes the ordinary zero rate.
    const TaxBreakdown breakdown = TaxBreakdown::fromJson(parseJson(
        R"([{"rate":1600,"base":10000,"tax":1600},{"rate":0,"exempt":true,"base":5.9},{"exempt":"yes"}])"));
    ASSERT_EQ(breakdown.groups().size(), 3u);
    EXPECT_EQ(breakdown.groups()[0].rate.code, QStringLiteral("iva16"));
    EXPECT_EQ(breakdown.groups()[1].rate.code, QStringLiteral("exempt"));
    EXPECT_EQ(breakdown.groups()[1].base, 5);
    EXPECT_EQ(breakdown.groups()[1].tax, 0);
    EXPECT_EQ(breakdown.groups()[2].rate.code, QStringLiteral("iva0"));
    EXPECT_EQ(breakdown.taxTotal(), 1600);

    EXPECT_TRUE(TaxBreakdown::fromJson(Json()).groups().empty());
    EXPECT_EQ(TaxBreakdown::fromJson(Json()).taxTotal(), 0);
    // Null reads as an empty breakdown, but any other shape than an array, or a rate given as
    // text, raises a TypeError.
    EXPECT_THROW(TaxBreakdown::fromJson(parseJson(R"({"rate":1600})")), TypeError);
    EXPECT_THROW(TaxBreakdown::fromJson(parseJson(R"([{"rate":"16%"}])")), TypeError);
}
