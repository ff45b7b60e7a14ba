/*
 * Checks the pricing rules behind two kinds of promotion: markdowns for stock about to expire, and
 * markdowns or bundles for stock that hardly sells. The expiry tests take the steps singly:
 * ratioMarkdown gives a percentage, floorPrice a lower limit, markdownPrice a rounded price, and
 * expiryMarkdown the finished promotion. The slow-stock tests call slowStockPromotions, which
 * covers the whole way from rotation and rate to the offers. Bundles also need a DemandModel that
 * has seen the two products sold together, which SlowStockTest provides.
 */
#include "intelligence/si_markdown.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_expiry.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_rotation.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_product_fixture.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The model starts here and its sales are dated from this instant onwards.
const SiInstant markdownStart = utcAt(2024, 4, 1);

// An unknown key yields the fallback category and no error, so a misspelt key in a test would
// silently apply the fallback's 10 % margin.
const SiCategory &categoryNamed(const std::string &key)
{
    for (const SiCategory &category : siKnowledge().categories) {
        if (category.key == key) {
            return category;
        }
    }
    return siKnowledge().fallback;
}

// Sets only what the promotion rules are tested on. A missing daysSinceLastSale stands for a
// product that was never sold. The selling rate is passed to slowStockPromotions separately, so
// cover and rate must be chosen to agree.
SiRotation rotationWith(const std::string &id, RotationStatus status, std::optional<double> cover,
                        std::optional<std::int64_t> sinceLastSale)
{
    SiRotation rotation;
    rotation.productId = id;
    rotation.status = status;
    rotation.daysOfCover = cover;
    rotation.daysSinceLastSale = sinceLastSale;
    return rotation;
}

class SlowStockTest : public ::testing::Test
{
protected:
    // Three baskets of the product with its partner among twenty others: a lift of about 4.
    void sellTogether(const std::string &id, const std::string &partner)
    {
        for (int at = 0; at < 20; ++at) {
            model.learn(
                SiSale{markdownStart + std::chrono::minutes{at}, {{"otro", 1.0, 1000}}, {}, std::nullopt});
        }
        for (int at = 0; at < 3; ++at) {
            model.learn(SiSale{markdownStart + std::chrono::hours{at + 1},
                               {{id, 1.0, 1000}, {partner, 1.0, 500}},
                               {},
                               std::nullopt});
        }
    }

    // Declared before model, whose constructor takes it; members are built in this order.
    const FixedOffsetZone zone{-6h};
    DemandModel model{markdownStart, zone};
};

} // namespace

TEST(MarkdownPrice, roundsDownToStepsOfFiftyAndNeverBelowTheFloor)
{
    struct Row
    {
        std::int64_t price;
        double percent;
        std::int64_t floor;
        std::int64_t expected;
    };
    // 33 % off 1000 is 670, 13 whole steps; 40 % off 60 is 36, no whole step, so one; 15 % off
    // 1000 is 850, below the floor 873, which rounds up to 900.
    const Row rows[] = {{1000, 15, 0, 850},   {1000, 10, 0, 900},   {1000, 33, 0, 650}, {60, 40, 0, 50},
                        {1000, 15, 873, 900}, {1000, 15, 850, 850}, {1000, 60, 1, 400}, {80, 10, 30, 50}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.price) + " at " + std::to_string(row.percent) + " floor "
                     + std::to_string(row.floor));
        EXPECT_EQ(markdownPrice(row.price, row.percent, row.floor), row.expected);
    }
    // Even a floor of zero gives one step of 50, so a markdown never ends at a price of nothing.
    EXPECT_EQ(roundedUpFloor(0), 50);
    EXPECT_EQ(roundedUpFloor(901), 950);
    // A negative percentage raises the price, here far beyond what 64 bits hold. The result is no
    // price instead of an overflowed one.
    EXPECT_FALSE(markdownPrice(std::numeric_limits<std::int64_t>::max(), -1e300, 0).has_value());
}

// Days are cut to whole ones, so 1.9 is still "1 día" and the text never promises more time than
// is left. Trailing zeros are dropped from measured amounts: 7.0 kg reads "7 kg".
TEST(MarkdownWording, writesDaysAndUnitsTheWayTheShopReadsThem)
{
    EXPECT_EQ(daysText(0.4), "menos de un día");
    EXPECT_EQ(daysText(1.0), "1 día");
    EXPECT_EQ(daysText(1.9), "1 día");
    EXPECT_EQ(daysText(2.0), "2 días");
    EXPECT_EQ(daysText(3.7), "3 días");
    // Pieces are left over whole; what is weighed or measured keeps its decimals and its unit.
    EXPECT_EQ(unitsText(6.0, "unit"), "6 pzas");
    EXPECT_EQ(unitsText(26.1, "unit"), "26 pzas");
    EXPECT_EQ(unitsText(1.0, "unit"), "1 pza");
    EXPECT_EQ(unitsText(2.35, "kg"), "2.35 kg");
    EXPECT_EQ(unitsText(1.5, "liter"), "1.5 L");
    EXPECT_EQ(unitsText(7.0, "kg"), "7 kg");
}

// The lift is the units over what would sell in the time left, and the percentage is lift /
// elasticity. With 2 days left, 6 / (2 × 2) = 1.5, and 1.5 / 2 is 75 %, capped at 60. One unit
// against 20 expected sales asks for 2.5 % and is raised to 10.
TEST(ExpiryMarkdown, asksForTheLiftTheUnitsNeedOverTheElasticity)
{
    struct Row
    {
        const char *name;
        double units;
        double daysLeft;
        double rate;
        double elasticity;
        double percent;
        int largest;
    };
    // 6 units in 3 days at 1 a day need a lift of 2; with elasticity 2.2 that is 90.9 %, capped at 40.
    const Row rows[] = {{"capped at 40", 6.0, 3.0, 1.0, 2.2, 40.0, 40},
                        {"urgent: up to 60", 6.0, 2.0, 2.0, 2.0, 60.0, 60},
                        {"a small lift still takes 10", 1.0, 5.0, 4.0, 2.0, 10.0, 40},
                        {"without sales the lift is 1.5", 1.0, 4.0, 0.0, 5.0, 30.0, 40},
                        {"under a day counts one day", 3.0, 0.5, 10.0, 1.0, 30.0, 60}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiExpiryRisk risk{"p", row.units, 0, row.daysLeft, "high", std::nullopt};
        const std::optional<SiRatioMarkdown> markdown = ratioMarkdown(risk, row.rate, row.elasticity);
        ASSERT_TRUE(markdown.has_value());
        EXPECT_DOUBLE_EQ(markdown->percent, row.percent);
        // The cap depends on urgency: 60 in the rows with 2 days or less, 40 in those with 3 or
        // more.
        EXPECT_EQ(markdown->largest, row.largest);
    }
    const SiExpiryRisk risk{"p", 1.0, 0, 3.0, "high", std::nullopt};
    // A rate that is not a number gives no markdown, so NaN can't travel on into a price.
    EXPECT_FALSE(ratioMarkdown(risk, std::numeric_limits<double>::quiet_NaN(), 2.0).has_value());
}

// From 1000 to 650 is 35 %. The 1.5 days left become a promotion of 1 day, so it ends before the
// goods expire.
TEST(ExpiryMarkdown, proposesOnlyACutOfFivePercentOrMore)
{
    SiProduct bread = productOf("concha", "Pan", 1000, 400, 8.0);
    const SiExpiryRisk risk{"concha", 6.0, 2400, 1.5, "high", 0.97};
    const std::optional<SiPromotion> markdown = expiryMarkdown(bread, risk, 650, 2400);
    ASSERT_TRUE(markdown.has_value());
    EXPECT_EQ(markdown->kind, SiPromotionKind::markdown);
    EXPECT_EQ(markdown->discountPct, 35);
    EXPECT_EQ(markdown->promoPrice, 650);
    EXPECT_EQ(markdown->days, 1);
    EXPECT_EQ(markdown->impact, 2400);
    EXPECT_EQ(markdown->reason, "6 pzas por caducar en 1 día al ritmo de venta");
    // 951 is 4.9 % off and is refused, not rounded up to 5; 950 is exactly 5 % and passes.
    EXPECT_FALSE(expiryMarkdown(bread, risk, 951, 2400).has_value());
    EXPECT_TRUE(expiryMarkdown(bread, risk, 950, 2400).has_value());
    // A price of zero leaves nothing to take a percentage of, so no promotion comes back.
    bread.price = 0;
    EXPECT_FALSE(expiryMarkdown(bread, risk, 0, 2400).has_value());
}

// A dated lot's days are counted to its date, as the stock screens and the card count them: 3.4 days
// before a lot dated four days ahead it expires "en 4 días", and the promotion still runs 3.
TEST(ExpiryMarkdown, countsADatedLotsDaysToItsDate)
{
    const SiProduct yogurt = productOf("yogur", "Yogur", 2500, 1500, 54.0);
    SiExpiryRisk risk{"yogur", 16.0, 24000, 3.4, "high", 0.99};
    risk.calendarDays = 4;
    const std::optional<SiPromotion> markdown = expiryMarkdown(yogurt, risk, 2000, 2400);
    ASSERT_TRUE(markdown.has_value());
    EXPECT_EQ(markdown->reason, "16 pzas por caducar en 4 días al ritmo de venta");
    EXPECT_EQ(markdown->days, 3);
    // With 0.4 days left the plain wording would be "menos de un día"; the calendar count of 1
    // takes precedence.
    risk.calendarDays = 1;
    risk.daysLeft = 0.4;
    EXPECT_EQ(expiryMarkdown(yogurt, risk, 2000, 2400)->reason,
              "16 pzas por caducar en 1 día al ritmo de venta");
}

// Half of 873 is 436.5 and rounds up to 437. Without urgency the margin comes from the category: 5
// % for "huevo" gives 1050, and 0 % for "pan" leaves the cost itself.
TEST(ExpiryMarkdown, floorsAreHalfTheCostWhenUrgentElseTheCostPlusTheMargin)
{
    EXPECT_EQ(floorPrice(873, categoryNamed("pan"), true), 437);
    EXPECT_EQ(floorPrice(1000, categoryNamed("huevo"), false), 1050);
    EXPECT_EQ(floorPrice(1000, categoryNamed("pan"), false), 1000);
}

// Dead stock qualifies even at a probability of 0.1. Slow stock needs at least 0.99, limit
// included, but a missing probability doesn't hold it back. Healthy stock never qualifies.
TEST(SlowStockCandidate, takesDeadStockAndSlowStockSureToStayUnsold)
{
    const SiRotation dead = rotationWith("p", RotationStatus::dead, std::nullopt, std::nullopt);
    const SiRotation slow = rotationWith("p", RotationStatus::slow, 90.0, 3);
    const SiRotation healthy = rotationWith("p", RotationStatus::healthy, 20.0, 1);
    EXPECT_TRUE(isMarkdownCandidate(dead, 0.1));
    EXPECT_TRUE(isMarkdownCandidate(slow, std::nullopt));
    EXPECT_TRUE(isMarkdownCandidate(slow, 0.99));
    EXPECT_FALSE(isMarkdownCandidate(slow, 0.989));
    EXPECT_FALSE(isMarkdownCandidate(healthy, std::nullopt));
}

// The model has learned no sales here, so no partner exists and the markdown is the only offer.
// The impact is the excess at cost: at 0.1 a day, (10 − 6) × 500 = 2000; at 0.083, (10 − 4.98) ×
// 500 = 2510.
TEST_F(SlowStockTest, marksDownDeadAndSlowStockForTwoWeeks)
{
    struct Row
    {
        const char *name;
        SiRotation rotation;
        double rate;
        int percent;
        std::int64_t promoPrice;
        std::int64_t impact;
        const char *reason;
    };
    // Price 1000, cost 500, "abarrotes" margin 8 %: floor 540. Stock 10; the excess over 60 days of
    // sales is 10 − 60 × rate.
    const Row rows[] = {
        {"never sold", rotationWith("lata", RotationStatus::dead, std::nullopt, std::nullopt), 0.0, 20, 800,
         5000, "Sin venta en 30+ días"},
        // Its old pace would sell 3 of the 10 in 60 days, but it stopped selling: all 10 are stuck.
        {"not sold for 45 days", rotationWith("lata", RotationStatus::dead, 200.0, 45), 0.05, 20, 800, 5000,
         "Sin venta en 45+ días"},
        {"slow", rotationWith("lata", RotationStatus::slow, 100.0, 2), 0.1, 10, 900, 2000,
         "Alcanza para 100 días: mucho dinero parado"},
        {"very slow", rotationWith("lata", RotationStatus::slow, 120.5, 2), 0.083, 20, 800, 2510,
         "Alcanza para 121 días: mucho dinero parado"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SiPromotion> promotions =
            slowStockPromotions(productOf("lata", "Abarrotes", 1000, 500, 10.0), categoryNamed("abarrotes"),
                                row.rotation, row.rate, model);
        ASSERT_EQ(promotions.size(), 1U);
        EXPECT_EQ(promotions[0].kind, SiPromotionKind::markdown);
        EXPECT_EQ(promotions[0].discountPct, row.percent);
        EXPECT_EQ(promotions[0].promoPrice, row.promoPrice);
        EXPECT_EQ(promotions[0].days, 14);
        EXPECT_EQ(promotions[0].impact, row.impact);
        EXPECT_EQ(promotions[0].reason, row.reason);
    }
}

TEST_F(SlowStockTest, bundlesWithThePartnerButNeverAtOrAboveTheRegularPrice)
{
    sellTogether("lata", "galleta");
    // Read from the model instead of written down, so the expected reason follows the model's own
    // lift, shown with one decimal.
    const double lift = model.partnersOf("lata").front().lift;
    char liftText[16];
    std::snprintf(liftText, sizeof liftText, "%.1f", lift);
    struct Row
    {
        const char *name;
        std::int64_t cost;
        bool markdown;
        std::optional<std::int64_t> bundlePrice;
    };
    // Price 1000 and an 8 % margin: cost 500 floors at 540, below both cuts; cost 900 floors at 972,
    // between the 10 %-off 900 and the price, so the markdown rounds up to no cut and the bundle sells
    // at the floor itself; cost 926 floors at 1000, which leaves no offer at all.
    const Row rows[] = {{"cheap", 500, true, 900},
                        {"floor between", 900, false, 972},
                        {"floor at price", 926, false, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SiPromotion> promotions = slowStockPromotions(
            productOf("lata", "Abarrotes", 1000, row.cost, 10.0), categoryNamed("abarrotes"),
            rotationWith("lata", RotationStatus::slow, 100.0, 2), 0.1, model);
        // Searched by kind because its place in the list depends on whether a markdown was made
        // too.
        const auto bundle =
            std::find_if(promotions.begin(), promotions.end(), [](const SiPromotion &promotion) {
                return promotion.kind == SiPromotionKind::bundle;
            });
        EXPECT_EQ(promotions.size(), (row.markdown ? 1U : 0U) + (row.bundlePrice ? 1U : 0U));
        // Also protects the lines below: when a bundle is expected but missing, the test stops
        // before the end iterator is dereferenced.
        ASSERT_EQ(bundle != promotions.end(), row.bundlePrice.has_value());
        if (row.bundlePrice) {
            EXPECT_EQ(bundle->promoPrice, *row.bundlePrice);
            EXPECT_EQ(bundle->discountPct, 10);
            EXPECT_EQ(bundle->partnerId, "galleta");
            EXPECT_EQ(bundle->days, 14);
            EXPECT_EQ(bundle->reason, std::string("Se vende junto con otro producto ") + liftText
                                          + " veces más de lo normal");
        }
    }
}

// The partner is learned first and the stock is dead, so both kinds of offer would be open; the
// empty result can only come from the figures. A cost of 1200 plus 8 % puts the floor at 1296,
// above the price of 1000. The others have a price of zero and an infinite stock.
TEST_F(SlowStockTest, aPriceBelowTheFloorOrBrokenFiguresGetNothing)
{
    sellTogether("lata", "galleta");
    const SiRotation dead = rotationWith("lata", RotationStatus::dead, std::nullopt, std::nullopt);
    for (const SiProduct &product :
         {productOf("lata", "Abarrotes", 1000, 1200, 10.0), productOf("lata", "Abarrotes", 0, 500, 10.0),
          productOf("lata", "Abarrotes", 1000, 500, std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE(std::to_string(product.price) + " " + std::to_string(product.cost));
        EXPECT_TRUE(slowStockPromotions(product, categoryNamed("abarrotes"), dead, 0.0, model).empty());
    }
}
