/*
 * Runs SalesIntelligence::insights on hand-made products and checks the findings it returns: kind,
 * Spanish wording, suggested price, impact, certainty and order. The engine is taught no sales, so
 * a finding comes from a product's own figures, from the local date, or from what FakeAdvice hands
 * over. A test first fills the fixture's advice, then calls insights for the complete list or
 * insightsOf for one kind. Money is in centavos: 900 reads as $9.00 MXN in the expected texts.
 */
#include "intelligence/si_insight_assembly.h"

#include "intelligence/sales_intelligence.h"
#include "si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The adviser's part, set by each test.
class FakeAdvice final : public SiInsightAdvice
{
public:
    // Ignores its arguments and returns the same list each time, so a test can feed in findings
    // without having any product to attach them to.
    std::vector<SiInsight> proposals(const std::vector<SiProduct> &, SiInstant,
                                     const SiNameOf &) const override
    {
        return given;
    }
    // Answers for the products asked about, in their order and not in that of the stored records.
    // A product without a record gets none, so its findings can't depend on rotation.
    std::vector<SiRotation> rotation(const std::vector<SiProduct> &products, SiInstant) const override
    {
        std::vector<SiRotation> records;
        for (const SiProduct &product : products) {
            for (const SiRotation &record : rotations) {
                if (record.productId == product.id) {
                    records.push_back(record);
                }
            }
        }
        return records;
    }
    // Decides by id alone and never looks at the lots. A test can therefore tell whether the
    // engine consulted it: with the id set, the answer is a risk whatever stock the product holds.
    std::optional<SiExpiryRisk> expiryRisk(const SiProduct &product, SiInstant) const override
    {
        return product.id == expiring ? std::optional(SiExpiryRisk{product.id, 3.0, 3000, 2.0, "high", {}})
                                      : std::nullopt;
    }

    std::vector<SiInsight> given;
    std::vector<SiRotation> rotations;
    // Empty until a test sets it, and then it matches no product here, since they have non-empty
    // ids.
    std::string expiring;
};

// Price and cost are the figures the findings compare, and the department decides the minimum
// margin. Other fields keep their defaults, so a product raises no finding beyond what its price,
// its cost or a field set later by the test calls for.
SiProduct product(const char *id, std::int64_t price, std::int64_t cost)
{
    SiProduct made;
    made.id = id;
    made.description = id;
    made.department = "Abarrotes";
    made.price = price;
    made.cost = cost;
    return made;
}

// GoogleTest builds a new fixture for each test, so advice set in one never reaches another. Rows
// looped over inside one test do share it and must overwrite what the row before left.
class InsightAssemblyFixture : public ::testing::Test
{
protected:
    // 15 March: no payday window and no event, so no calendar finding unless a test moves the day.
    std::vector<SiInsight> insights(const std::vector<SiProduct> &products,
                                    SiInstant now = utcAt(2026, 3, 15, 18))
    {
        // The name lookup returns the id itself, which is why expected titles and details contain
        // ids such as "Sal" or "C".
        return engine.insights(
            products, now, [](const std::string &id) { return id; }, advice);
    }
    // Narrows the result to one kind, for tests whose products may also raise others. An empty
    // result therefore says nothing about the remaining kinds; tests that need that call insights.
    std::vector<SiInsight> insightsOf(InsightKind kind, const std::vector<SiProduct> &products,
                                      SiInstant now = utcAt(2026, 3, 15, 18))
    {
        std::vector<SiInsight> found;
        // The returned vector lives until the loop ends, so its elements can be moved out instead
        // of copied.
        for (SiInsight &insight : insights(products, now)) {
            if (insight.kind == kind) {
                found.push_back(std::move(insight));
            }
        }
        return found;
    }

    // Must stay above engine: members are built in declaration order and the engine's constructor
    // takes the zone. At six hours behind UTC, the default 18:00 is noon on the same local day.
    FixedOffsetZone zone{-6h};
    SalesIntelligence engine{utcAt(2026, 1, 1), zone};
    FakeAdvice advice;
};

// The status is always healthy, so findings built from these records follow from cover, class,
// days unsold and value. The default value of 1000 lies well under the 5000 at which overstock is
// reported below.
SiRotation rotationOf(const char *id, AbcClass abc, std::optional<double> cover, double rate = 1.0,
                      std::optional<std::int64_t> unsold = 0, std::int64_t value = 1000)
{
    return SiRotation{id, rate, cover, abc, RotationStatus::healthy, unsold, value};
}

} // namespace

// A loss can show in three ways, and the remedy differs: a new price, dropping the promotion, or
// neither when only past sales lost money. The 1100 fits a margin of 8 % over the cost of 1000,
// 1080, rounded up to a step of 50.
TEST_F(InsightAssemblyFixture, flagsSellingBelowCostWithThePriceThatKeepsTheMargin)
{
    SiProduct frijol = product("Frijol", 900, 1000);
    SiProduct promoted = product("Arroz", 1200, 1000);
    promoted.promoPrice = 900;
    SiProduct lossOnly = product("Aceite", 1100, 1000);
    // Today's price is above cost, so the finding rests on the 28-day figures alone and offers no
    // price.
    lossOnly.lossBelowCost28 = 2500;
    lossOnly.unitsBelowCost28 = 3.5;
    struct Row
    {
        const char *name;
        SiProduct product;
        std::optional<std::int64_t> price;
        bool drop;
        std::int64_t impact;
        const char *detail;
    };
    // The impact is three times the loss. For the first two rows that is 3 × (1000 − 900) = 300,
    // for the last 3 × 2500 = 7500.
    const Row rows[] = {
        {"price below cost", frijol, 1100, false, 300,
         "su precio ($9.00 MXN) está debajo de su costo ($10.00 MXN). Con $11.00 MXN deja su margen mínimo."},
        {"only a promotion below cost", promoted, std::nullopt, true, 300,
         "su promoción la deja en $9.00 MXN por pieza y cuesta $10.00 MXN. Quita la promoción o súbela."},
        {"only a loss over 28 days", lossOnly, std::nullopt, false, 7500,
         "en 28 días se vendieron 3.5 piezas por debajo del costo: $25.00 MXN perdidos. Revisa el costo de "
         "la "
         "última compra."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SiInsight> found = insights({row.product});
        // Asserting the size of the unfiltered list also proves that the product raises no second
        // finding, and it stops the test before found[0] could be read from an empty vector.
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].kind, InsightKind::belowCost);
        EXPECT_EQ(found[0].title, "Pierdes dinero con " + row.product.id);
        EXPECT_EQ(found[0].detail, row.detail);
        EXPECT_EQ(found[0].price, row.price);
        EXPECT_EQ(found[0].dropPromotions, row.drop);
        EXPECT_EQ(found[0].impact, row.impact);
        EXPECT_EQ(found[0].certainty, 0.99);
    }
}

// Selling below cost is accepted when the promotion is marked as the engine's own or when it
// clears stock about to expire. An inactive product is left out even though its regular price of
// 900 is under its cost of 1000.
TEST_F(InsightAssemblyFixture, excusesAPromotionTheEngineMadeOrThatClearsExpiringStock)
{
    SiProduct ours = product("Leche", 1200, 1000);
    ours.promoPrice = 900;
    ours.promoFromSi = true;
    SiProduct expiring = product("Yogurt", 1200, 1000);
    expiring.promoPrice = 900;
    // Both the lot and the adviser's answer are needed for the excuse; the last expectation
    // removes the lot and keeps the answer.
    expiring.lots = {SiLot{4.0, utcAt(2026, 3, 17)}};
    advice.expiring = "Yogurt";
    SiProduct inactive = product("Frijol", 900, 1000);
    inactive.active = false;
    EXPECT_TRUE(insights({ours, expiring, inactive}).empty());
    // Without lots the expiry risk is not asked.
    expiring.lots.clear();
    EXPECT_EQ(insightsOf(InsightKind::belowCost, {expiring}).size(), 1U);
}

// The new price scales the old one by the rise in cost: 1500 × 1100 / 1000 = 1650, and the impact
// of 150 is the difference. A rise of exactly 3 % is still too small to report.
TEST_F(InsightAssemblyFixture, proposesAPriceThatKeepsTheMarginWhenTheCostRises)
{
    struct Row
    {
        const char *name;
        std::int64_t price, previous, last;
        std::optional<std::int64_t> newPrice;
    };
    const Row rows[] = {{"exactly 3 %", 1500, 1000, 1030, std::nullopt},
                        {"10 %", 1500, 1000, 1100, 1650},
                        {"the below-cost finding wins", 1000, 1000, 1100, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SiProduct rising = product("Azúcar", row.price, row.previous);
        // cost stays at the previous figure, apart from the row that changes it below, so the rise
        // is visible only through previousCost and lastCost.
        rising.previousCost = row.previous;
        rising.lastCost = row.last;
        // Lifts the current cost to 1100, over the price of 1000. The product then sells at a
        // loss, and a second finding proposing another price for it must not appear.
        if (std::string_view(row.name) == "the below-cost finding wins") {
            rising.cost = 1100;
        }
        const std::vector<SiInsight> found = insightsOf(InsightKind::costIncrease, {rising});
        ASSERT_EQ(found.size(), row.newPrice ? 1U : 0U);
        if (row.newPrice) {
            EXPECT_EQ(found[0].title, "El costo de Azúcar subió 10 %");
            EXPECT_EQ(found[0].detail,
                      "Lo compraste en $11.00 MXN (antes $10.00 MXN) y lo sigues vendiendo en "
                      "$15.00 MXN. Con $16.50 MXN conservas el mismo margen.");
            EXPECT_EQ(found[0].price, row.newPrice);
            EXPECT_EQ(found[0].impact, 150);
            EXPECT_EQ(found[0].certainty, 0.85);
        }
    }
}

// Rows come in pairs around a limit: 4999 and 5000 of stock value, 21 and 22 days unsold, class c
// and class b. The impact is a share of the stock value, 10 % for overstock (500 of 5000) and 20 %
// for a product to drop (600 of 3000).
TEST_F(InsightAssemblyFixture, namesOverstockAndProductsToDropFromTheirRotation)
{
    struct Row
    {
        const char *name;
        SiRotation rotation;
        std::int64_t price, cost;
        std::optional<InsightKind> kind;
        const char *title;
        const char *detail;
        std::int64_t impact;
    };
    // A cover of 61.4 days is written as 61. The overstock rows use a price of 1500 so that a thin
    // margin can't be what triggers them; the later rows use 1050 to bring that margin in.
    const Row rows[] = {
        {"stock worth 4,999", rotationOf("Sal", AbcClass::b, 90.0, 0.5, 1, 4999), 1500, 1000, std::nullopt,
         "", "", 0},
        {"61 days of cover", rotationOf("Sal", AbcClass::b, 61.4, 0.5, 1, 5000), 1500, 1000,
         InsightKind::overstock, "Tienes Sal para 61 días",
         "Hay $50.00 MXN detenidos a costo. No lo vuelvas a pedir hasta que baje de su mínimo.", 500},
        {"21 days unsold", rotationOf("Sal", AbcClass::c, std::nullopt, 0.1, 21, 3000), 1050, 1000,
         std::nullopt, "", "", 0},
        {"22 days unsold", rotationOf("Sal", AbcClass::c, std::nullopt, 0.1, 22, 3000), 1050, 1000,
         InsightKind::discontinue, "Considera dejar de surtir Sal",
         "Deja 5 % de margen y lleva 22 días sin venderse. Ese espacio y ese dinero rinden más en otro "
         "producto.",
         600},
        {"a class-b product stays", rotationOf("Sal", AbcClass::b, std::nullopt, 0.1, 40, 3000), 1050, 1000,
         std::nullopt, "", "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the record of the row before. Left in place, it would be returned as well,
        // because the rows share the id "Sal".
        advice.rotations = {row.rotation};
        const std::vector<SiInsight> found = insights({product("Sal", row.price, row.cost)});
        ASSERT_EQ(found.size(), row.kind ? 1U : 0U);
        if (row.kind) {
            EXPECT_EQ(found[0].kind, *row.kind);
            EXPECT_EQ(found[0].title, row.title);
            EXPECT_EQ(found[0].detail, row.detail);
            EXPECT_EQ(found[0].impact, row.impact);
        }
    }
}

// Only class-a products with less than 4 days of cover are named, shortest cover first. A missing
// cover counts as the shortest, so the order is C, B (1), D (2), A (3), E (3.5). F is class b and
// G has exactly 4 days, so both stay out.
TEST_F(InsightAssemblyFixture, warnsBeforeAPaydayOrAnEventAboutShortBestSellers)
{
    advice.rotations = {
        rotationOf("A", AbcClass::a, 3.0, 2.0),          rotationOf("B", AbcClass::a, 1.0, 4.0),
        rotationOf("C", AbcClass::a, std::nullopt, 0.0), rotationOf("D", AbcClass::a, 2.0, 1.0),
        rotationOf("E", AbcClass::a, 3.5, 1.0),          rotationOf("F", AbcClass::b, 1.0, 9.0),
        rotationOf("G", AbcClass::a, 4.0, 9.0)};
    const std::vector<SiProduct> products{
        product("A", 1000, 500), product("B", 2000, 500), product("C", 1000, 500), product("D", 1000, 500),
        product("E", 1000, 500), product("F", 1000, 500), product("G", 1000, 500)};
    struct Row
    {
        const char *name;
        SiInstant now;
        const char *title;
    };
    // A payday window opens two days ahead: the 13th for the 15th, the 28th in a month of 30 days.
    // When an event falls in the same days, its name replaces the payday in the title. In the last
    // row it is still 18:30 on the 11th locally, one day before the event's window, although the
    // UTC date is the 12th.
    const Row rows[] = {
        {"the 15th", utcAt(2026, 3, 15, 18), nullptr},
        {"the 13th", utcAt(2026, 3, 13, 18), "Se acerca la quincena: asegura lo que más vendes"},
        {"the 28th of a 30-day month", utcAt(2026, 4, 28, 18),
         "Se acerca la quincena: asegura lo que más vendes"},
        {"the 27th of a 30-day month", utcAt(2026, 4, 27, 18), nullptr},
        {"29 December, also a payday window", utcAt(2026, 12, 29, 18),
         "Se acerca Año Nuevo: asegura lo que más vendes"},
        // 00:30 UTC on 13 September is still the 12th here.
        {"the local date counts", utcAt(2026, 9, 13, 0, 30),
         "Se acerca las fiestas patrias: asegura lo que más vendes"},
        {"the local date counts outside the event", utcAt(2026, 9, 12, 0, 30), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SiInsight> found = insightsOf(InsightKind::calendar, products, row.now);
        ASSERT_EQ(found.size(), row.title ? 1U : 0U);
        if (row.title) {
            EXPECT_EQ(found[0].title, row.title);
            // One finding covers the whole group and carries the id of the product that is
            // shortest.
            EXPECT_EQ(found[0].productId, "C");
            EXPECT_EQ(found[0].detail,
                      "C, B, D, A y 1 más alcanzan para menos de 4 días y la venta sube estos días.");
            // Σ rate × 3 × 0.3 × price over the five.
            EXPECT_EQ(found[0].impact, 10800);
        }
    }
    // Keeps A to D. Four names fit in the sentence, so the "y 1 más" that a fifth product adds
    // must be gone.
    advice.rotations.resize(4);
    const std::vector<SiInsight> four = insightsOf(InsightKind::calendar, products, utcAt(2026, 3, 13, 18));
    ASSERT_EQ(four.size(), 1U);
    EXPECT_EQ(four[0].detail, "C, B, D, A alcanzan para menos de 4 días y la venta sube estos días.");
}

// The proposals share an impact of 1000, so their rank depends on certainty alone. slowStock and
// deadStock tie at 0.75 and keep the order in which they were given.
TEST_F(InsightAssemblyFixture, givesEachKindItsCertaintyAndRanksByImpactTimesCertainty)
{
    // The kind's name serves as the id, which lets the ranking be compared as readable pairs. The
    // 0.8 is a marker: it appears in no expected pair, so a certainty that was not replaced would
    // show.
    const auto finding = [](InsightKind kind, std::int64_t impact, double certainty = 0.8) {
        SiInsight insight;
        insight.kind = kind;
        insight.productId = std::string(nameOf(kind));
        insight.impact = impact;
        insight.certainty = certainty;
        return insight;
    };
    SiInsight reorderWithLevel = finding(InsightKind::reorder, 1000);
    // The expected certainty of this proposal is the 0.95 given here as the last figure, not a
    // constant of its kind.
    reorderWithLevel.reorder = SiReorder{5.0, 0, 1.0, 0.5, 0.95};
    // demandSpike arrives with 0.5 and must leave with 0.5: its certainty is kept, while the
    // others have theirs replaced.
    advice.given = {finding(InsightKind::bundle, 1000),           finding(InsightKind::expiry, 1000),
                    finding(InsightKind::stockout, 1000),         reorderWithLevel,
                    finding(InsightKind::phantomStock, 1000),     finding(InsightKind::slowStock, 1000),
                    finding(InsightKind::demandSpike, 1000, 0.5), finding(InsightKind::deadStock, 1000)};
    // Without products there are no findings of the engine's own, so the result holds just the
    // eight proposals.
    const std::vector<SiInsight> found = insights({});
    std::vector<std::pair<std::string, double>> ranked;
    for (const SiInsight &insight : found) {
        ranked.emplace_back(insight.productId, insight.certainty);
    }
    const std::vector<std::pair<std::string, double>> expected{
        {"phantomStock", 0.97}, {"reorder", 0.95},   {"expiry", 0.92}, {"stockout", 0.9},
        {"slowStock", 0.75},    {"deadStock", 0.75}, {"bundle", 0.7},  {"demandSpike", 0.5}};
    EXPECT_EQ(ranked, expected);
}
