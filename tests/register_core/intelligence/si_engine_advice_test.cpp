#include "intelligence/si_engine_advice.h"

#include "intelligence/promo_bandit.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_forecast_shop.h"
#include "register_core/intelligence/si_product_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t adviceToday = ForecastShop::today;
const SiInstant adviceNow = ForecastShop::noonOf(adviceToday);

// The engine's findings over one shop's history, through the adviser and the signal detector as the
// engine wires them; names are looked up, never the ids themselves.
class EngineAdviceTest : public ::testing::Test
{
protected:
    std::vector<SiInsight> insightsOf(InsightKind kind, const std::vector<SiProduct> &products,
                                      SiInstant now = adviceNow)
    {
        const SiEngineAdvice advice(
            InventoryIntelligence({}, shop.model, siKnowledge(), forecaster, bandit, shop.zone),
            SignalDetector(shop.model, forecaster, shop.zone, 0.005, 0.99), shop.model);
        const SiNameOf nameOf = [this](const std::string &id) {
            const auto found = names.find(id);
            return found != names.end() ? found->second : id;
        };
        std::vector<SiInsight> found;
        for (SiInsight &insight : SiInsightAssembly(shop.model, siKnowledge(), shop.zone, "MXN")
                                      .insights(products, now, nameOf, advice)) {
            if (insight.kind == kind) {
                found.push_back(std::move(insight));
            }
        }
        return found;
    }

    ForecastShop shop;
    SiForecaster forecaster{shop.model};
    PromoBandit bandit;
    std::map<std::string, std::string> names{{"bolillo", "Bolillo"},       {"jabon", "Jabón de barra"},
                                             {"detergente", "Detergente"}, {"arroz", "Arroz"},
                                             {"refresco", "Refresco"},     {"hielo", "Hielo"}};
};

// Two single units a day of bread, rice and detergent for the 56 days before today: the demand
// model's rate is 1.935064 a day, the forecast's level 1.990004.
class SteadyShopTest : public EngineAdviceTest
{
protected:
    SteadyShopTest()
    {
        for (std::int64_t day = adviceToday - 56; day < adviceToday; ++day) {
            for (const char *id : {"bolillo", "arroz", "detergente"}) {
                shop.sell(day, id, 1.0, 1000, 2);
            }
        }
    }
};

} // namespace

TEST_F(SteadyShopTest, writesEachMarkdownAsTheKindItsReasonNames)
{
    // Bread expiring in two days, soap that never sold and 258 days of detergent: the adviser's own
    // proposals (see its tests), here only worded.
    SiProduct bread = productOf("bolillo", "Pan", 1000, 400, 18.0);
    bread.lots = {{18.0, adviceNow + 48h}};
    const std::vector<SiProduct> products{bread, productOf("jabon", "Limpieza", 2500, 1500, 10.0),
                                          productOf("detergente", "Limpieza", 3000, 2000, 500.0)};
    struct Row
    {
        InsightKind kind;
        const char *productId, *title, *detail;
        std::int64_t impact, promoPrice;
        double certainty;
    };
    const Row rows[] = {
        {InsightKind::expiry, "bolillo", "Rebaja hoy Bolillo 50 %",
         "14 pzas por caducar en 2 días al ritmo de venta. Precio sugerido por 2 días.", 4906, 500, 0.92},
        {InsightKind::deadStock, "jabon", "Rebaja Jabón de barra 20 %",
         "Sin venta en 30+ días. Precio sugerido por 14 días.", 15000, 2000, 0.75},
        {InsightKind::slowStock, "detergente", "Rebaja Detergente 20 %",
         "Alcanza para 258 días: mucho dinero parado. Precio sugerido por 14 días.", 767792, 2400, 0.75}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        const std::vector<SiInsight> found = insightsOf(row.kind, products);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].productId, row.productId);
        EXPECT_EQ(found[0].title, row.title);
        EXPECT_EQ(found[0].detail, row.detail);
        EXPECT_EQ(found[0].impact, row.impact);
        EXPECT_EQ(found[0].certainty, row.certainty);
        ASSERT_TRUE(found[0].promotion.has_value());
        EXPECT_EQ(found[0].promotion->promoPrice, row.promoPrice);
        EXPECT_FALSE(found[0].reorder.has_value());
    }
}

TEST_F(SteadyShopTest, ordersDueTodayOrTomorrowCarryTheirProposal)
{
    // Rice at 3000 with nine days' 0.9999 quantile 39. From 10 in stock: 29 today, a 0.973 % chance of
    // running out, 5.03 days left, one day's takings at stake (1.935064 × 3000). From nothing, or from
    // three counted below zero: a certain stock-out of stock already gone, two days' takings. From 18
    // the order can wait a day; from 21, two: no finding yet. Stock nobody counts (a kit's, or any
    // while inventory is off) orders nothing, however low it reads.
    struct Row
    {
        double stock;
        bool kept;
        std::optional<InsightKind> kind;
        const char *title, *detail;
        std::int64_t impact;
        double quantity;
        int wait;
    };
    const Row rows[] = {
        {10.0, true, InsightKind::reorder, "Pide 29 pzas de Arroz hoy",
         "Se acaba en 5.0 días al ritmo de venta.", 5805, 29.0, 0},
        {2.0, true, InsightKind::reorder, "Pide 37 pzas de Arroz hoy",
         "Se acaba en 1.0 días al ritmo de venta.", 11610, 37.0, 0},
        {0.0, true, InsightKind::stockout, "Pide 39 pzas de Arroz hoy", "Ya se agotó.", 11610, 39.0, 0},
        {-3.0, true, InsightKind::stockout, "Pide 42 pzas de Arroz hoy", "Ya se agotó.", 11610, 42.0, 0},
        {18.0, true, InsightKind::reorder, "Pide 21 pzas de Arroz mañana",
         "Se acaba en 9.0 días al ritmo de venta.", 5805, 21.0, 1},
        {21.0, true, std::nullopt, "", "", 0, 0.0, 0},
        {0.0, false, std::nullopt, "", "", 0, 0.0, 0},
        {2.0, false, std::nullopt, "", "", 0, 0.0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.stock) + (row.kept ? " counted" : " not counted"));
        std::vector<SiProduct> rice{productOf("arroz", "Abarrotes", 3000, 2000, row.stock)};
        rice[0].stockKept = row.kept;
        std::vector<SiInsight> found = insightsOf(InsightKind::reorder, rice);
        const std::vector<SiInsight> stockouts = insightsOf(InsightKind::stockout, rice);
        found.insert(found.end(), stockouts.begin(), stockouts.end());
        ASSERT_EQ(found.size(), row.kind ? 1U : 0U);
        if (!row.kind) {
            continue;
        }
        EXPECT_EQ(found[0].kind, *row.kind);
        EXPECT_EQ(found[0].productId, "arroz");
        EXPECT_EQ(found[0].title, row.title);
        EXPECT_EQ(found[0].detail, row.detail);
        EXPECT_EQ(found[0].impact, row.impact);
        EXPECT_EQ(found[0].certainty, 0.9999);
        ASSERT_TRUE(found[0].reorder.has_value());
        EXPECT_EQ(found[0].reorder->quantity, row.quantity);
        EXPECT_EQ(found[0].reorder->daysUntilOrder, row.wait);
        EXPECT_FALSE(found[0].promotion.has_value());
    }
}

TEST(EngineAdvice, anOrderWithoutAForecastIsAStockOutWhenTheStockLastsTwoDaysOrLess)
{
    // A new shop's one sale of 10 today: no forecast, 20 in stock last 20 ÷ 70 of a day, so the order
    // of 120 is a stock-out without a probability, at twice the day's takings (10 × 1000 × 2). One
    // day of sales is too little to be sure of: the finding says so and is half sure, not 90 %.
    ForecastShop newShop;
    newShop.model.learn(SiSale{adviceNow, {{"nuevo", 10.0, 10000}}, {}, std::nullopt});
    SiForecaster forecaster(newShop.model);
    PromoBandit bandit;
    const SiEngineAdvice advice(
        InventoryIntelligence({}, newShop.model, siKnowledge(), forecaster, bandit, newShop.zone),
        SignalDetector(newShop.model, forecaster, newShop.zone, 0.005, 0.99), newShop.model);
    const std::vector<SiInsight> found =
        advice.proposals({productOf("nuevo", "Abarrotes", 1000, 500, 20.0)}, adviceNow,
                         [](const std::string &id) { return id; });
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].kind, InsightKind::stockout);
    EXPECT_EQ(found[0].title, "Pide 120 pzas de nuevo hoy");
    EXPECT_EQ(found[0].detail, "Se acaba en 0.3 días al ritmo de venta. Aún hay poca venta para "
                               "pronosticarlo: tómalo como punto de partida.");
    EXPECT_EQ(found[0].impact, 2 * std::llround(newShop.model.dailyRate("nuevo", adviceNow) * 1000.0));
    EXPECT_EQ(SiInsightAssembly::certaintyOf(found[0]), 0.5);
}

TEST_F(EngineAdviceTest, asksToLookAtTheShelfOrTheStockWhenTodaySaysOtherwise)
{
    // Soda sold 200 tickets a day and nothing since yesterday noon; ice sold 2 bags a day and 30 today.
    for (std::int64_t day = adviceToday - 56; day < adviceToday; ++day) {
        shop.sell(day, "refresco", 1.0, 1500, 200);
        shop.sell(day, "hielo", 1.0, 3000, 2);
    }
    shop.sell(adviceToday, "hielo", 1.0, 3000, 30);
    const std::vector<SiProduct> products{productOf("refresco", "Bebidas", 1500, 900, 40.0),
                                          productOf("hielo", "Bebidas", 3000, 1500, 10.0)};
    const SiInstant evening = adviceNow + 6h;

    const std::vector<SiInsight> phantom = insightsOf(InsightKind::phantomStock, products, evening);
    ASSERT_EQ(phantom.size(), 1U);
    EXPECT_EQ(phantom[0].productId, "refresco");
    EXPECT_EQ(phantom[0].title, "¿Refresco está a la vista?");
    EXPECT_EQ(phantom[0].detail, "El sistema dice que hay 40, pero no se vende desde hace 30 h y normalmente "
                                 "saldrían 348 tickets en ese tiempo. Revisa el anaquel o cuéntalo.");
    // A day of soda at the demand model's rate, 191.62 × 1500.
    EXPECT_EQ(phantom[0].impact, 287433);
    EXPECT_EQ(phantom[0].certainty, 0.97);

    // A kit's stock, or any while inventory is off, is not counted: the spike is still news, but
    // there is no stock to send the shop to.
    struct Row
    {
        bool kept;
        const char *detail;
    };
    const Row rows[] = {
        {true, "Van 30 y lo normal a esta hora serían 2.0. Revisa que alcance la existencia."},
        {false, "Van 30 y lo normal a esta hora serían 2.0."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kept ? "counted" : "not counted");
        std::vector<SiProduct> ice{products[1]};
        ice[0].stockKept = row.kept;
        const std::vector<SiInsight> spike = insightsOf(InsightKind::demandSpike, ice, evening);
        ASSERT_EQ(spike.size(), 1U);
        EXPECT_EQ(spike[0].title, "Hielo se vende más que nunca hoy");
        EXPECT_EQ(spike[0].detail, row.detail);
        // (30 − 1.99) × 3000: the expected units count with their two decimals, not the one shown.
        EXPECT_EQ(spike[0].impact, 84030);
        EXPECT_EQ(spike[0].certainty, 0.99);
    }
}
