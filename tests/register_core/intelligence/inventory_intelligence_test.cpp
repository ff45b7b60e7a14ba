#include "intelligence/inventory_intelligence.h"

#include "intelligence/promo_bandit.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_reorder.h"
#include "register_core/intelligence/si_forecast_shop.h"
#include "register_core/intelligence/si_product_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t shopToday = ForecastShop::today;
const SiInstant shopNow = ForecastShop::noonOf(shopToday);

// A shop that sold two single units a day of bread and of groceries for the 56 days before today.
// Their fit is the steady seller's: level 1.990004, no dispersion, level variance 0.0139514, one
// unit per ticket, neutral weekdays and paydays; on this history the calibrated level of a 0.9
// target is 0.5 and of a 0.99 target 0.9999. Hand figures below come from that fit with the
// negative binomial of mean M and variance M + 0.0139514·M² written out with lgamma (python3).
class InventoryAdviceTest : public ::testing::Test
{
protected:
    InventoryAdviceTest()
    {
        for (std::int64_t day = shopToday - 56; day < shopToday; ++day) {
            for (const char *id : {"bolillo", "arroz", "detergente"}) {
                shop.sell(day, id, 1.0, 1000, 2);
            }
        }
    }

    InventoryIntelligence adviser(InventoryIntelligence::ExpiryFactor factor = {})
    {
        return InventoryIntelligence(std::move(factor), shop.model, siKnowledge(), forecaster, bandit,
                                     shop.zone);
    }

    ForecastShop shop;
    SiForecaster forecaster{shop.model};
    PromoBandit bandit;
};

} // namespace

TEST_F(InventoryAdviceTest, ordersTheGroceryUpToItsNineDayQuantileAndTellsHowLongItCanWait)
{
    struct Row
    {
        double stock;
        double minStock;
        std::optional<double> quantity;
        int wait;
        double stockout;
    };
    // Nine days: M = 17.910, variance 22.385, quantile at 0.9999 = 39. The wait is the last i whose
    // i + 2 days' quantile stays within the stock; the stock-out is P(two days' demand ≥ stock).
    const Row rows[] = {{10.0, 0.0, 29.0, 0, 0.00973},
                        {30.0, 0.0, 9.0, 4, 0.0},
                        {38.0, 0.0, 1.0, 6, 0.0},
                        {39.0, 0.0, std::nullopt, 0, 0.0},
                        // 62 days of demand at the level (about 200) stay within 500.
                        {500.0, 1000.0, 518.0, 60, 0.0},
                        {0.0, 0.0, 39.0, 0, 1.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stock);
        SiProduct rice = productOf("arroz", "Abarrotes", 3000, 2000, row.stock);
        rice.minStock = row.minStock;
        const std::optional<SiReorder> reorder = adviser().reorder(rice, shopNow);
        ASSERT_EQ(reorder.has_value(), row.quantity.has_value());
        if (!reorder) {
            continue;
        }
        EXPECT_EQ(reorder->quantity, *row.quantity);
        EXPECT_EQ(reorder->daysUntilOrder, row.wait);
        EXPECT_EQ(reorder->stockoutProbability, row.stockout);
        EXPECT_EQ(reorder->certainty, 0.9999);
        // The run-out scan stops at 60 days.
        EXPECT_NEAR(*reorder->daysLeft, std::min(60.0, row.stock / 1.990004096), 1e-6);
    }
}

TEST_F(InventoryAdviceTest, ordersBreadUpToItsNineDayMeanWhateverTheMinimum)
{
    // 9 × 1.990004 = 17.910 units; from 5 in stock that is 12.91, so 13, at the bread's level 0.5.
    for (const double minStock : {0.0, 30.0}) {
        SCOPED_TRACE(minStock);
        SiProduct bread = productOf("bolillo", "Pan", 1000, 400, 5.0);
        bread.minStock = minStock;
        const std::optional<SiReorder> reorder = adviser().reorder(bread, shopNow);
        ASSERT_TRUE(reorder.has_value());
        EXPECT_EQ(reorder->quantity, 13.0);
        EXPECT_EQ(reorder->certainty, 0.5);
    }
}

TEST_F(InventoryAdviceTest, withoutAForecastOrdersFromTheRateAndTheWeekdayOfItsOnlySale)
{
    // A new shop's one sale of 10 today: the rate is 10 a day, all of it on Mondays (weekday factor
    // 7, else 0), no spread. Nine days from Monday hold two Mondays: 140 units; 20 in stock last
    // 20 ÷ 70 of today. Need 140 − 20 = 120, or for 3-day bread 3 × 10 − 20 = 10; the reorder point
    // 2 × 10 equals the stock, so order today.
    ForecastShop newShop;
    newShop.model.learn(SiSale{shopNow, {{"nuevo", 10.0, 10000}, {"concha", 10.0, 10000}}, {}, std::nullopt});
    SiForecaster newForecaster(newShop.model);
    struct Row
    {
        SiProduct product;
        std::optional<double> quantity;
    };
    SiProduct inactive = productOf("nuevo", "Abarrotes", 1000, 500, 20.0);
    inactive.active = false;
    const Row rows[] = {{productOf("nuevo", "Abarrotes", 1000, 500, 20.0), 120.0},
                        {productOf("concha", "Pan", 1000, 500, 20.0), 10.0},
                        {inactive, std::nullopt},
                        {productOf("nunca", "Abarrotes", 1000, 500, 20.0), std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.product.id + " " + std::to_string(row.product.stock));
        const std::optional<SiReorder> reorder =
            InventoryIntelligence({}, newShop.model, siKnowledge(), newForecaster, bandit, newShop.zone)
                .reorder(row.product, shopNow);
        ASSERT_EQ(reorder.has_value(), row.quantity.has_value());
        if (reorder) {
            EXPECT_EQ(reorder->quantity, *row.quantity);
            EXPECT_EQ(reorder->daysUntilOrder, 0);
            EXPECT_NEAR(*reorder->daysLeft, 20.0 / 70.0, 1e-12);
            EXPECT_FALSE(reorder->stockoutProbability.has_value());
            EXPECT_FALSE(reorder->certainty.has_value());
        }
    }
}

TEST_F(InventoryAdviceTest, stockAtOrBelowZeroIsSureToRunOutAndItsShortfallIsOrderedToo)
{
    // The grocery's nine-day quantile is 39 (see above); two days' demand (M = 3.980) reaches 2
    // units with probability 0.900834. Without a forecast the new shop's Monday product needs 140
    // over nine days, its 3-day bread 30.
    ForecastShop newShop;
    newShop.model.learn(SiSale{shopNow, {{"nuevo", 10.0, 10000}, {"concha", 10.0, 10000}}, {}, std::nullopt});
    SiForecaster newForecaster(newShop.model);
    struct Row
    {
        const char *name;
        SiProduct product;
        bool withForecast;
        double quantity;
        std::optional<double> stockout;
        double daysLeft;
    };
    const Row rows[] = {
        {"forecast, −3", productOf("arroz", "Abarrotes", 3000, 2000, -3.0), true, 42.0, 1.0, 0.0},
        {"forecast, 0", productOf("arroz", "Abarrotes", 3000, 2000, 0.0), true, 39.0, 1.0, 0.0},
        {"forecast, 2", productOf("arroz", "Abarrotes", 3000, 2000, 2.0), true, 37.0, 0.900834,
         2.0 / 1.990004096},
        {"no forecast, −3", productOf("nuevo", "Abarrotes", 1000, 500, -3.0), false, 143.0, std::nullopt,
         0.0},
        {"no forecast, 0", productOf("nuevo", "Abarrotes", 1000, 500, 0.0), false, 140.0, std::nullopt, 0.0},
        {"no forecast, 2", productOf("nuevo", "Abarrotes", 1000, 500, 2.0), false, 138.0, std::nullopt,
         2.0 / 70.0},
        {"no forecast, bread −3", productOf("concha", "Pan", 1000, 500, -3.0), false, 33.0, std::nullopt,
         0.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiReorder> reorder =
            row.withForecast
                ? adviser().reorder(row.product, shopNow)
                : InventoryIntelligence({}, newShop.model, siKnowledge(), newForecaster, bandit, newShop.zone)
                      .reorder(row.product, shopNow);
        ASSERT_TRUE(reorder.has_value());
        EXPECT_EQ(reorder->quantity, row.quantity);
        EXPECT_EQ(reorder->daysUntilOrder, 0);
        EXPECT_EQ(reorder->stockoutProbability, row.stockout);
        EXPECT_NEAR(*reorder->daysLeft, row.daysLeft, 1e-6);
    }
}

TEST_F(InventoryAdviceTest, anInactiveProductGetsNoOrderFromItsForecastEither)
{
    SiProduct rice = productOf("arroz", "Abarrotes", 3000, 2000, 0.0);
    rice.active = false;
    EXPECT_FALSE(adviser().reorder(rice, shopNow).has_value());
}

TEST_F(InventoryAdviceTest, expiryRiskFromTheForecastIsTheExpectedLeftoverOfTheLots)
{
    // 18 rolls expiring in two days: demand over two days has M = 3.980, variance 4.201; the
    // expected leftover of 18 is 14.019992 and P(demand < 18) = 0.99999926.
    SiProduct bread = productOf("bolillo", "Pan", 1000, 400, 18.0);
    bread.lots = {{18.0, shopNow + 48h}};
    const std::optional<SiExpiryRisk> risk = adviser().expiryRisk(bread, shopNow);
    ASSERT_TRUE(risk.has_value());
    EXPECT_EQ(risk->units, 14.02);
    EXPECT_EQ(risk->value, 5608);
    EXPECT_EQ(risk->daysLeft, 2.0);
    EXPECT_EQ(risk->probability, 0.999999);

    // Expired stock sells no more: it is no risk left to warn of, and an expired lot ahead of the
    // rolls leaves the warning to them, never a count of days below zero.
    SiProduct stale = productOf("bolillo", "Pan", 1000, 400, 3.0);
    stale.lots = {{3.0, shopNow - 36h}};
    EXPECT_FALSE(adviser().expiryRisk(stale, shopNow).has_value());
    SiProduct behind = bread;
    behind.stock = 21.0;
    behind.lots = {{3.0, shopNow - 36h}, {18.0, shopNow + 48h}};
    const std::optional<SiExpiryRisk> behindRisk = adviser().expiryRisk(behind, shopNow);
    ASSERT_TRUE(behindRisk.has_value());
    EXPECT_EQ(behindRisk->units, 14.02);
    EXPECT_EQ(behindRisk->daysLeft, 2.0);
    EXPECT_EQ(behindRisk->expires, shopNow + 48h);

    // The calibrated view halves the bread's warning: 14.019992 × 0.5 = 7.009996 at 400.
    const auto halfForBread = [](std::string_view key) { return key == "pan" ? 0.5 : 1.0; };
    const std::optional<SiExpiryRisk> calibrated = adviser(halfForBread).expiryRisk(bread, shopNow);
    ASSERT_TRUE(calibrated.has_value());
    EXPECT_EQ(calibrated->units, 7.01);
    EXPECT_EQ(calibrated->value, 2804);
    EXPECT_EQ(calibrated->probability, 0.999999);
}

TEST_F(InventoryAdviceTest, marksDownExpiringBreadAtThePriceThatSellsTheMost)
{
    // The 18 rolls of two days, urgent: floor 200, up to 60 % off, elasticity 2.2. Expected revenue
    // of the simulated prices: 1000 → 3980.0, 900 → 4516.4, 850 → 4837.0, 800 → 5201.9,
    // 750 → 5620.1, 700 → 6102.0, 600 → 7259.6, 500 → 8122.1, 400 → 7181.4. At 500 the leftover
    // falls from 14.019992 to 1.755866: (14.019992 − 1.755866) × 400 = 4905.65.
    SiProduct bread = productOf("bolillo", "Pan", 1000, 400, 18.0);
    bread.lots = {{18.0, shopNow + 48h}};
    const std::vector<SiPromotion> promotions = adviser().promotions({bread}, shopNow);
    ASSERT_EQ(promotions.size(), 1U);
    EXPECT_EQ(promotions[0].kind, SiPromotionKind::markdown);
    EXPECT_EQ(promotions[0].discountPct, 50);
    EXPECT_EQ(promotions[0].promoPrice, 500);
    EXPECT_EQ(promotions[0].days, 2);
    EXPECT_EQ(promotions[0].impact, 4906);
    EXPECT_EQ(promotions[0].reason, "14 pzas por caducar en 2 días al ritmo de venta");
}

TEST_F(InventoryAdviceTest, breadNotSureEnoughToBeLeftOverGetsNoProposalAtAll)
{
    // 14 rolls: P(demand < 14) = 0.999869, below the calibrated level 0.9999.
    SiProduct bread = productOf("bolillo", "Pan", 1000, 400, 14.0);
    bread.lots = {{14.0, shopNow + 48h}};
    EXPECT_TRUE(adviser().promotions({bread}, shopNow).empty());
}

TEST_F(InventoryAdviceTest, marksDownSlowDeadAndLongLivedGroceriesLargestImpactFirst)
{
    // Cleaning goods keep for ever, so their stock is judged by how it moves. The detergent sells
    // 1.935064 a day by the demand model (2 a day weighted over 56 days, 25.95 observed days): 500
    // cover 258.4 days, so 20 % off 3000 = 2400, above the floor 2200; excess 500 − 60 × 1.935064 =
    // 383.90 units at 2000. The soap never sold: 20 % off 2500 = 2000, all 10 units at 1500 are
    // excess.
    // Beans keep 365 days: their 10 unsold units count half of that, 182.5 days, and without sales
    // the lift wanted is 1.5, over elasticity 1.0 capped at 40 %: 1500, below the floor 1620, so
    // 1650, 34 % off, worth the 10 × 1500 at risk.
    SiProduct inactive = productOf("sal", "Abarrotes", 1500, 1000, 30.0);
    inactive.active = false;
    const std::vector<SiProduct> products{productOf("jabon", "Limpieza", 2500, 1500, 10.0),
                                          productOf("detergente", "Limpieza", 3000, 2000, 500.0),
                                          productOf("frijol", "Abarrotes", 2500, 1500, 10.0),
                                          productOf("arroz", "Limpieza", 3000, 2000, 20.0),
                                          inactive,
                                          productOf("azucar", "Abarrotes", 0, 1000, 30.0),
                                          productOf("harina", "Abarrotes", 2000, 1000, 0.0)};
    const std::vector<SiPromotion> promotions = adviser().promotions(products, shopNow);
    ASSERT_EQ(promotions.size(), 3U);
    EXPECT_EQ(promotions[0].productId, "detergente");
    EXPECT_EQ(promotions[0].discountPct, 20);
    EXPECT_EQ(promotions[0].promoPrice, 2400);
    EXPECT_EQ(promotions[0].days, 14);
    EXPECT_EQ(promotions[0].impact, 767792);
    EXPECT_EQ(promotions[0].reason, "Alcanza para 258 días: mucho dinero parado");
    EXPECT_EQ(promotions[1].productId, "jabon");
    EXPECT_EQ(promotions[1].promoPrice, 2000);
    EXPECT_EQ(promotions[1].impact, 15000);
    EXPECT_EQ(promotions[1].reason, "Sin venta en 30+ días");
    EXPECT_EQ(promotions[2].productId, "frijol");
    EXPECT_EQ(promotions[2].discountPct, 34);
    EXPECT_EQ(promotions[2].promoPrice, 1650);
    EXPECT_EQ(promotions[2].days, 182);
    EXPECT_EQ(promotions[2].impact, 15000);
    EXPECT_EQ(promotions[2].reason, "10 pzas por caducar en 182 días al ritmo de venta");
}

TEST_F(InventoryAdviceTest, degenerateFiguresGiveNoProposal)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char *name;
        SiProduct product;
    };
    SiProduct staleBread = productOf("bolillo", "Pan", 0, 400, 18.0);
    staleBread.lots = {{18.0, shopNow + 48h}};
    SiProduct brokenMinimum = productOf("arroz", "Abarrotes", 3000, 2000, 10.0);
    brokenMinimum.minStock = nan;
    const Row rows[] = {{"negative stock", productOf("arroz", "Abarrotes", 3000, 2000, -4.0)},
                        {"stock not a number", productOf("arroz", "Abarrotes", 3000, 2000, nan)},
                        {"endless stock", productOf("arroz", "Abarrotes", 3000, 2000, infinity)},
                        {"minimum not a number", brokenMinimum},
                        {"price 0", staleBread}};
    InventoryIntelligence advice = adviser();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Stock below zero is ordered (see above), but nothing of it can be marked down.
        if (row.product.stock >= 0.0 || !std::isfinite(row.product.stock)) {
            EXPECT_FALSE(advice.reorder(row.product, shopNow).has_value());
        }
        EXPECT_TRUE(advice.promotions({row.product}, shopNow).empty());
    }
    EXPECT_FALSE(advice.expiryRisk(rows[0].product, shopNow).has_value());
    EXPECT_FALSE(advice.expiryRisk(rows[1].product, shopNow).has_value());
}

TEST(InventoryAdvice, aForecastWithoutSpreadOrWithBrokenFiguresGivesNoProposal)
{
    struct Row
    {
        const char *name;
        SiDemandForecast forecast;
    };
    SiDemandForecast still;
    still.level = 0.0;
    SiDemandForecast noTickets;
    noTickets.level = 2.0;
    noTickets.unitsPerTicket = 0.0;
    SiDemandForecast brokenLevel;
    brokenLevel.level = std::numeric_limits<double>::quiet_NaN();
    SiDemandForecast endlessWeekday;
    endlessWeekday.level = 2.0;
    endlessWeekday.weekdayFactors[3] = std::numeric_limits<double>::infinity();
    const Row rows[] = {{"no demand, no variance", still},
                        {"no units per ticket", noTickets},
                        {"level not a number", brokenLevel},
                        {"endless weekday", endlessWeekday}};
    ForecastShop shop;
    SiForecaster forecaster(shop.model);
    SiProduct rice = productOf("arroz", "Abarrotes", 3000, 2000, 0.0);
    rice.minStock = 5.0;
    SiProduct bread = productOf("bolillo", "Pan", 1000, 400, 18.0);
    const SiPortions portions{{{18.0, 2.0}}, "high"};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(reorderFromForecast(rice, row.forecast, forecaster, siKnowledge()).has_value());
        if (row.forecast.level == 0.0) {
            // Nothing will sell: every roll is left over, for sure.
            const std::optional<SiExpiryRisk> risk = expiryRiskFromForecast(bread, portions, row.forecast);
            ASSERT_TRUE(risk.has_value());
            EXPECT_EQ(risk->units, 18.0);
            EXPECT_EQ(risk->probability, 1.0);
        } else {
            EXPECT_FALSE(expiryRiskFromForecast(bread, portions, row.forecast).has_value());
        }
    }
}
