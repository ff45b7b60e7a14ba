/*
 * Checks how stock is split into portions with days left, and how those portions become units and
 * money expected to expire unsold. Products are built by hand and passed through expiryPortions,
 * whose result feeds expiryRiskAtRate together with a daily rate; where a rule concerns the risk
 * alone, the portions are written directly. A calibration factor can then rescale a finished risk,
 * and the last test covers how such factors are learned from samples. Dates are offsets from one
 * fixed instant, so results do not depend on the clock.
 */
#include "intelligence/si_expiry.h"

#include "intelligence/si_knowledge.h"
#include "register_core/intelligence/si_product_fixture.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SiInstant expiryNow = utcAt(2024, 5, 10, 15, 0);

// Flattens portions into pairs that compare with ==. Order is kept, so comparing the result also
// checks the sorting.
std::vector<std::pair<double, double>> pairsOf(const SiPortions &portions)
{
    std::vector<std::pair<double, double>> pairs;
    for (const SiPortion &portion : portions.portions) {
        pairs.emplace_back(portion.units, portion.daysLeft);
    }
    return pairs;
}

} // namespace

TEST(ExpiryPortions, placesLotsThenNewestReceiptsThenTheRestAtHalfAShelfLife)
{
    struct Row
    {
        const char *name;
        SiProduct product;
        std::vector<std::pair<double, double>> expected;
        const char *source;
    };
    // Ten in stock: the lot dates 4, and the receipt dates just the 6 that remain, although it
    // brought in 10.
    SiProduct fruit = productOf("manzana", "Frutas", 1000, 600, 10.0);
    fruit.lots = {{4.0, expiryNow + 48h}};
    fruit.receipts = {{expiryNow - 24h, 10.0}};
    // Receipts are used from the newest back. Of 5 units, 4 belong to yesterday's receipt with 2
    // days left and 1 to the receipt before it, with 1 day left.
    SiProduct bread = productOf("bolillo", "Pan", 300, 100, 5.0);
    bread.receipts = {{expiryNow - 48h, 3.0}, {expiryNow - 24h, 4.0}};
    // The expired lot still uses up 5 of the 7 units although it yields no portion. Otherwise
    // those 5 would count as undated and come back with half a shelf life.
    SiProduct cutOff = productOf("leche", "Lacteos", 2500, 2000, 7.0);
    cutOff.lots = {{2.0, expiryNow + 59min}, {5.0, expiryNow - 36h}};
    SiProduct soap = productOf("jabon", "Limpieza", 2000, 1500, 5.0);
    soap.lots = {{3.0, expiryNow + 72h}};
    SiProduct emptyLot = productOf("pera", "Frutas", 1000, 600, 2.0);
    // Unusable quantities must not be subtracted from the stock: an infinite lot would swallow it
    // and a NaN would spread into the remainder. The last lot dates 1 unit, and the other falls
    // back to half a shelf life.
    emptyLot.lots = {{0.0, expiryNow - 240h},
                     {std::numeric_limits<double>::quiet_NaN(), expiryNow},
                     {std::numeric_limits<double>::infinity(), expiryNow},
                     {1.0, expiryNow + 24h}};
    emptyLot.receipts = {{expiryNow, std::numeric_limits<double>::quiet_NaN()}};
    const Row rows[] = {
        {"lot, then the receipt's rest aged one day", fruit, {{4.0, 2.0}, {6.0, 4.0}}, "high"},
        {"no lots nor receipts", productOf("tomate", "Verduras", 1000, 600, 10.0), {{10.0, 2.5}}, "low"},
        {"newest receipt first, sorted soonest first", bread, {{1.0, 1.0}, {4.0, 2.0}}, "high"},
        {"whole hours only; an expired lot's units sell no more", cutOff, {{2.0, 0.0}}, "high"},
        {"no shelf life: only the lots carry risk", soap, {{3.0, 3.0}}, "low"},
        {"an emptied or broken lot places nothing", emptyLot, {{1.0, 1.0}, {1.0, 2.5}}, "low"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiPortions> portions = expiryPortions(row.product, siKnowledge(), expiryNow);
        ASSERT_TRUE(portions.has_value());
        EXPECT_EQ(pairsOf(*portions), row.expected);
        EXPECT_EQ(portions->source, row.source);
    }
}

TEST(ExpiryPortions, findsNothingWithoutStockOrWithoutAnyWayToDateIt)
{
    // The stock count rules over the lots: a negative count gives nothing even with a lot still in
    // date.
    SiProduct negative = productOf("pan dulce", "Pan", 800, 300, -2.0);
    negative.lots = {{3.0, expiryNow + 24h}};
    SiProduct expired = productOf("bolillo", "Pan", 300, 100, 3.0);
    expired.lots = {{3.0, expiryNow - 36h}};
    // The last two have stock but no lots, receipts or shelf life, so an empty result can mean
    // "cannot be dated" as well as "nothing to expire".
    for (const SiProduct &product : {productOf("concha", "Pan", 800, 300, 0.0), negative, expired,
                                     productOf("cloro", "Limpieza", 2000, 1500, 5.0),
                                     productOf("tornillo", "Ferreteria", 200, 100, 5.0)}) {
        SCOPED_TRACE(product.id);
        EXPECT_FALSE(expiryPortions(product, siKnowledge(), expiryNow).has_value());
    }
}

TEST(ExpiryRisk, withoutAForecastSellsTheStockExpiringFirstAtTheDailyRate)
{
    // The lot of 4 expiring in 2 days sells 2 by then: 2 are at risk. The receipt's 6, good for 4
    // days, expire later and are not put under the lot's date.
    SiProduct fruit = productOf("manzana", "Frutas", 1000, 600, 10.0);
    fruit.lots = {{4.0, expiryNow + 48h}};
    fruit.receipts = {{expiryNow - 24h, 10.0}};
    const std::optional<SiExpiryRisk> risk =
        expiryRiskAtRate(fruit, *expiryPortions(fruit, siKnowledge(), expiryNow), 1.0);
    ASSERT_TRUE(risk.has_value());
    EXPECT_EQ(risk->productId, "manzana");
    EXPECT_EQ(risk->units, 2.0);
    // Priced at the product's cost, 2 × 600, not at the 1000.
    EXPECT_EQ(risk->value, 1200);
    EXPECT_EQ(risk->daysLeft, 2.0);
    EXPECT_EQ(risk->expires, expiryNow + 48h);
    // The whole portion with the first date, before sales are taken off it.
    EXPECT_EQ(risk->expiring, 4.0);
    EXPECT_EQ(risk->source, "high");
    EXPECT_FALSE(risk->probability.has_value());
}

// Two dated lots, 24 yogurts expiring in 4 days and 30 in 12, sold 2 a day: the first lot leaves 16
// by its date. The second lot's own leftover belongs to its own date, never to the first's, so the
// units at risk never exceed the 24 that expire first.
TEST(ExpiryRisk, theUnitsAtRiskAreTheFirstLotsAndNeverMoreThanIt)
{
    SiProduct yogurt = productOf("yogur", "Lacteos", 2500, 1500, 54.0);
    // The later lot is listed first, so taking lots in the order given would report 12 days
    // instead of 4. Together they equal the stock of 54, which leaves nothing to date by estimate.
    yogurt.lots = {{30.0, expiryNow + 12 * 24h}, {24.0, expiryNow + 4 * 24h}};
    const SiPortions portions = *expiryPortions(yogurt, siKnowledge(), expiryNow);
    struct Row
    {
        double rate;
        std::optional<double> units;
    };
    // At 6 a day the 24 units are gone after exactly 4 days, and a leftover of zero is reported as
    // no risk rather than as a risk of 0 units.
    for (const Row row : {Row{2.0, 16.0}, Row{0.5, 22.0}, Row{0.0, 24.0}, Row{6.0, std::nullopt}}) {
        SCOPED_TRACE(row.rate);
        const std::optional<SiExpiryRisk> risk = expiryRiskAtRate(yogurt, portions, row.rate);
        ASSERT_EQ(risk.has_value(), row.units.has_value());
        if (risk) {
            EXPECT_EQ(risk->units, *row.units);
            EXPECT_EQ(risk->daysLeft, 4.0);
            EXPECT_EQ(risk->expires, expiryNow + 4 * 24h);
        }
    }
    yogurt.stockKept = false;
    EXPECT_FALSE(expiryPortions(yogurt, siKnowledge(), expiryNow).has_value())
        << "a kit's stock expires nothing";
}

TEST(ExpiryRisk, needsHalfAUnitAndPricesTheUnroundedUnits)
{
    struct Row
    {
        double atRisk;
        std::int64_t cost;
        std::optional<double> units;
        std::int64_t value;
    };
    // In the third row 2.346 × 1000 = 2346, where the reported 2.35 would give 2350. In the last,
    // 2.344 × 1001 = 2346.344 becomes 2346, where 2.34 would give 2342.
    const Row rows[] = {{0.49, 1000, std::nullopt, 0},
                        {0.5, 1000, 0.5, 500},
                        {2.346, 1000, 2.35, 2346},
                        {2.344, 1001, 2.34, 2346}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.atRisk);
        // Everything expires today, so every unit is at risk whatever the rate.
        const SiProduct product = productOf("yogurt", "Lacteos", 2000, row.cost, row.atRisk);
        const SiPortions portions{{{row.atRisk, 0.0}}, "high"};
        const std::optional<SiExpiryRisk> risk = expiryRiskAtRate(product, portions, 3.0);
        ASSERT_EQ(risk.has_value(), row.units.has_value());
        if (risk) {
            EXPECT_EQ(risk->units, *row.units);
            EXPECT_EQ(risk->value, row.value);
        }
    }
}

TEST(ExpiryRisk, aBrokenCostOrRateGivesNoRisk)
{
    const SiPortions portions{{{5.0, 1.0}}, "high"};
    // Five units at the largest 64-bit cost overflow the value, so no risk is returned rather than
    // a wrapped amount. The rate of 0 keeps all 5 units at risk, which leaves the cost as the
    // cause.
    SiProduct huge = productOf("caviar", "Abarrotes", 1, std::numeric_limits<std::int64_t>::max(), 5.0);
    EXPECT_FALSE(expiryRiskAtRate(huge, portions, 0.0).has_value());
    const SiProduct product = productOf("queso", "Quesos", 9000, 6000, 5.0);
    EXPECT_FALSE(expiryRiskAtRate(product, portions, std::numeric_limits<double>::quiet_NaN()).has_value());
    const SiPortions brokenDays{{{5.0, std::numeric_limits<double>::quiet_NaN()}}, "high"};
    EXPECT_FALSE(expiryRiskAtRate(product, brokenDays, 1.0).has_value());
}

TEST(ExpiryRisk, theCalibrationFactorScalesTheUnitsUpToTheStockThatExpiresFirst)
{
    const SiProduct product = productOf("bolillo", "Pan", 300, 100, 12.0);
    SiExpiryRisk raw{"bolillo", 6.004, 600, 1.5, "low", 0.25};
    // The cap is what expires first, not the stock of 12: doubling 6.004 gives 12.008, and the
    // result must stop at 10.
    raw.expiring = 10.0;
    raw.calendarDays = 2;
    struct Row
    {
        double factor;
        std::optional<double> units;
        std::int64_t value;
    };
    // Exactly 1 hands the raw risk back untouched, unrounded units included.
    const Row rows[] = {{1.0, 6.004, 600}, {0.5, 3.0, 300}, {2.0, 10.0, 1000}, {0.08, std::nullopt, 0}};
    // Other factors round and price again at the cost of 100: 0.5 gives 3.002, so 3.0 units worth
    // 300. The factor 0.08 gives about 0.48, under the half unit a risk needs, so the risk
    // disappears.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.factor);
        const std::optional<SiExpiryRisk> risk = calibratedExpiryRisk(raw, product, row.factor);
        ASSERT_EQ(risk.has_value(), row.units.has_value());
        if (risk) {
            EXPECT_EQ(risk->units, *row.units);
            EXPECT_EQ(risk->value, row.value);
            EXPECT_EQ(risk->daysLeft, 1.5);
            EXPECT_EQ(risk->source, "low");
            EXPECT_EQ(risk->probability, 0.25);
            EXPECT_EQ(risk->calendarDays, 2);
        }
    }
}

TEST(ExpiryCalibrator, learnsFromEightSamplesAndKeepsTheFactorBetweenAQuarterAndTwo)
{
    // One sample short of eight, so the shop keeps a neutral 1 and no category gets an entry.
    const std::vector<ExpirySample> sevenBread(7, ExpirySample{"pan", 10.0, 5.0});
    const ExpiryCalibrator neutral = ExpiryCalibrator::fromSamples(sevenBread);
    EXPECT_EQ(neutral.overall(), 1.0);
    EXPECT_TRUE(neutral.byCategory().empty());

    // (8 × 5 + 20) ÷ (8 × 10 + 20) = 0.6 for the bread and for the shop.
    const ExpiryCalibrator bread =
        ExpiryCalibrator::fromSamples(std::vector<ExpirySample>(8, {"pan", 10.0, 5.0}));
    // The 20 added on both sides pulls the ratio towards 1; without it 40 ÷ 80 would give 0.5.
    EXPECT_DOUBLE_EQ(bread.overall(), 0.6);
    EXPECT_DOUBLE_EQ(bread.factorFor("pan"), 0.6);

    // (8 × 12.5 + 20) ÷ (0 + 20) = 6, capped at 2. The added 20 also keeps the divisor above zero
    // here.
    std::vector<ExpirySample> mixed(8, {"pan", 0.0, 12.5});
    mixed.push_back({"lacteos", 1000.0, 0.0});
    const ExpiryCalibrator capped = ExpiryCalibrator::fromSamples(mixed);
    EXPECT_EQ(capped.factorFor("pan"), 2.0);
    // One dairy sample is too few for a factor of its own, so dairy takes the shop's: (100 + 20) ÷
    // (1000 + 20) is below a quarter.
    EXPECT_FALSE(capped.byCategory().contains("lacteos"));
    EXPECT_EQ(capped.factorFor("lacteos"), 0.25);

    // (0 + 20) ÷ (8 × 125 + 20) is about 0.02, raised to a quarter.
    const ExpiryCalibrator floor =
        ExpiryCalibrator::fromSamples(std::vector<ExpirySample>(8, {"carnes", 125.0, 0.0}));
    EXPECT_EQ(floor.factorFor("carnes"), 0.25);
    // A NaN reaching the sums would make the factor NaN too; the expected answer is the neutral 1.
    const ExpiryCalibrator broken = ExpiryCalibrator::fromSamples(
        std::vector<ExpirySample>(8, {"carnes", std::numeric_limits<double>::quiet_NaN(), 1.0}));
    EXPECT_EQ(broken.factorFor("carnes"), 1.0);
}
