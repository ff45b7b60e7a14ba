#include "intelligence/si_rotation.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_product_fixture.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SiInstant rotationStart = utcAt(2024, 4, 1);
const SiInstant rotationNow = utcAt(2024, 6, 1, 18);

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
        DemandModel rowModel{rotationStart, zone};
        std::vector<SiProduct> products;
        for (std::size_t at = 0; at < row.revenues.size(); ++at) {
            const std::string id = "p" + std::to_string(at);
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
    EXPECT_EQ(rotations[0].stockValue, 8000);
    EXPECT_FALSE(rotations[0].daysSinceLastSale.has_value());
    EXPECT_FALSE(rotations[0].daysOfCover.has_value());
    EXPECT_EQ(rotations[1].status, RotationStatus::noStock);
    EXPECT_EQ(rotations[2].status, RotationStatus::noStock);
    EXPECT_EQ(rotations[2].stockValue, 0);
    for (const SiRotation &rotation : rotations) {
        EXPECT_EQ(rotation.abc, AbcClass::c);
    }
    EXPECT_TRUE(rotationOf({}, model, rotationNow).empty());
}

TEST_F(RotationTest, tellsDeadSlowHealthyAndShortStockApart)
{
    sell(rotationNow - std::chrono::days{29} - 23h, "atun", 1.0, 2500);
    sell(rotationNow - std::chrono::days{30}, "sardina", 1.0, 2500);
    sell(rotationNow - 1h, "leche", 30.0, 75000);
    struct Row
    {
        SiProduct product;
        RotationStatus status;
        std::optional<std::int64_t> daysSinceLastSale;
    };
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
    model.unlearn(sale);
    const SiRotation rotation =
        rotationOf({productOf("vela", "General", 1500, 900, 7.0)}, model, rotationNow).front();
    EXPECT_EQ(rotation.dailyRate, 0.0);
    EXPECT_FALSE(rotation.daysOfCover.has_value());
    EXPECT_EQ(rotation.status, RotationStatus::healthy);
    EXPECT_EQ(rotation.stockValue, 6300);
}
