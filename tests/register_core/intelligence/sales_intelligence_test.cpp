/*
 * Checks the engine that passes each sale on to the demand model, the payment habits and the
 * forecaster, and hands out inventory advisers built on what was learned. Learning a sale updates
 * demand and payments together, while unlearning takes back the demand alone. The forecaster has
 * to follow late sales, voids and stock-outs, and an adviser keeps the waste calibration it was
 * created with.
 */
#include "intelligence/sales_intelligence.h"

#include "intelligence/si_product.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SiInstant engineStart = utcAt(2024, 3, 1);

} // namespace

TEST(SalesIntelligence, learnsPaymentsInTheBillsOfItsCurrencyAndPesosForAnUnknownOne)
{
    struct Row
    {
        const char *currency;
        std::int64_t tendered;
        std::size_t position;
    };
    // 1.30 paid with 2: the third peso option (1.30, 1.50, 2) but the second dollar one (1.30, 2).
    const Row rows[] = {{"MXN", 200, 2}, {"XYZ", 200, 2}, {"USD", 200, 1}};
    const FixedOffsetZone zone{-6h};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.currency);
        SalesIntelligence engine(engineStart, zone);
        // The currency is set before the sale is learned, since it decides which bills the
        // payment's position is counted among.
        engine.setCurrency(row.currency);
        engine.learn(
            SiSale{engineStart + 1h, {{"p1", 1.0, 130}}, {{"cash", 130, std::nullopt, row.tendered}}, {}});
        // The one payment adds the weight of its own moment, so the weight at its position equals
        // the demand model's weight for that instant.
        EXPECT_DOUBLE_EQ(engine.payments().tenderWeights()[row.position],
                         engine.demand().weightAt(engineStart + 1h));
        EXPECT_EQ(engine.demand().products().size(), 1U);
    }
}

TEST(SalesIntelligence, unlearnsAVoidedSaleFromTheDemandButNotFromThePayments)
{
    const FixedOffsetZone zone{-6h};
    SalesIntelligence engine(engineStart, zone);
    const SiSale sale{engineStart + 1h, {{"p1", 2.0, 3750}}, {{"cash", 3750, std::nullopt, 5000}}, {}};
    engine.learn(sale);
    engine.unlearn(sale);
    EXPECT_EQ(engine.demand().product("p1")->units, 0.0);
    // The 5000 handed over for 3750 was counted at position 2 and stays there after the void.
    EXPECT_GT(engine.payments().tenderWeights()[2], 0.0);
    // Comparing addresses shows that an unknown currency gets the peso table itself, not an equal
    // copy.
    EXPECT_EQ(&engine.denominationsOf("EUR"), &engine.denominationsOf("MXN"));
}

TEST(SalesIntelligence, tellsTheForecasterOfEachSaleVoidAndStockOut)
{
    const FixedOffsetZone zone{-6h};
    SalesIntelligence engine(engineStart, zone);
    // Local days in a shop six hours west: noon local is 18:00 UTC.
    const auto localNoon = [](int daysAfterStart) {
        return engineStart + std::chrono::days{daysAfterStart} + 18h;
    };
    for (int day = 0; day < 14; ++day) {
        engine.learn(SiSale{localNoon(day), {{"pan", 1.0, 1000}, {"leche", 1.0, 2000}}, {}, {}});
    }
    // Sales were made on days 0 to 13, so this is day 14, the first one without any.
    const std::int64_t tomorrow = readLocal(localNoon(14), zone).day;
    // Asks the engine again on every call, so a level read after a change includes it. The result
    // is used unchecked: the product needs enough history to have a forecast.
    const auto levelOf = [&](const char *productId) {
        return engine.forecaster().forecast(productId, tomorrow)->level;
    };
    const double pan = levelOf("pan");
    const double leche = levelOf("leche");

    // A late sale of an earlier day, on two lines: only the bread's forecast is fitted again.
    const SiSale late{localNoon(10), {{"pan", 3.0, 3000}, {"pan", 2.0, 2000}}, {}, {}};
    engine.learn(late);
    EXPECT_GT(levelOf("pan"), pan);
    EXPECT_EQ(levelOf("leche"), leche);

    engine.unlearn(late);
    EXPECT_DOUBLE_EQ(levelOf("pan"), pan);

    // This is the last day with sales, tomorrow - 1. No sale is added, so the rise in the level
    // can come only from the mark.
    engine.markStockout("leche", localNoon(13));
    EXPECT_TRUE(engine.demand().stockoutDays().at("leche").contains(tomorrow - 1));
    EXPECT_GT(levelOf("leche"), leche);
}

TEST(SalesIntelligence, eachInventoryAdviserKeepsTheWasteCalibrationOfItsMoment)
{
    const FixedOffsetZone zone{-6h};
    SalesIntelligence engine(engineStart, zone);
    engine.learn(SiSale{engineStart + 1h, {{"bolillo", 4.0, 1200}}, {}, {}});
    // Ten rolls that expire within the hour are all at risk.
    SiProduct bread;
    bread.id = "bolillo";
    bread.department = "Pan";
    bread.price = 300;
    bread.cost = 100;
    bread.stock = 10.0;
    // The lot expires 30 minutes after now, too soon for the stock to sell at the learned pace.
    bread.lots = {{10.0, engineStart + 26h + 30min}};
    const SiInstant now = engineStart + 26h;

    const InventoryIntelligence before = engine.inventory();
    // The samples are filed under pan and the product's department reads Pan, yet they apply: the
    // risk falls from 10 units to 6.
    engine.setExpiry(ExpiryCalibrator::fromSamples(std::vector<ExpirySample>(8, {"pan", 10.0, 5.0})));
    const InventoryIntelligence after = engine.inventory();

    // Asked only after the new calibration was set, the earlier adviser still answers 10, so it
    // does not look up the engine's current one.
    EXPECT_EQ(before.expiryRisk(bread, now)->units, 10.0);
    EXPECT_EQ(after.expiryRisk(bread, now)->units, 6.0);
    EXPECT_EQ(engine.uncalibratedInventory().expiryRisk(bread, now)->units, 10.0);
}
