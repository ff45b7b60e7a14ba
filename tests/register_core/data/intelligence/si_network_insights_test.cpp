/*
 * Checks the advice drawn from a shop's own sales together with zone and weather data: price
 * tests, weather orders, zone prices, missing products, pairs to shelve together and first stock.
 * Functions such as priceTestProposal are called with plain values; the rest goes through fixtures
 * that write sales, decisions and state rows into a test register database and then build a
 * SiFindingsContext over it. A context takes the clock's time and the product list when it is
 * built, so rows, clock and prices must be set first and a later change needs a new context. Daily
 * rates mostly come from a map filled by the test, while two tests call store.load() so that the
 * engine takes in the history. Findings are compared by their Spanish text, amounts and order, so
 * a change of wording, rounding or ranking shows up here.
 */
#include "data/intelligence/si_network_insights.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_network_extras.h"
#include "data/intelligence/si_price_tests.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_weather_insights.h"
#include "data/intelligence/si_zone_insights.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_knowledge.h"
#include "register_core/data/intelligence/si_findings_shop.h"
#include "support/test_register_database.h"

#include <SQLiteCpp/Transaction.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Prices and costs are whole hundredths of the currency, so 1000 reads as $10.00 in the findings;
// stock is counted in units and may be fractional.
SiProduct networkProduct(const char *id, const char *description, std::int64_t price, std::int64_t cost,
                         double stock, const char *department = "Abarrotes")
{
    return shopProduct(id, description, department, price, cost, stock);
}

// The third argument of shopSaleLine stays at 1000 whatever the product's price is. The price test
// results below still come out at 1500 and 1550, so they rest on the quantities sold and the
// prices in the test's reference, not on this figure. A null promotion leaves the line as an
// ordinary sale.
Json soldLine(const char *productId, double quantity, const char *promotion = nullptr)
{
    return shopSaleLine(productId, quantity, 1000, promotion);
}

std::vector<std::string> networkTitlesOf(const std::vector<SiInsight> &insights)
{
    std::vector<std::string> titles;
    for (const SiInsight &insight : insights) {
        titles.push_back(insight.title);
    }
    return titles;
}

// A register database with the decisions table and an intelligence store over it; daily rates are set
// by the test rather than learned.
class NetworkFixture : public ::testing::Test
{
protected:
    // "Now" is noon of the shop's today.
    NetworkFixture() { db.clock.set(shopTime(0, 12)); }

    // Both sell() and decide() draw on the one counter _rows, so ids stay unique within a test
    // even when many rows share a timestamp.
    void sell(Timestamp at, Json lines)
    {
        addShopHistory(db.db(), "h" + std::to_string(++_rows), "sale.recorded", at,
                       Json{{"lines", std::move(lines)}});
    }
    void decide(const std::string &productId, const char *decision, const std::string &reference,
                Timestamp at)
    {
        // The kind column is 'other' for every row written here, so a running price test can only
        // be recognised by its decision and its reference, not by its kind.
        SQLite::Statement insert(db.db(),
                                 "INSERT INTO si_decisions (key, kind, product_id, decision, reference,"
                                 " decided_at) VALUES (?, 'other', ?, ?, ?, ?)");
        insert.bind(1, "k" + std::to_string(++_rows));
        insert.bind(2, productId);
        insert.bind(3, decision);
        insert.bind(4, reference);
        // SQLiteCpp's bind() copies the text it is given, so the temporary string may be gone by
        // the time exec() runs.
        insert.bind(5, at.toIso().toStdString());
        insert.exec();
    }
    // Writes the approval the way the price tests read it back: base 1000 and test 1050 become the
    // reference "pricetest:1000:1050:14", and the decision's time is the start of the 14 days.
    void approveTest(const std::string &productId, std::int64_t base, std::int64_t test, int daysAgo)
    {
        decide(productId, "approved", SiPriceTest{base, test, 14}.reference(),
               db.clock.now().plusDays(-daysAgo));
    }
    // Empty as long as no elasticity has been written, which is how a test can tell that a result
    // taught nothing.
    std::optional<Json> elasticities() { return store.readState("elasticity"); }
    // The id also builds the description, so "base-7" is shown as "Producto base-7" in the
    // findings. The source tells the shop's own products ("register") from starter ones ("base").
    void catalogueRow(const std::string &id, const std::string &code, std::int64_t price, std::int64_t cost,
                      const char *source = "register")
    {
        SQLite::Statement insert(db.db(),
                                 "INSERT INTO products (id, code, description, normalized_description, price,"
                                 " cost, department, source, updated_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?, 'Abarrotes', ?, '2026-01-01T00:00:00.000Z')");
        insert.bind(1, id);
        insert.bind(2, code);
        insert.bind(3, "Producto " + id);
        insert.bind(4, "producto " + id);
        insert.bind(5, price);
        insert.bind(6, cost);
        insert.bind(7, source);
        insert.exec();
    }
    // A plain INSERT, so with the key unique in the table a test can write a given key once; to
    // change a value, change the row instead of calling this again.
    void writeState(const char *key, const Json &map)
    {
        SQLite::Statement insert(db.db(), "INSERT INTO si_state (key, json) VALUES (?, ?)");
        insert.bind(1, key);
        insert.bind(2, map.dump());
        insert.exec();
    }

    // Fixes the current time at the call. Moving db.clock or editing a product's price afterwards
    // is tested by building a second context, as the repriced and still running cases do.
    SiFindingsContext context(const std::vector<SiProduct> &products)
    {
        return SiFindingsContext(db.database.connection(), store.engine(), shopZone, db.clock.now(),
                                 products);
    }
    // The returned function looks into the fixture's map at the time it is called, so it must not
    // outlive the fixture, and later changes to the map are seen. A product that is not in the map
    // has rate 0, that is, no known sales.
    SiRateOf rates() const
    {
        return [this](const std::string &id) {
            const auto found = rate.find(id);
            return found == rate.end() ? 0.0 : found->second;
        };
    }

    // Declared before the store and the decisions because members are constructed in this order
    // and both are built on db.
    TestRegisterDatabase db;
    FixedOffsetZone shopZone{std::chrono::hours{shopOffsetHours}};
    SalesIntelligenceStore store{db.database, db.clock,
                                 std::make_unique<FixedOffsetZone>(std::chrono::hours{shopOffsetHours})};
    SiDecisionRepository decisions{db.database};
    std::map<std::string, double> rate;

private:
    // Shared by sales and decisions and reset for each test, since GoogleTest makes a new fixture
    // object for every TEST_F.
    int _rows = 0;
};

} // namespace

// The price moves up unless the zone's upper price lies below the shop's own, as 990 does under
// 1000. The move ends on a multiple of 50, and a step that turns out larger than 5 % is dropped
// rather than shortened.
TEST(PriceTestProposal, triesFivePercentOrLessOnAStepOfFifty)
{
    struct Row
    {
        const char *name;
        std::int64_t price, cost;
        double rate;
        std::optional<std::int64_t> zoneP75;
        std::optional<std::int64_t> test;
        const char *title;
        const char *weekly;
        // The price difference times a week's units, as a positive amount in both directions: 50 ×
        // 2 × 7 = 700 going up, 50 × 0.5 × 7 = 175 going down.
        std::int64_t impact;
    };
    const Row rows[] = {
        {"up 3 % rounds up to 1050", 1000, 700, 2, std::nullopt, 1050,
         "Prueba $10.50 MXN en Café por 14 días", "14", 700},
        {"zone below the price: down to 950", 1000, 700, 0.5, 990, 950,
         "Prueba $9.50 MXN en Café por 14 días", "3.5", 175},
        {"zone above the price: up", 1000, 700, 2, 1200, 1050, "Prueba $10.50 MXN en Café por 14 días", "14",
         700},
        {"927 rounds up to 950: 5.6 % is too much", 900, 600, 2, std::nullopt, std::nullopt, "", "", 0},
        {"the test price would not cover cost", 1000, 1050, 2, std::nullopt, std::nullopt, "", "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiInsight> proposal = priceTestProposal(
            networkProduct("cafe", "Café", row.price, row.cost, 100), row.rate, row.zoneP75, "MXN");
        // Compares only whether there is a proposal; ASSERT stops the test here, so the
        // dereferences further down cannot meet an empty optional.
        ASSERT_EQ(proposal.has_value(), row.test.has_value());
        if (!proposal) {
            continue;
        }
        EXPECT_EQ(proposal->kind, InsightKind::priceTest);
        EXPECT_EQ(proposal->title, row.title);
        EXPECT_EQ(proposal->detail,
                  "Hoy está en " + siMoneyText(row.price) + " y se venden " + row.weekly
                      + " por semana. Medimos si deja más ganancia contra la venta del resto de"
                        " la tienda y te decimos con cuál quedarte.");
        EXPECT_EQ(proposal->impact, row.impact);
        EXPECT_EQ(proposal->price, row.test);
        ASSERT_TRUE(proposal->priceTest);
        // The reference is what a decision stores and what runs() parses later, so its format has
        // to stay the same on both sides.
        EXPECT_EQ(proposal->priceTest->reference(),
                  "pricetest:" + std::to_string(row.price) + ":" + std::to_string(*row.test) + ":14");
        EXPECT_EQ(proposal->certainty, 0.5);
        EXPECT_FALSE(proposal->key);
    }
}

// One approval is a real test; the other rows are a dismissed one, one with zero prices and days,
// one without its days and an approved reference of another sort. A reference that does not parse
// must be passed over without spoiling the good row.
TEST_F(NetworkFixture, readsTheRunningTestsFromTheApprovedDecisionsOnly)
{
    approveTest("cafe", 1000, 1050, 3);
    decide("te", "dismissed", "pricetest:1000:1050:14", db.clock.now());
    decide("azucar", "approved", "pricetest:0:0:0", db.clock.now());
    decide("sal", "approved", "pricetest:1000:1050", db.clock.now());
    decide("arroz", "approved", "po-17", db.clock.now());
    const std::vector<SiProduct> none;
    const std::vector<SiPriceTestRun> runs = SiPriceTests(context(none), rates()).runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].productId, "cafe");
    EXPECT_EQ(runs[0].test.test, 1050);
    EXPECT_EQ(runs[0].started, siInstantOf(db.clock.now().plusDays(-3)));
    // The test began 3 days ago and lasts 14. Ten days from now it is 13 days old and still
    // running; eleven days from now it is exactly 14 days old, and the end itself already counts
    // as finished.
    EXPECT_FALSE(runs[0].isFinished(siInstantOf(db.clock.now().plusDays(10))));
    EXPECT_TRUE(runs[0].isFinished(siInstantOf(db.clock.now().plusDays(11))));

    // Without the table, runs() answers with an empty list instead of letting the SQLite error
    // through.
    db.db().exec("DROP TABLE si_decisions");
    EXPECT_TRUE(SiPriceTests(context(none), rates()).runs().empty());
}

// Candidates are ranked by price times daily rate. The number proposed is the smaller of two and
// the slots left out of three, so one running test still allows two, two allow one and three allow
// none.
TEST_F(NetworkFixture, proposesAtMostTwoTestsAndNoneBeyondThreeRunning)
{
    // By revenue a day: cafe 4000, aceite 3000, frijol 2000, arroz 1000.
    const std::vector<SiProduct> products{
        networkProduct("arroz", "Arroz", 1000, 700, 100), networkProduct("frijol", "Frijol", 2000, 1400, 100),
        networkProduct("cafe", "Café", 2000, 1400, 100), networkProduct("aceite", "Aceite", 3000, 2000, 100)};
    rate = {{"arroz", 1}, {"frijol", 1}, {"cafe", 2}, {"aceite", 1}};
    const SiFindingsContext shop = context(products);
    const SiPriceTests tests(shop, rates());
    const auto proposed = [&](const std::vector<SiPriceTestRun> &runs,
                              const std::set<std::string> &excluded = {}) {
        std::vector<std::string> ids;
        for (const SiInsight &insight : tests.proposals(std::nullopt, runs, excluded)) {
            ids.push_back(insight.productId);
        }
        return ids;
    };
    const SiInstant now = shop.instant;
    // The running tests belong to products outside the catalogue, so they take up slots without
    // removing a candidate from the list.
    const auto running = [now](const char *id, int daysAgo) {
        return SiPriceTestRun{id, {500, 550, 14}, now - std::chrono::days{daysAgo}};
    };
    EXPECT_THAT(proposed({}), ElementsAre("cafe", "aceite"));
    EXPECT_THAT(proposed({running("x", 1)}), ElementsAre("cafe", "aceite"));
    EXPECT_THAT(proposed({running("x", 1), running("y", 2)}), ElementsAre("cafe"));
    EXPECT_TRUE(proposed({running("x", 1), running("y", 2), running("z", 3)}).empty());
    // An excluded product gives its place to the next in rank, so frijol moves up and there are
    // still two proposals.
    EXPECT_THAT(proposed({}, {"cafe"}), ElementsAre("aceite", "frijol"));
    // Tested 60 days ago, long finished: still resting. At 90 days it may be tried again.
    EXPECT_THAT(proposed({running("cafe", 60)}), ElementsAre("aceite", "frijol"));
    // Both dates are well past the 14 days of the test, so neither takes a slot; only the rest
    // period separates them. The limit is inclusive: day 90 is already allowed.
    EXPECT_THAT(proposed({running("cafe", 90)}), ElementsAre("cafe", "aceite"));
}

// Each refused row differs from a product that would qualify in one respect, so a failure points
// to the rule that broke. The stock must last the 14 days of the test at the current rate: 0.5 ×
// 14 = 7 is enough and 6.9 is not.
TEST_F(NetworkFixture, proposesOnlyProductsThatSellAndHaveStockForTheTest)
{
    struct Row
    {
        const char *name;
        SiProduct product;
        double rate;
        bool proposed;
    };
    SiProduct promoted = networkProduct("p", "P", 1000, 700, 100);
    promoted.promoPrice = 900;
    SiProduct inactive = networkProduct("p", "P", 1000, 700, 100);
    inactive.active = false;
    const Row rows[] = {
        {"half a unit a day, a test's stock", networkProduct("p", "P", 1000, 700, 7), 0.5, true},
        {"stock short of the test", networkProduct("p", "P", 1000, 700, 6.9), 0.5, false},
        {"selling too slowly", networkProduct("p", "P", 1000, 700, 100), 0.49, false},
        {"on promotion", promoted, 2, false},
        {"no cost", networkProduct("p", "P", 1000, 0, 100), 2, false},
        {"cost not below the price", networkProduct("p", "P", 1000, 1000, 100), 2, false},
        {"inactive", inactive, 2, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SiProduct> products{row.product};
        rate = {{"p", row.rate}};
        const SiFindingsContext shop = context(products);
        EXPECT_EQ(SiPriceTests(shop, rates()).proposals(std::nullopt, {}, {}).size(), row.proposed ? 1u : 0u);
    }

    // The first candidate cannot move 5 % or less; the next one is tried.
    const std::vector<SiProduct> products{networkProduct("caro", "Caro", 900, 600, 100),
                                          networkProduct("p", "P", 1000, 700, 100)};
    rate = {{"caro", 3}, {"p", 1}};
    const SiFindingsContext shop = context(products);
    const std::vector<SiInsight> found = SiPriceTests(shop, rates()).proposals(std::nullopt, {}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].productId, "p");
}

// Calling results() does two things: it returns the advice and it stores the learned elasticity,
// which is read back at the end. The rate map stays empty because the outcome is measured from the
// recorded sales.
TEST_F(NetworkFixture, aFinishedTestSaysKeepOrGoBackAndLearnsTheElasticity)
{
    // The test started 20 days ago at 1550 against 1500. The 14 days before it sold 20 units of café,
    // the 14 during it 18; the rest of the store sold 100 units in each; promoted lines count nowhere.
    const Timestamp started = db.clock.now().plusDays(-20);
    {
        // One transaction around the many inserts spares SQLite a commit for each sale.
        SQLite::Transaction writing(db.db());
        for (int i = 0; i < 20; ++i) {
            // The sales run hourly from day −13, which keeps all 20 inside the 14 days before the
            // start. Bread adds 20 × 5 = 100 units, the measure of how the rest of the store sold.
            sell(started.plusDays(-13).plusSeconds(i * 3600),
                 Json::array({soldLine("cafe", 1), soldLine("pan", 5)}));
        }
        for (int i = 0; i < 18; ++i) {
            sell(started.plusDays(1).plusSeconds(i * 3600), Json::array({soldLine("cafe", 1)}));
        }
        // Bread again sells 100, so the store as a whole did not change and the café expected
        // during the test stays at 20. The 50 units on "2x1" would turn the drop into a rise if
        // they were counted.
        sell(started.plusDays(2), Json::array({soldLine("pan", 100), soldLine("cafe", 50, "2x1")}));
        // One day too early for the comparison window; with these 40 units the earlier sales would
        // be 60 instead of 20.
        sell(started.plusDays(-15), Json::array({soldLine("cafe", 40)}));
        writing.commit();
    }
    decide("cafe", "approved", "pricetest:1500:1550:14", started);
    // An elasticity already known for another product, there to show that learning adds to the
    // stored map and does not replace it.
    writeState("elasticity", Json{{"otro", -0.7}});

    const std::vector<SiProduct> products{
        networkProduct("cafe", "Café de olla", 1550, 1000, 50, "Abarrotes")};
    const SiFindingsContext shop = context(products);
    const SiPriceTests tests(shop, rates());
    const std::vector<SiInsight> results = tests.results(tests.runs());
    ASSERT_EQ(results.size(), 1u);
    const SiInsight &result = results[0];
    EXPECT_EQ(result.kind, InsightKind::priceTestResult);
    // Before, 20 units earned 1500 − 1000 = 500 each, 10000 in all. During the test 18 units
    // earned 550 each, 9900. The test lost 100 over two weeks, or 50 a week, so the old price
    // wins; impact carries the loss as a positive amount.
    EXPECT_EQ(result.title, "Regresa Café de olla a $15.00 MXN");
    EXPECT_EQ(result.detail,
              "En la prueba de 14 días la venta bajó 10 % contra lo esperado y dejó $0.50 MXN menos"
              " a la semana.");
    EXPECT_EQ(result.impact, 50);
    EXPECT_EQ(result.price, 1500);
    EXPECT_NEAR(result.certainty, 0.506, 0.0005);
    EXPECT_FALSE(result.priceTest);

    // −3.213 measured, weighed against the category's prior with variance 1.
    const double prior = -store.engine().knowledge().categoryFor("Abarrotes", "Café de olla").elasticity;
    const double measured = std::log(18.0 / 20.0) / std::log(1550.0 / 1500.0);
    // The variance of the log of a ratio of two counts is about 1/20 + 1/18, scaled by the squared
    // log of the price change. That gives about 98, against 1 for the prior, so a measurement from
    // so few sales moves the learned value only about 1 % of the way.
    const double variance = (1.0 / 20 + 1.0 / 18) / std::pow(std::log(1550.0 / 1500.0), 2);
    const std::optional<Json> learned = elasticities();
    ASSERT_TRUE(learned);
    EXPECT_NEAR((*learned)["cafe"].get<double>(), (measured / variance + prior) / (1 / variance + 1), 1e-9);
    // Still there after the new entry was stored.
    EXPECT_EQ((*learned)["otro"], -0.7);
}

// Covers three ways a test can end without a measured answer: too few sales, a price that is no
// longer the tested one, and a test that has not finished.
TEST_F(NetworkFixture, aTestWithTooFewSalesGoesBackAndOneRepricedMeanwhileSaysNothing)
{
    const Timestamp started = Timestamp::parseIso(QStringLiteral("2024-05-03T23:30:00.000Z"));
    // Fifteen days after the start, so the 14 days are over by the time the first context is
    // built.
    db.clock.set(started.plusDays(15));
    for (int i = 0; i < 10; ++i) {
        sell(started.plusDays(-2).plusSeconds(i), Json::array({soldLine("abc", 1)}));
    }
    for (int i = 0; i < 9; ++i) {
        sell(started.plusDays(2).plusSeconds(i), Json::array({soldLine("abc", 1)}));
    }
    decide("abc", "approved", "pricetest:1000:1050:14", started);

    std::vector<SiProduct> products{networkProduct("abc", "Galletas", 1050, 700, 50)};
    {
        const SiFindingsContext shop = context(products);
        const SiPriceTests tests(shop, rates());
        const std::vector<SiInsight> results = tests.results(tests.runs());
        ASSERT_EQ(results.size(), 1u);
        // The key joins the product and the date of the start, so a later test of the same product
        // gets a key of its own.
        EXPECT_EQ(results[0].key, "pricetest-result:abc:2024-05-03");
        // The advice is to go back even though the few sales counted earned more at the test
        // price: with this little evidence the amounts do not decide.
        EXPECT_EQ(results[0].title, "Regresa Galletas a $10.00 MXN");
        EXPECT_EQ(results[0].detail,
                  "En 14 días se vendió muy poco para saber si conviene: mejor volver al precio de antes.");
        EXPECT_EQ(results[0].certainty, 0.5);
        // 9 × 350 − 10 × 300 = 150 over two weeks.
        EXPECT_EQ(results[0].impact, 75);
        EXPECT_FALSE(elasticities()) << "too few sales teach nothing";
    }

    // Neither the base price 1000 nor the test price 1050. Someone has already chosen another
    // price, so advice to keep or go back no longer fits.
    products[0].price = 1100;
    const SiFindingsContext repriced = context(products);
    const SiPriceTests tests(repriced, rates());
    EXPECT_TRUE(tests.results(tests.runs()).empty());

    // The clock goes back to day 13 and the price to the tested one, so that the unfinished test
    // is the only reason left for silence. Both must change before the context is built.
    db.clock.set(started.plusDays(13));
    products[0].price = 1050;
    const SiFindingsContext running = context(products);
    const SiPriceTests stillRunning(running, rates());
    EXPECT_TRUE(stillRunning.results(stillRunning.runs()).empty());
}

// Arguments after the product are its daily rate, the factor by which the weather raises sales
// (1.3 is the "30 %" of the text), a number of days, the engine's own order if there is one, and
// the words for the weather.
TEST(WeatherProposal, ordersForTheForecastDaysAndIncludesTheEnginesOrder)
{
    const SiWeatherWords heat{"El SMN pronostica 35 °C el jueves en Centro", "Viene calor",
                              "Cuando hace más calor de lo normal"};
    const SiProduct helado = networkProduct("helado", "Paleta de hielo", 1500, 800, 5);

    const std::optional<SiInsight> own = weatherProposal(helado, 2, 1.3, 2, std::nullopt, heat);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, InsightKind::weatherDemand);
    EXPECT_EQ(own->title, "Viene calor: pide 8 pzas de Paleta de hielo");
    EXPECT_EQ(own->detail,
              "El SMN pronostica 35 °C el jueves en Centro. Cuando hace más calor de lo normal vendes 30 %"
              " más de este producto y tienes 5.");
    EXPECT_EQ(own->impact, 1800);
    EXPECT_EQ(own->certainty, 0.7);
    ASSERT_TRUE(own->reorder);
    EXPECT_EQ(own->reorder->quantity, 8);
    EXPECT_EQ(own->reorder->daysUntilOrder, 0);
    // The 5 in stock divided by the ordinary 2 a day; the higher sales in the heat are not worked
    // into this figure.
    EXPECT_EQ(own->reorder->daysLeft, 2.5);
    EXPECT_EQ(own->reorder->certainty, 0.7);
    EXPECT_FALSE(own->reorder->stockoutProbability);

    // The engine already wants 10. The weather's order becomes 12, neither ignoring those 10 nor
    // adding them to the 8 of before, so the shop gets one order to place. The impact stays at
    // 1800 because the engine's part is not credited to the weather.
    const std::optional<SiInsight> withEngine = weatherProposal(helado, 2, 1.3, 2, 10.0, heat);
    ASSERT_TRUE(withEngine);
    EXPECT_EQ(withEngine->title, "Viene calor: pide 12 pzas de Paleta de hielo");
    EXPECT_EQ(withEngine->impact, 1800);

    EXPECT_FALSE(weatherProposal(networkProduct("helado", "Paleta de hielo", 1500, 800, 8), 2, 1.3, 2,
                                 std::nullopt, heat))
        << "the stock covers the days";
    // A product without sales has nothing for the weather to multiply.
    EXPECT_FALSE(weatherProposal(helado, 0, 1.3, 2, std::nullopt, heat));
}

namespace {

// A hundred days of weather before the shop's today: 30 °C and dry, but every tenth day from 15 days back is
// 35 °C and every tenth from 20 days back rains 10 mm. Ice pops sell 2 a day and 5 on hot days, umbrellas 2
// and 5 on rainy days, soda more on both, rice the same every day.
class WeatherFixture : public NetworkFixture
{
protected:
    // The last 14 days are all 30 °C and dry, so the recent normal is exactly 30 and the limits in
    // the tests can be worked out by hand. The hot days are −15, −25 up to −95 and the wet ones
    // −20, −30 up to −100, so heat and rain do not fall on the same day and their effects can be
    // told apart.
    WeatherFixture()
    {
        zone.place = "Centro";
        SQLite::Transaction writing(db.db());
        for (int day = -100; day <= -1; ++day) {
            const bool hot = day <= -15 && (-day) % 10 == 5;
            const bool wet = day <= -20 && (-day) % 10 == 0;
            zone.weather.push_back(weatherDay(day, hot ? 35.0 : 30.0, wet ? 10.0 : 0.0, false));
            sell(shopTime(day, 10),
                 Json::array({soldLine("helado", hot ? 5 : 2), soldLine("paraguas", wet ? 5 : 2),
                              soldLine("refresco", hot || wet ? 6 : 2), soldLine("arroz", 2)}));
        }
        writing.commit();
        // The everyday rate, without the hot or rainy peaks. With a stock of 1 each, no product is
        // held back by having enough on the shelf.
        rate = {{"helado", 2}, {"paraguas", 2}, {"refresco", 2}, {"arroz", 2}};
    }

    // The instant is the shop's midnight put into UTC: whole days minus the shop's offset. Without
    // the offset a day's weather would not line up with that day's sales.
    static SiWeatherDay weatherDay(int day, std::optional<double> tmax, std::optional<double> rainMm,
                                   bool forecast, std::optional<double> rainProb = std::nullopt)
    {
        return SiWeatherDay{
            SiInstant{std::chrono::days{shopToday() + day} + std::chrono::hours{-shopOffsetHours}}, tmax,
            rainMm, rainProb, forecast};
    }

    std::vector<SiInsight> found(const std::map<std::string, double> &reorders = {})
    {
        const SiFindingsContext shop = context(products);
        return weatherInsights(shop, zone, reorders, rates());
    }

    // Starts with past weather only; a test appends its forecast after it, which keeps the days in
    // order.
    SiZoneData zone;
    std::vector<SiProduct> products{networkProduct("helado", "Paleta", 1500, 800, 1),
                                    networkProduct("paraguas", "Paraguas", 9000, 5000, 1),
                                    networkProduct("refresco", "Refresco", 1800, 1100, 1),
                                    networkProduct("arroz", "Arroz", 2500, 1500, 1)};
};

} // namespace

// Umbrellas sell the same in the heat and rice sells the same on all days, so neither may appear.
// The day named in the text comes from the forecast's date in the shop's time zone.
TEST_F(WeatherFixture, heatForecastOrdersWhatSellsMoreOnHotDays)
{
    zone.weather.push_back(weatherDay(1, 36.0, 0.0, true));
    const std::vector<SiInsight> insights = found();
    ASSERT_EQ(insights.size(), 2u);
    EXPECT_EQ(insights[0].productId, "helado");
    EXPECT_EQ(insights[1].productId, "refresco");
    EXPECT_THAT(insights[0].title, ::testing::StartsWith("Viene calor: pide "));
    // Tomorrow, 1 July 2026, is a Wednesday.
    EXPECT_THAT(insights[0].detail,
                ::testing::StartsWith("El SMN pronostica 36 °C el miércoles en Centro. Cuando hace"
                                      " más calor de lo normal vendes "));

    // An engine order of 10 is included in the weather's order.
    const std::vector<SiInsight> withEngine = found({{"helado", 10.0}});
    ASSERT_FALSE(withEngine.empty());
    // The order has to exceed the engine's 10, since the hot day's extra sales come on top of it.
    EXPECT_GT(withEngine[0].reorder->quantity, 10.0);
}

// The normal is 30 °C, so 32.5 is the first temperature that counts as hot. Rain needs both its
// probability and its amount, and the rain rows keep to 30 °C so that heat cannot produce a
// finding in their place.
TEST_F(WeatherFixture, hotMeansTwoAndAHalfDegreesOverTheLastTwoWeeksAndRainSixtyPercentAndFiveMillimetres)
{
    struct Row
    {
        const char *name;
        SiWeatherDay forecast;
        std::vector<std::string> products;
        const char *titleStart;
    };
    const Row rows[] = {
        {"32.5 °C is hot", weatherDay(2, 32.5, 0.0, true), {"helado", "refresco"}, "Viene calor"},
        {"32.4 °C is not", weatherDay(2, 32.4, 0.0, true), {}, ""},
        {"a forecast for today counts",
         weatherDay(0, 32.5, 0.0, true),
         {"helado", "refresco"},
         "Viene calor"},
        {"4 days ahead is too far", weatherDay(4, 40.0, 0.0, true), {}, ""},
        {"rain at 60 % and 5 mm",
         weatherDay(1, 30.0, 5.0, true, 60.0),
         {"paraguas", "refresco"},
         "Viene lluvia"},
        {"rain at 59 %", weatherDay(1, 30.0, 5.0, true, 59.0), {}, ""},
        {"rain of 4.9 mm", weatherDay(1, 30.0, 4.9, true, 90.0), {}, ""},
    };
    const SiZoneData past = zone;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from past weather alone; otherwise the forecasts of earlier rows
        // would pile up and trigger findings of their own.
        zone = past;
        zone.weather.push_back(row.forecast);
        std::vector<std::string> ids;
        for (const SiInsight &insight : found()) {
            ids.push_back(insight.productId);
            EXPECT_THAT(insight.title, ::testing::StartsWith(row.titleStart));
        }
        EXPECT_EQ(ids, row.products);
    }

    // Heat and rain together: soda gets the heat's order only.
    zone = past;
    zone.weather.push_back(weatherDay(1, 36.0, 10.0, true, 80.0));
    std::vector<std::string> titles = networkTitlesOf(found());
    // Three findings for three products: soda reacts to both kinds of weather and would otherwise
    // be ordered twice.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_THAT(titles[1], ::testing::StartsWith("Viene lluvia"));
    EXPECT_THAT(titles[2], ::testing::StartsWith("Viene calor"));

    // 44 days of past weather are too few.
    zone.weather.erase(zone.weather.begin(), zone.weather.begin() + 56);
    EXPECT_TRUE(found().empty());
}

// The weather's orders worked out a day of history and a product at a time, or a week and three, are
// the ones worked out at once: each product's days read once, no product skipped or counted twice at
// a slice's edge, the engine's order included.
TEST_F(WeatherFixture, ordersWorkedOutInSlicesAreTheOnesWorkedOutAtOnce)
{
    struct Row
    {
        const char *name;
        SiWeatherDay forecast;
    };
    const Row rows[] = {{"heat", weatherDay(1, 36.0, 0.0, true)},
                        {"rain", weatherDay(1, 30.0, 10.0, true, 80.0)},
                        {"heat and rain", weatherDay(1, 36.0, 10.0, true, 80.0)}};
    // Turns each finding into one line so that whole lists can be compared and a mismatch is
    // readable. It reads reorder without a check, which holds for weather findings because each
    // carries an order.
    const auto shape = [](const std::vector<SiInsight> &insights) {
        std::vector<std::string> lines;
        lines.reserve(insights.size());
        for (const SiInsight &insight : insights) {
            lines.push_back(insight.productId + " " + insight.title + " " + insight.detail + " "
                            + std::to_string(insight.impact) + " "
                            + std::to_string(insight.reorder->quantity));
        }
        return lines;
    };
    const SiZoneData past = zone;
    // Gives the umbrellas an engine order, so the rain cases also carry that quantity through the
    // slices.
    const std::map<std::string, double> reorders{{"paraguas", 4.0}};
    const SiRateOf rateOf = rates();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        zone = past;
        zone.weather.push_back(row.forecast);
        const std::vector<std::string> atOnce = shape(found(reorders));
        // Guards the comparison: two empty lists would be equal and prove nothing.
        ASSERT_GE(atOnce.size(), 2u);
        // The first number is days of history per step, the second products per step. A hundred
        // days do not divide by 7 nor four products by 3, so the second pair also ends on slices
        // that are only partly filled.
        for (const SiWeatherSlices slices : {SiWeatherSlices{1, 1}, SiWeatherSlices{7, 3}}) {
            SCOPED_TRACE(slices.historyDays);
            const SiFindingsContext shop = context(products);
            SiWeatherPass pass(shop, zone, reorders, rateOf, slices);
            // step() does one slice and returns false once nothing is left; the findings are taken
            // only after that.
            while (pass.step()) {
            }
            EXPECT_EQ(shape(pass.takeFound()), atOnce);
        }
    }
}

namespace {

// A zone around "Centro" that prices coffee between $18.01 and $22.00.
class ZoneFixture : public NetworkFixture
{
protected:
    // The lower edge is 1801 rather than 1800 so that rounding matters: a price on a step of 50
    // must go up to 1850, as 1800 would still lie below the band. The rate of 10/7 a day makes
    // exactly 10 units a week.
    ZoneFixture()
    {
        zone.place = "Centro";
        zone.prices["cafe"] = SiZonePrice{2000, 1801, 2200, 7, true};
        rate = {{"cafe", 10.0 / 7}};
    }

    // By default a product that came with the catalogue and that the shop has not priced yet,
    // since its price is 0.
    void starterProduct(const std::string &id, const std::string &code, std::int64_t price = 0,
                        const char *source = "base")
    {
        catalogueRow(id, code, price, 0, source);
    }
    std::vector<SiInsight> found(const std::set<std::string> &skip = {})
    {
        const SiFindingsContext shop = context(products);
        return zoneInsights(shop, zone, skip, rates());
    }

    SiZoneData zone;
    std::vector<SiProduct> products{networkProduct("cafe", "Café", 1500, 1000, 20)};
};

} // namespace

// The expected gain is taken from zonePriceMove with the same inputs, so the test checks that
// zoneInsights passes on the right cost, elasticity, margin and weekly units without fixing the
// gain's value.
TEST_F(ZoneFixture, aPriceBelowTheZonesBandMovesUpToItsEdge)
{
    const SiCategory &category = store.engine().knowledge().categoryFor("Abarrotes", "Café");
    const std::optional<SiZoneMove> move =
        zonePriceMove(1000, 1500, zone.prices["cafe"], -category.elasticity, category.minMarginPct, 10);
    ASSERT_TRUE(move);
    ASSERT_EQ(move->price, 1850);

    std::vector<SiInsight> insights = found();
    ASSERT_EQ(insights.size(), 1u);
    EXPECT_EQ(insights[0].kind, InsightKind::zonePrice);
    EXPECT_EQ(insights[0].title, "Café está abajo del precio de tu zona");
    EXPECT_EQ(insights[0].detail,
              "Tú en $15.00 MXN. 7 negocios en Centro lo venden entre $18.01 MXN y $22.00 MXN"
              " (precio estándar, sin promociones). Con $18.50 MXN dejarías más a la semana.");
    EXPECT_EQ(insights[0].price, 1850);
    EXPECT_EQ(insights[0].impact, move->weeklyGain);
    EXPECT_EQ(insights[0].certainty, 0.6);

    // A learned elasticity takes the category's place and makes the finding surer.
    writeState("elasticity", Json{{"cafe", -0.5}});
    insights = found();
    ASSERT_EQ(insights.size(), 1u);
    EXPECT_EQ(insights[0].impact,
              zonePriceMove(1000, 1500, zone.prices["cafe"], -0.5, category.minMarginPct, 10)->weeklyGain);
    EXPECT_EQ(insights[0].certainty, 0.8);

    EXPECT_TRUE(found({"cafe"}).empty()) << "skipped";
    // Prices that are not local come from the wider state, and the text must say so. The changes
    // from here on build on each other: the promotion is added to this same zone.
    zone.prices["cafe"].local = false;
    EXPECT_THAT(found()[0].detail, ::testing::HasSubstr("7 negocios en tu estado lo venden"));
    products[0].promoPrice = 1200;
    EXPECT_TRUE(found().empty()) << "on promotion";
}

// Seven products qualify, with 11 to 17 stores, and the five with the most stores are named in
// falling order. The last of them, base-7, is the one marked as not local, so its text speaks of
// the state while base-6 names the place.
TEST_F(ZoneFixture, namesTheFiveUnpricedStarterProductsMostStoresSell)
{
    for (int i = 1; i <= 7; ++i) {
        starterProduct("base-" + std::to_string(i), "75" + std::to_string(i));
        zone.missing.push_back(SiZoneMissing{"75" + std::to_string(i), 1500, 10 + i, 40, i != 7});
    }
    starterProduct("priced", "760", 1200);
    starterProduct("own", "761", 0, "register");
    // With 99 stores these two would head the list if they were let in. One already has a price
    // and the other is the shop's own product, so neither is missing.
    zone.missing.push_back(SiZoneMissing{"760", 1500, 99, 40, true});
    zone.missing.push_back(SiZoneMissing{"761", 1500, 99, 40, true});

    const std::vector<SiInsight> insights = found();
    std::vector<std::string> ids;
    for (const SiInsight &insight : insights) {
        ids.push_back(insight.productId);
    }
    // After the coffee's zone price.
    EXPECT_THAT(ids, ElementsAre("cafe", "base-7", "base-6", "base-5", "base-4", "base-3"));
    const SiInsight &most = insights[1];
    EXPECT_EQ(most.kind, InsightKind::missingProduct);
    EXPECT_EQ(most.title, "Te falta Producto base-7");
    EXPECT_EQ(most.detail,
              "Se vende en 17 negocios en tu estado a $15.00 MXN de precio típico, y tú no lo tienes.");
    EXPECT_EQ(insights[2].detail,
              "Se vende en 16 negocios en Centro a $15.00 MXN de precio típico, y tú no lo tienes.");
    EXPECT_EQ(most.impact, 3000);
    EXPECT_EQ(most.certainty, 0.6);
    ASSERT_TRUE(most.newProduct);
    EXPECT_EQ(most.newProduct->code, "757");
    EXPECT_EQ(most.newProduct->department, "Abarrotes");
    EXPECT_EQ(most.newProduct->price, 1500);

    // A change of currency silences the coffee's zone price as well as the missing products,
    // because comparing pesos with dollars would give false advice.
    store.engine().setCurrency("USD");
    EXPECT_TRUE(found().empty()) << "the zone's figures are in pesos";
}

// The zone may list more codes than one statement can bind, so they cannot all go into a single
// query. Forty starter products are scattered among the codes, and the best of them sits at
// position 39000, past the first 32766, so looking up only a first batch would miss it.
TEST_F(ZoneFixture, aZoneOfFortyThousandMissingCodesIsAnswered)
{
    // A stock SQLite build binds at most 32766 values per statement; this machine's allows more.
    sqlite3_limit(db.db().getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 32766);
    {
        SQLite::Transaction writing(db.db());
        for (int i = 0; i < 40000; ++i) {
            const std::string code = std::to_string(7500000 + i);
            if (i % 1000 == 0) {
                starterProduct("base-" + code, code);
            }
            zone.missing.push_back(SiZoneMissing{code, 1000, i, 28, true});
        }
        writing.commit();
    }
    const std::vector<SiInsight> insights = found();
    // The coffee's zone price and the five missing products.
    ASSERT_EQ(insights.size(), 6u);
    EXPECT_EQ(insights[1].productId, "base-7539000");
}

namespace {

SiProduct starter(const char *id, const char *description, const char *department, double stock,
                  std::int64_t cost = 1000)
{
    return networkProduct(id, description, 1500, cost, stock, department);
}

} // namespace

// A pair needs both products in the catalogue and active: "viejo" is inactive and "ajeno" is not
// there. Milk and coffee are listed in both orders but make one finding.
TEST_F(NetworkFixture, bundlesTheZonesPairsThatAreBothActiveHere)
{
    SiZoneData zone;
    zone.place = "Centro";
    std::vector<SiProduct> products{
        networkProduct("pan", "Pan", 1000, 600, 10), networkProduct("leche", "Leche", 2500, 1800, 10),
        networkProduct("cafe", "Café", 3000, 2000, 10), networkProduct("viejo", "Viejo", 1000, 500, 10)};
    products[3].active = false;
    zone.baskets = {{"pan", "viejo", 12, 4.0, true}, {"pan", "ajeno", 12, 4.0, true},
                    {"pan", "leche", 9, 3.0, false}, {"cafe", "pan", 5, 2.25, true},
                    {"leche", "cafe", 5, 2.0, true}, {"cafe", "leche", 5, 2.0, true}};
    rate = {{"leche", 2}};
    const std::vector<SiInsight> insights =
        networkExtras(store.engine(), products, zone, std::nullopt, rates());
    EXPECT_THAT(networkTitlesOf(insights),
                ElementsAre("Pon cerca Pan y Leche", "Pon cerca Café y Pan", "Pon cerca Leche y Café"));
    EXPECT_EQ(insights[0].kind, InsightKind::networkBundle);
    EXPECT_EQ(insights[0].productId, "pan");
    // How often the pair is bought together is shown with one decimal, so 2.25 reads as 2.2 in the
    // next finding.
    EXPECT_EQ(insights[0].detail,
              "En 9 negocios en tu estado se compran juntos 3.0 veces más de lo normal. Tenerlos"
              " a la vista ayuda a vender los dos.");
    EXPECT_THAT(insights[1].detail,
                ::testing::StartsWith("En 5 negocios en Centro se compran juntos 2.2 veces"));
    // Five percent more of a week's sales of milk: 2 × 7 × 0.05 × 2500.
    EXPECT_EQ(insights[0].impact, 1750);
    // Neither coffee nor bread has an entry in the rate map, so there are no weekly sales to take
    // five percent of. The pair is still worth showing.
    EXPECT_EQ(insights[1].impact, 0) << "bread sells nothing the model knows";
    EXPECT_EQ(insights[0].certainty, 0.6);
    EXPECT_FALSE(insights[0].reorder || insights[0].price || insights[0].promotion);
}

TEST_F(NetworkFixture, startsProductsThatNeverSoldWithAWeekOfWhatTheZoneSells)
{
    SiZoneStart start;
    // Stores and units a day for each kind of product. The keys are in lower case yet serve the
    // departments "Bebidas" and "Abarrotes".
    start.rates["bebidas"] = SiZoneRate{6, 2.0};
    start.rates["abarrotes"] = SiZoneRate{4, 1.2};
    // Recorded before load(), because networkExtras is handed the engine and no database
    // connection: what has been sold must already be known to the engine.
    sell(shopTime(-1, 10), Json::array({soldLine("vendido", 1)}));
    store.load(QStringLiteral("MXN"));

    // Beyond the five shown, "vendido" has sales, "lleno" already holds the full 14 of a week, and
    // otro2 and otro3 fall to the limit of five.
    const std::vector<SiProduct> products{starter("refresco", "Refresco de cola", "Bebidas", 3),
                                          starter("arroz", "Arroz", "Abarrotes", 0),
                                          starter("vendido", "Agua", "Bebidas", 0),
                                          starter("lleno", "Jugo", "Bebidas", 14),
                                          starter("caro", "Té helado", "Bebidas", 0, 1800),
                                          starter("regalo", "Agua mineral", "Bebidas", 0, 0),
                                          starter("otro1", "Agua de coco", "Bebidas", 0),
                                          starter("otro2", "Agua de jamaica", "Bebidas", 0),
                                          starter("otro3", "Agua de horchata", "Bebidas", 0)};
    const std::vector<SiInsight> insights =
        networkExtras(store.engine(), products, std::nullopt, start, rates());
    std::vector<std::string> ids;
    for (const SiInsight &insight : insights) {
        ids.push_back(insight.productId);
    }
    EXPECT_THAT(ids, ElementsAre("refresco", "arroz", "caro", "regalo", "otro1"));

    EXPECT_EQ(insights[0].kind, InsightKind::starterStock);
    // The 14 is the stock to start with, not the number to buy. With 3 already there, the impact
    // counts the other 11: 11 × (1500 − 1000) = 5500.
    EXPECT_EQ(insights[0].title, "Empieza con 14 de Refresco de cola");
    EXPECT_EQ(insights[0].detail,
              "Todavía no tiene ventas aquí. En 6 negocios de tu zona un producto de este tipo"
              " vende cerca de 14 a la semana, y tienes 3. Es un punto de partida a $15.00 MXN;"
              " se ajusta con tu propia venta.");
    EXPECT_EQ(insights[0].impact, 5500);
    EXPECT_EQ(insights[0].certainty, 0.5);
    EXPECT_FALSE(insights[0].reorder || insights[0].price);
    // 1.2 a day makes 8.4 a week, rounded up to whole pieces for the advice but left as 8.4 in the
    // explanation.
    EXPECT_EQ(insights[1].title, "Empieza con 9 de Arroz");
    EXPECT_THAT(insights[1].detail, ::testing::HasSubstr("vende cerca de 8.4 a la semana"));
    EXPECT_EQ(insights[2].impact, 0) << "a cost above the price leaves no margin";
    EXPECT_EQ(insights[3].impact, 14 * 1500) << "no cost: the whole price is margin";
}

// Goes through the store as the register does, with the rates taken from its loaded history
// instead of the fixture's map. Results of finished tests come first, then the zone's findings,
// then new proposals.
TEST_F(NetworkFixture, networkInsightsGatherResultsZoneAndProposalsAroundTheRunningTests)
{
    // Creates the stock and promotion tables, which the other tests do without because they pass
    // their products in by hand.
    StockSqlite(db.db(), db.clock, db.ids).migrate();
    PromotionRepository(db.db(), std::nullopt, std::nullopt, db.clock).migrate();
    const auto addProduct = [this](const char *id, std::int64_t price, std::int64_t cost) {
        catalogueRow(id, id, price, cost);
        db.db().exec(std::string("INSERT INTO stock (product_id, quantity) VALUES ('") + id + "', 100)");
    };
    addProduct("cafe", 1000, 700);
    addProduct("te", 2000, 1400);
    addProduct("pan", 1050, 700);
    {
        SQLite::Transaction writing(db.db());
        for (int day = -30; day <= -1; ++day) {
            sell(shopTime(day, 10),
                 Json::array({soldLine("cafe", 2), soldLine("te", 2), soldLine("pan", 2)}));
        }
        writing.commit();
    }
    store.load(QStringLiteral("MXN"));
    // This test is 3 days old and still running, which keeps tea from getting a proposal or,
    // later, a zone price. Bread's began 15 days ago and is due its result, and is too recent for
    // another test.
    approveTest("te", 1900, 2000, 3);
    approveTest("pan", 1000, 1050, 15);

    const auto kinds = [this](const std::set<std::string> &excluded) {
        std::vector<std::string> found;
        for (const SiInsight &insight : store.networkInsights(db.clock.now(), {}, excluded)) {
            found.push_back(std::string(nameOf(insight.kind)) + " " + insight.productId);
        }
        return found;
    };
    EXPECT_THAT(kinds({}), ElementsAre("priceTestResult pan", "priceTest cafe")) << "no zone data";

    // Written after load() and still taken into account by the next call. Tea at 2000 lies below
    // the zone's 2600 just as coffee lies below 1300, but its price must stay put while it is
    // being tested.
    writeState("zone", Json::parse(R"({"place": "Centro", "prices": {
        "cafe": {"median": 1500, "p25": 1300, "p75": 1700, "stores": 5},
        "te": {"median": 3000, "p25": 2600, "p75": 3400, "stores": 5}}})"));
    EXPECT_THAT(kinds({}), ElementsAre("priceTestResult pan", "zonePrice cafe", "priceTest cafe"));
    // Excluding coffee removes both its zone price and its proposal. Results do not depend on this
    // set in the same way: bread's is still reported.
    EXPECT_THAT(kinds({"cafe"}), ElementsAre("priceTestResult pan"));
}

// A product marked down for its stock is being cleared: a price test would raise the price it is
// sold off at. A bundle moves no price of its own.
TEST(SiNetworkInputs, takeTheEnginesPriceMovesAndItsLastOrderOfEachProduct)
{
    const auto finding = [](const char *productId) {
        SiInsight insight;
        insight.productId = productId;
        return insight;
    };
    SiInsight repriced = finding("cafe");
    repriced.price = 1200;
    SiInsight dropping = finding("te");
    dropping.dropPromotions = true;
    SiInsight firstOrder = finding("pan");
    firstOrder.reorder = SiReorder();
    firstOrder.reorder->quantity = 4;
    SiInsight laterOrder = finding("pan");
    laterOrder.reorder = SiReorder();
    laterOrder.reorder->quantity = 9;
    SiInsight markedDown = finding("yogur");
    markedDown.promotion = SiPromotion();
    markedDown.promotion->kind = SiPromotionKind::markdown;
    SiInsight bundled = finding("galleta");
    bundled.promotion = SiPromotion();
    bundled.promotion->kind = SiPromotionKind::bundle;
    // The salt finding carries no price, promotion or order and must leave no trace. For bread the
    // later order of 9 replaces the 4; the two are not added up.
    const SiNetworkInputs inputs =
        networkInputsOf({repriced, finding("sal"), dropping, firstOrder, laterOrder, markedDown, bundled});
    EXPECT_EQ(inputs.excluded, (std::set<std::string>{"cafe", "te", "yogur"}));
    EXPECT_EQ(inputs.reorders, (std::map<std::string, double>{{"pan", 9.0}}));
}
