/*
 * Checks how rotationOf classifies products from what a DemandModel has learned of their sales.
 * Each test teaches sales to a model, builds products with productOf and reads back the revenue
 * class, the status, the days of cover and the value of the stock. The results come in the order
 * of the products passed in, which the tests rely on when they index them. Later tests add voided
 * sales, units that leave inside kits and lots past their date.
 */
#include "intelligence/si_rotation.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_product_fixture.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SiInstant rotationStart = utcAt(2024, 4, 1);
// 18:00 UTC is noon in the fixture's zone of -6 hours, 61 days after the model's start.
const SiInstant rotationNow = utcAt(2024, 6, 1, 18);

// GoogleTest builds a new fixture for each test, so no sale learned in one reaches the next. The
// zone must stay declared before the model: members are initialised in declaration order and the
// model's initialiser uses it.
class RotationTest : public ::testing::Test
{
protected:
    void sell(SiInstant at, const std::string &id, double units, std::int64_t amount)
    {
        model.learn(SiSale{at, {{id, units, amount}}, {}, std::nullopt});
    }

    const FixedOffsetZone zone{-6h};
    DemandModel model{rotationStart, zone};
};

} // namespace

TEST_F(RotationTest, ranksByRevenueSoTheTopSellerIsAlwaysA)
{
    struct Row
    {
        const char *name;
        std::vector<std::int64_t> revenues;
        std::vector<AbcClass> expected;
    };
    using enum AbcClass;
    // Shares of the products ranked above: 0, 0.7, 0.85, 0.95.
    const Row rows[] = {{"a, a, b, c", {1000, 7000, 500, 1500}, {b, a, c, a}},
                        {"a single best seller", {9500, 500}, {a, c}},
                        {"an unsold product is c", {0, 100}, {c, a}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse the ids p0, p1 and so on, so each needs its own model or revenues would
        // add up across rows.
        DemandModel rowModel{rotationStart, zone};
        std::vector<SiProduct> products;
        for (std::size_t at = 0; at < row.revenues.size(); ++at) {
            const std::string id = "p" + std::to_string(at);
            // A revenue of 0 stands for a product the model has never seen, not for a sale worth
            // nothing.
            if (row.revenues[at] > 0) {
                rowModel.learn(SiSale{rotationNow - 24h, {{id, 1.0, row.revenues[at]}}, {}, std::nullopt});
            }
            products.push_back(productOf(id, "Abarrotes", 1000, 500, 5.0));
        }
        std::vector<AbcClass> classes;
        for (const SiRotation &rotation : rotationOf(products, rowModel, rotationNow)) {
            classes.push_back(rotation.abc);
        }
        EXPECT_EQ(classes, row.expected);
    }
}

TEST_F(RotationTest, withoutSalesEverythingIsCAndStockIsDead)
{
    const std::vector<SiRotation> rotations = rotationOf({productOf("arroz", "Abarrotes", 3000, 2000, 4.0),
                                                          productOf("frijol", "Abarrotes", 3000, 2000, 0.0),
                                                          productOf("sal", "Abarrotes", 1500, 1000, -3.0)},
                                                         model, rotationNow);
    ASSERT_EQ(rotations.size(), 3U);
    EXPECT_EQ(rotations[0].status, RotationStatus::dead);
    // 4 units at a cost of 2000; the price of 3000 plays no part. A negative stock counts as none
    // and is worth 0 rather than -3000.
    EXPECT_EQ(rotations[0].stockValue, 8000);
    EXPECT_FALSE(rotations[0].daysSinceLastSale.has_value());
    EXPECT_FALSE(rotations[0].daysOfCover.has_value());
    EXPECT_EQ(rotations[1].status, RotationStatus::noStock);
    EXPECT_EQ(rotations[2].status, RotationStatus::noStock);
    EXPECT_EQ(rotations[2].stockValue, 0);
    for (const SiRotation &rotation : rotations) {
        // Without revenue nothing is ranked above anything, a share of 0 that would otherwise read
        // as a.
        EXPECT_EQ(rotation.abc, AbcClass::c);
    }
    EXPECT_TRUE(rotationOf({}, model, rotationNow).empty());
}

TEST_F(RotationTest, tellsDeadSlowHealthyAndShortStockApart)
{
    // Days are whole elapsed days, not calendar dates. Both this sale and the next fall on May 2
    // in the store's zone, yet this one is 29 days and 23 hours old and gives 29, while the other
    // reaches 30 and turns the product dead.
    sell(rotationNow - std::chrono::days{29} - 23h, "atun", 1.0, 2500);
    sell(rotationNow - std::chrono::days{30}, "sardina", 1.0, 2500);
    sell(rotationNow - 1h, "leche", 30.0, 75000);
    struct Row
    {
        SiProduct product;
        RotationStatus status;
        std::optional<std::int64_t> daysSinceLastSale;
    };
    // Read after the sales are learned, so that a stock of 60 × milkRate divides back to 60 days
    // whatever rate the model estimates.
    const double milkRate = model.dailyRate("leche", rotationNow);
    // At the rate of the milk: 3 days of cover is a stock-out risk, 60 healthy, just above 60 slow.
    const Row rows[] = {
        {productOf("atun", "Abarrotes", 2500, 1800, 2.0), RotationStatus::slow, 29},
        {productOf("sardina", "Abarrotes", 2500, 1800, 2.0), RotationStatus::dead, 30},
        {productOf("leche", "Lacteos", 2500, 2000, 3.0 * milkRate), RotationStatus::stockoutRisk, 0},
        {productOf("leche", "Lacteos", 2500, 2000, 60.0 * milkRate), RotationStatus::healthy, 0},
        {productOf("leche", "Lacteos", 2500, 2000, 60.5 * milkRate), RotationStatus::slow, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.product.id + " " + std::to_string(row.product.stock));
        const SiRotation rotation = rotationOf({row.product}, model, rotationNow).front();
        EXPECT_EQ(rotation.status, row.status);
        EXPECT_EQ(rotation.daysSinceLastSale, row.daysSinceLastSale);
    }
}

TEST_F(RotationTest, aProductWhoseSalesWereVoidedIsHealthyWithoutCover)
{
    const SiSale sale{rotationNow - 2h, {{"vela", 2.0, 3000}}, {}, std::nullopt};
    model.learn(sale);
    // Unlearning takes the same sale that was learned, and the rate must return to exactly 0.
    // Cover then has no divisor and stays empty. Unlike a product that never sold, this one is not
    // dead.
    model.unlearn(sale);
    const SiRotation rotation =
        rotationOf({productOf("vela", "General", 1500, 900, 7.0)}, model, rotationNow).front();
    EXPECT_EQ(rotation.dailyRate, 0.0);
    EXPECT_FALSE(rotation.daysOfCover.has_value());
    EXPECT_EQ(rotation.status, RotationStatus::healthy);
    EXPECT_EQ(rotation.stockValue, 6300);
}

// What leaves inside a kit leaves the shelf: piloncillo sold only in baskets (two to a basket, one
// basket a day until ten days ago) has moved ten days ago, at twice the basket's pace; the same
// product outside any kit never sold and is dead.
TEST_F(RotationTest, unitsThatLeaveInsideAKitAreMovement)
{
    for (int day = 10; day < 40; ++day) {
        sell(rotationNow - std::chrono::days{day}, "canasta", 1.0, 9000);
    }
    SiProduct inBaskets = productOf("piloncillo", "Abarrotes", 2500, 1500, 20.0);
    // Each entry is a kit's id and the units of this product in one kit. The second kit never
    // sold, so it must add nothing to the rate.
    inBaskets.inKits = {{"canasta", 2.0}, {"otro-kit", 1.0}};
    const SiProduct alone = productOf("piloncillo", "Abarrotes", 2500, 1500, 20.0);
    const std::vector<SiRotation> rotations = rotationOf({inBaskets, alone}, model, rotationNow);
    ASSERT_EQ(rotations.size(), 2U);
    const double basketRate = model.dailyRate("canasta", rotationNow);
    ASSERT_GT(basketRate, 0.0);
    // The product has no sales of its own, so its whole rate is 2 × the basket's, and 20 units
    // last 20 / (2 × basketRate) days.
    EXPECT_DOUBLE_EQ(rotations[0].dailyRate, 2.0 * basketRate);
    EXPECT_EQ(rotations[0].daysSinceLastSale, 10);
    ASSERT_TRUE(rotations[0].daysOfCover.has_value());
    EXPECT_DOUBLE_EQ(*rotations[0].daysOfCover, 20.0 / (2.0 * basketRate));
    EXPECT_NE(rotations[0].status, RotationStatus::dead);
    EXPECT_EQ(rotations[1].status, RotationStatus::dead);
    EXPECT_FALSE(rotations[1].daysSinceLastSale.has_value());
}

// Units in a lot whose date has passed stay in the count but sell no more: they cover no days and
// tie up no money that a sale could bring back.
TEST_F(RotationTest, expiredUnitsAreNoStockThatSells)
{
    for (int day = 1; day < 30; ++day) {
        sell(rotationNow - std::chrono::days{day}, "natilla", 1.0, 2200);
    }
    struct Row
    {
        const char *name;
        double stock;
        std::vector<SiLot> lots;
        RotationStatus status;
        std::int64_t stockValue;
    };
    // Stock that can sell is the count less the expired lots: 12 - 2 = 10 units, worth 14000 at
    // cost. In the last row 1 - 3 would be negative, so it stops at 0 and neither the status nor
    // the value sees a negative stock.
    const std::vector<Row> rows{
        {"all of it expired", 2.0, {{2.0, rotationNow - 72h}}, RotationStatus::noStock, 0},
        {"an expired lot ahead of a good one",
         12.0,
         {{2.0, rotationNow - 72h}, {10.0, rotationNow + 48h}},
         RotationStatus::healthy,
         10 * 1400},
        {"an expired lot claiming more than the count",
         1.0,
         {{3.0, rotationNow - 1h}},
         RotationStatus::noStock,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SiProduct custard = productOf("natilla", "Lacteos", 2200, 1400, row.stock);
        custard.lots = row.lots;
        const SiRotation rotation = rotationOf({custard}, model, rotationNow).front();
        EXPECT_EQ(rotation.status, row.status);
        EXPECT_EQ(rotation.stockValue, row.stockValue);
    }
}
