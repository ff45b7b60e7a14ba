/*
 * Builds small registers in an in-memory database and checks, to the exact Spanish wording, the
 * cards the operational findings raise for cashiers, customers and busy hours. The fixture's
 * helpers insert rows, `insights()` computes the findings afresh from them at one fixed instant,
 * and the tests compare kind, subject, title, detail, certainty and impact. Table-driven tests
 * that reuse ids clear the tables before a row is set up, because leftovers would change the rates
 * and balances. The last tests go below the cards: they read the cash history directly, and
 * compare the event-by-event read with the one that counts older sales by the hour.
 */
#include "data/intelligence/si_operational_insights.h"

#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "support/fake_clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string_view>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using std::chrono::days;
using std::chrono::hours;

// Noon on the register's own clock, six hours west. Ages are written as offsets from this instant,
// so a row such as "22 days ago" means the same on any run.
const SiInstant opsNow = siInstantOf(Timestamp::parseIso(QStringLiteral("2026-12-15T18:00:00.000Z")));

// A register six hours west of UTC with its cashiers, customers and history written straight into
// the tables the findings read.
class OperationalInsightsFixture : public ::testing::Test
{
protected:
    // The customer tables must exist before a helper inserts into them; the body runs after
    // `database` has been built.
    OperationalInsightsFixture() { CustomerRepository(database).migrate(); }

    // Texts fill the placeholders from the first one on and `number` goes into the one after them,
    // so a statement with an integer must place its `?` last.
    void exec(const std::string &sql, const std::vector<std::string> &texts, std::int64_t number = 0)
    {
        SQLite::Statement statement(connection(), sql);
        int index = 1;
        for (const std::string &text : texts) {
            statement.bind(index++, text);
        }
        // After the texts, `index` is the next free position. A movement has 4 texts and 5
        // placeholders, so 5 >= 5 binds the amount; a history row has 4 of both, and binding a
        // fifth would throw.
        if (statement.getBindParameterCount() >= index) {
            statement.bind(index, static_cast<int64_t>(number));
        }
        statement.exec();
    }
    SQLite::Database &connection() { return database.connection(); }

    // Returns the new row's id so that a later void can name the sale it cancels. The counter is
    // shared with movements and purchases and is not reset when a test empties the tables.
    std::string history(const char *type, SiInstant at, const Json &payload)
    {
        const std::string id = "h" + std::to_string(++_ids);
        exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES (?, ?, "
             "'r1', 'u1', ?, ?)",
             {id, type, storedTimeOf(at), payload.dump()});
        return id;
    }
    std::string sale(const std::string &cashier, SiInstant at)
    {
        // An empty cashier leaves the member out of the payload altogether instead of storing an
        // empty string.
        return history("sale.recorded", at, cashier.empty() ? Json::object() : Json{{"cashierId", cashier}});
    }
    void voidOf(const std::string &cashier, SiInstant at)
    {
        // "elsewhere" is the id of no stored event, so the cashier can come from nowhere but the
        // void's own payload.
        history("sale.voided", at, Json{{"saleEventId", "elsewhere"}, {"cashierId", cashier}});
    }
    // Counted comes before expected, both in centavos: 10000 against 10250 is a close short by
    // 250.
    void close(const std::string &cashier, SiInstant at, std::int64_t counted, std::int64_t expected)
    {
        history("shift.closed", at,
                Json{{"cashierId", cashier}, {"countedCash", counted}, {"expectedCash", expected}});
    }
    // `sales` sales and `voids` voids of one cashier spread over the 14-day window `index` back.
    void window(const std::string &cashier, int index, int sales, int voids)
    {
        for (int i = 0; i < sales + voids; ++i) {
            // Ages run from `index * 14` days and 1 hour to `index * 14 + 12` days and 5 hours, so
            // no event touches a window's edge. For index 1 that is 14 days 1 hour to 26 days 5
            // hours.
            const SiInstant at = opsNow - days{index * 14 + i % 13} - hours{1 + i % 5};
            if (i < sales) {
                sale(cashier, at);
            } else {
                voidOf(cashier, at);
            }
        }
    }
    // Gives an id a name for the titles. Tests that skip this get the generic "Un cajero" instead.
    void cashier(const std::string &id, const std::string &name)
    {
        exec("INSERT INTO cashiers (id, name, pin_hash, created_at) VALUES (?, ?, 'x', "
             "'2026-01-01T00:00:00.000Z')",
             {id, name});
    }
    // `limit` is in centavos, and 0 stands for a customer without a credit limit.
    void customer(const std::string &id, const std::string &name, std::int64_t limit)
    {
        exec(
            "INSERT INTO customers (id, name, normalized_name, credit_limit, updated_at) VALUES (?, ?, ?, ?, "
            "'2026-01-01T00:00:00.000Z')",
            {id, name, name}, limit);
    }
    // Amounts are positive for both kinds; a "payment" lowers the balance and a "charge" raises
    // it. The amount column is named last so that `exec` binds it as the number.
    void movement(const std::string &customerId, const char *kind, std::int64_t amount, SiInstant at)
    {
        exec("INSERT INTO customer_movements (event_id, customer_id, kind, reference, occurred_at, amount) "
             "VALUES "
             "(?, ?, ?, '', ?, ?)",
             {"m" + std::to_string(++_ids), customerId, kind, storedTimeOf(at)}, amount);
    }
    void purchase(const std::string &customerId, std::int64_t total, SiInstant at)
    {
        exec("INSERT INTO customer_purchases (event_id, customer_id, receipt_number, credit, occurred_at, "
             "total) "
             "VALUES (?, ?, '1', 0, ?, ?)",
             {"p" + std::to_string(++_ids), customerId, storedTimeOf(at)}, total);
    }

    std::vector<SiInsight> insights()
    {
        // Nothing is kept between calls, so a test may change the tables and call again to see the
        // effect.
        return SiOperationalInsights(connection(), zone, "MXN", pesosSmallestCoin).compute(opsNow);
    }
    std::vector<SiInsight> insightsOf(InsightKind kind)
    {
        std::vector<SiInsight> found;
        // The temporary vector lives until the loop ends, so its elements can be moved out. The
        // order of the findings is kept.
        for (SiInsight &insight : insights()) {
            if (insight.kind == kind) {
                found.push_back(std::move(insight));
            }
        }
        return found;
    }

    AppDatabase database = AppDatabase::inMemory();
    // Must stay declared above `pesosSmallestCoin`, whose initializer uses it; members are
    // initialized in declaration order.
    FixedOffsetZone zone{-6h};
    // What the engine's own table of bills and coins says a peso count can tell apart.
    const std::int64_t pesosSmallestCoin = SalesIntelligence(opsNow, zone).smallestCoinOf("MXN");

private:
    int _ids = 0;
};

} // namespace

TEST_F(OperationalInsightsFixture, aSingleCashierIsJudgedByTheRules)
{
    cashier("c1", "Ana");
    // Half a year of windows: a single cashier never reaches the model's 19.
    for (int index = 1; index <= 12; ++index) {
        // One void in each of the 7 latest of these windows and none in the 5 older ones: a shop
        // where voids are rare.
        window("c1", index, 60, index <= 7 ? 1 : 0);
    }
    // 8 voids over 40 sales is the 20.0 % of the detail; the rate is taken over sales, not over
    // sales plus voids.
    window("c1", 0, 40, 8);
    for (int day : {1, 4, 9}) {
        close("c1", opsNow - days{day}, 10000, 10250);
    }
    // An exact close and, below, one that is 300 over: neither counts as a shortage, and the
    // surplus is not set off against the missing 750.
    close("c1", opsNow - days{2}, 10000, 10000);
    close("c1", opsNow - days{3}, 10300, 10000);
    // A close without a counted amount must not be read as 900 pesos missing.
    history("shift.closed", opsNow - days{5}, Json{{"cashierId", "c1"}, {"expectedCash", 90000}});
    const std::vector<SiInsight> found = insights();
    // The size also proves that the 760 sales stored here raise no peak hour card. The void card
    // comes before the shortage card.
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].kind, InsightKind::voidAnomaly);
    EXPECT_EQ(found[0].productId, "cajero:c1");
    EXPECT_EQ(found[0].title, "Ana cancela más de lo normal");
    EXPECT_EQ(found[0].detail,
              "8 cancelaciones en 40 ventas en 14 días (20.0 %), contra 1.5 % de lo normal en la "
              "tienda. Revisa sus tickets cancelados.");
    EXPECT_EQ(found[0].certainty, 0.85);
    EXPECT_EQ(found[0].impact, 0);
    EXPECT_EQ(found[1].kind, InsightKind::cashShortage);
    EXPECT_EQ(found[1].title, "Faltantes repetidos en los cortes de Ana");
    EXPECT_EQ(found[1].detail, "3 cortes con faltante en 14 días, $7.50 MXN en total.");
    // Three closes short by 250 make 750 centavos, the $7.50 of the detail.
    EXPECT_EQ(found[1].impact, 750);
    EXPECT_EQ(found[1].certainty, 0.9);
    EXPECT_FALSE(found[1].dropPromotions);
}

// A count cannot come out shorter than the smallest coin (50 centavos for pesos): a close short by
// less is counting noise. Each row is a cashier of its own over the last 14 days.
TEST_F(OperationalInsightsFixture, aCloseShortByLessThanTheSmallestCoinIsNoShortage)
{
    struct Row
    {
        const char *name;
        // Centavos missing from the successive closes of one cashier.
        std::vector<std::int64_t> shortBy;
        const char *detail; // empty when no card
    };
    // A card takes three closes that are short by at least the coin. 49 falls under it and 50
    // meets it, and in the last row the 5 is dropped, so the sum is 600 and not 605.
    const std::vector<Row> rows{
        {"six closes short by a few centavos", {9, 5, 3, 7, 1, 9}, ""},
        {"three closes short by 49 centavos", {49, 49, 49}, ""},
        {"three closes short by the coin",
         {50, 50, 50},
         "3 cortes con faltante en 14 días, $1.50 MXN en total."},
        {"two real shortages among noise", {100, 200, 5, 8}, ""},
        {"the noise is left out of the sum",
         {100, 200, 300, 5},
         "3 cortes con faltante en 14 días, $6.00 MXN en total."},
    };
    // The rows sit on both sides of 50; with another smallest coin their expectations would no
    // longer mean anything.
    ASSERT_EQ(pesosSmallestCoin, 50);
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const std::string id = "c" + std::to_string(at);
        // Closes go on successive days from yesterday back. The longest row has six, so all of
        // them stay inside the 14 days.
        int day = 1;
        for (const std::int64_t missing : rows[at].shortBy) {
            close(id, opsNow - days{day++}, 100000 - missing, 100000);
        }
    }
    // One read serves all rows, so this also shows that the shortages of different cashiers are
    // not added together.
    const std::vector<SiInsight> found = insightsOf(InsightKind::cashShortage);
    for (std::size_t at = 0; at < rows.size(); ++at) {
        SCOPED_TRACE(rows[at].name);
        const std::string subject = "cajero:c" + std::to_string(at);
        const auto card = std::find_if(found.begin(), found.end(), [&](const SiInsight &insight) {
            return insight.productId == subject;
        });
        if (std::string_view(rows[at].detail).empty()) {
            EXPECT_EQ(card, found.end());
        } else if (card == found.end()) {
            // Records the failure without dereferencing the end iterator, and lets the remaining
            // rows be checked.
            ADD_FAILURE() << "no card";
        } else {
            EXPECT_EQ(card->detail, rows[at].detail);
        }
    }
}

TEST_F(OperationalInsightsFixture, theVoidRuleWantsEnoughSalesARateAboveFivePercentAndAnUnlikelyCount)
{
    struct Row
    {
        const char *name;
        bool shopHistory;
        int sales, voids;
        // The part of the detail that gives the shop's normal rate, or null when no card is
        // expected.
        const char *usual;
    };
    // 10 voids in 19 sales is over half, yet there are too few sales to judge. 3 in 60 and 2 in 40
    // are both exactly 5 %, which is not above the limit.
    const Row rows[] = {
        {"19 sales and 10 voids", true, 19, 10, nullptr},
        {"60 sales and 3 voids is exactly 5 %", true, 60, 3, nullptr},
        {"40 sales and 2 voids", true, 40, 2, nullptr},
        {"40 sales and 8 voids", true, 40, 8, "contra 1.0 % de lo normal"},
        // Without shop history the prior is wide: 8 in 40 is not yet unlikely, 20 in 40 is.
        {"no shop history, 8 of 40", false, 40, 8, nullptr},
        {"no shop history, 20 of 40", false, 40, 20, "contra 2.5 % de lo normal"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        connection().exec("DELETE FROM si_history");
        if (row.shopHistory) {
            // The normal rate comes from another cashier's sales 28 to 42 days back, 4 voids in
            // 400, outside the window being judged.
            window("c9", 2, 400, 4);
        }
        window("c1", 0, row.sales, row.voids);
        const std::vector<SiInsight> found = insightsOf(InsightKind::voidAnomaly);
        // Stops the test on a wrong count, so `found[0]` is not read from an empty vector.
        ASSERT_EQ(found.size(), row.usual != nullptr ? 1U : 0U);
        if (row.usual != nullptr) {
            // No row in `cashiers` belongs to c1 here, hence the title without a name.
            EXPECT_EQ(found[0].title, "Un cajero cancela más de lo normal");
            EXPECT_NE(found[0].detail.find(row.usual), std::string::npos) << found[0].detail;
        }
    }
}

TEST_F(OperationalInsightsFixture, chargesAVoidWithoutCashierToTheVoidedSalesCashier)
{
    cashier("c2", "Beto");
    window("c9", 2, 400, 4);
    // One voided sale is older than the half year read, the others are in it.
    const std::string old = sale("c2", opsNow - days{300});
    for (int i = 0; i < 40; ++i) {
        const std::string id = sale("c2", opsNow - days{1 + i % 10});
        if (i < 7) {
            // The voids lie between 24 and 18 hours back and carry no cashier. The first cancels
            // the old sale, the other six cancel sales of the last days.
            history("sale.voided", opsNow - days{1} + hours{i}, Json{{"saleEventId", i == 0 ? old : id}});
        }
    }
    const std::vector<SiInsight> found = insightsOf(InsightKind::voidAnomaly);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].productId, "cajero:c2");
    // Seven voids means the old sale's void was charged too; without it there would be 6. The
    // sales stay at 40 because the old one is outside the window. The 33 characters end inside
    // "14".
    EXPECT_EQ(found[0].detail.substr(0, 33), "7 cancelaciones en 40 ventas en 1");
}

TEST_F(OperationalInsightsFixture, theModelDecidesOnceTheShopHasEnoughHistory)
{
    cashier("c1", "Ana");
    cashier("c2", "Beto");
    // Two cashiers fill 24 earlier windows; their voids were high long ago and low lately.
    for (const char *id : {"c1", "c2"}) {
        for (int index = 1; index <= 12; ++index) {
            // Windows 7 to 12 have 12 voids in 40 sales, 30 %; windows 1 to 6 have 1 in 40, 2.5 %.
            // That makes 24 windows for the shop, past the 19 the model needs.
            window(id, index, 40, index >= 7 ? 12 : 1);
        }
    }
    // Beto voids well above the recent shop rate, which the rules would flag, yet within the
    // history the model weighs: the model applies and stays silent.
    window("c2", 0, 40, 8);
    EXPECT_TRUE(insightsOf(InsightKind::voidAnomaly).empty());
    // Ana voids beyond every window the shop ever had.
    window("c1", 0, 40, 30);
    const std::vector<SiInsight> found = insightsOf(InsightKind::voidAnomaly);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].productId, "cajero:c1");
    EXPECT_EQ(found[0].detail,
              "30 cancelaciones en 40 ventas en 14 días (75.0 %), contra 30.0 % típico en esta "
              "tienda. Revisa sus tickets cancelados.");
    // 0.96: the 24 earlier windows plus one give the 25, and none of them came as high as this
    // one.
    EXPECT_DOUBLE_EQ(found[0].certainty, 1.0 - 1.0 / 25.0);
}

TEST_F(OperationalInsightsFixture, theCreditRuleWeighsBalanceLimitAndLastPayment)
{
    struct Row
    {
        const char *name;
        std::int64_t limit, charged, paid;
        // Empty means that no payment is stored at all, which the detail words differently from an
        // old payment.
        std::optional<int> paidDaysAgo;
        // How the sentence about the last payment ends, or null when no card is expected.
        const char *ending;
    };
    // The share is charges less payments over the limit: (50000 - 10000) / 50000 is 80 % and
    // (55000 - 10000) / 50000 is 90 %. A payment 10 days ago keeps the 80 % quiet, one 40 days ago
    // does not save the 90 %.
    const Row rows[] = {
        {"no limit", 0, 50000, 0, std::nullopt, nullptr},
        {"80 % and paid 10 days ago", 50000, 50000, 10000, 10, nullptr},
        {"79 % and never paid", 50000, 39500, 0, std::nullopt, nullptr},
        {"80 % and never paid", 50000, 40000, 0, std::nullopt, "nunca ha abonado"},
        {"90 % and paid 40 days ago", 50000, 55000, 10000, 40, "no abona desde hace más de 30 días"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both tables are emptied because k1 is inserted anew and old movements would add to its
        // balance.
        connection().exec("DELETE FROM customers; DELETE FROM customer_movements");
        customer("k1", "Doña Rosa", row.limit);
        movement("k1", "charge", row.charged, opsNow - days{50});
        if (row.paidDaysAgo) {
            movement("k1", "payment", row.paid, opsNow - days{*row.paidDaysAgo});
        }
        const std::vector<SiInsight> found = insightsOf(InsightKind::creditRisk);
        ASSERT_EQ(found.size(), row.ending == nullptr ? 0U : 1U);
        if (row.ending != nullptr) {
            EXPECT_EQ(found[0].productId, "cliente:k1");
            EXPECT_EQ(found[0].title, "Doña Rosa podría no pagar");
            // `paid` counts only when a payment was stored. The balances with a card are whole
            // pesos, so dividing by 100 loses nothing: 40000 becomes "400" before the fixed ".00".
            const std::int64_t balance = row.charged - (row.paidDaysAgo ? row.paid : 0);
            EXPECT_EQ(found[0].detail, "Debe $" + std::to_string(balance / 100)
                                           + ".00 MXN (su límite es $500.00 MXN) y " + row.ending
                                           + ". Mejor no fiarle más por ahora.");
            EXPECT_EQ(found[0].impact, balance);
            EXPECT_EQ(found[0].certainty, 0.75);
        }
    }
}

TEST_F(OperationalInsightsFixture, aTrainedCreditModelNamesTheCustomersLikelyNotToPay)
{
    // A year of credit: the reliable customers pay every 20 days, the others stop paying at
    // different times.
    for (int c = 0; c < 24; ++c) {
        const std::string id = "k" + std::to_string(c);
        customer(id, "Cliente " + std::to_string(c), 100000);
        // Every third customer is a bad payer: 8 of the 24, against 16 reliable ones.
        const bool reliable = c % 3 != 0;
        // Days before now at which payments end: 30 for customer 0, 345 for customer 21, who
        // therefore pays just once, on day 360.
        const int stopsAt = reliable ? 0 : 30 + 15 * c;
        for (int day = 360; day > 0; day -= 10) {
            movement(id, "charge", 5000 + 100 * c, opsNow - days{day} - hours{c});
            if (day % 20 == 0 && day > stopsAt) {
                // A reliable payment covers exactly two charges, 2 * (5000 + 100c), so 36 charges
                // and 18 payments end at zero. A bad payer gives 2000 each time: customer 0 makes
                // 17 payments and still owes 180000 - 34000 = 146000, above the limit of 100000.
                movement(id, "payment", reliable ? 10000 + 200 * c : 2000, opsNow - days{day} + hours{3});
            }
        }
    }
    const std::vector<SiInsight> found = insightsOf(InsightKind::creditRisk);
    // How many bad payers are named is left open; what must hold is that there is at least one and
    // that no reliable customer is among them.
    ASSERT_FALSE(found.empty());
    for (const SiInsight &insight : found) {
        SCOPED_TRACE(insight.productId);
        // Recovers the customer's number from the subject: "cliente:k21" gives 21.
        const int c = std::stoi(insight.productId.substr(std::string("cliente:k").size()));
        EXPECT_EQ(c % 3, 0);
        EXPECT_GE(insight.certainty, 0.6);
        EXPECT_EQ(insight.title, "Cliente " + std::to_string(c) + " podría no pagar");
        // The percentage shown must be the card's certainty rounded to a whole number, so 0.874
        // would read as 87.
        const std::string percent = std::to_string(std::llround(insight.certainty * 100));
        EXPECT_NE(insight.detail.find(
                      ". Con el historial de fiado de esta tienda, hay " + percent
                      + " % de probabilidad de que no abone en 60 días. Mejor no fiarle más por ahora."),
                  std::string::npos)
            << insight.detail;
        EXPECT_EQ(insight.detail.substr(0, 6), "Debe $");
    }
}

TEST_F(OperationalInsightsFixture, aRegularWhoStoppedComingIsLapsed)
{
    struct Row
    {
        const char *name;
        int purchases;
        int lastDaysAgo;
        bool lapsed;
    };
    // Being lapsed takes both enough purchases and a long enough absence; the second and third
    // rows each miss one of them by a little.
    const Row rows[] = {{"8 purchases, the last 22 days ago", 8, 22, true},
                        {"8 purchases, the last 20 days ago", 8, 20, false},
                        {"7 purchases, the last 22 days ago", 7, 22, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        connection().exec("DELETE FROM customers; DELETE FROM customer_purchases");
        customer("k7", "Luis", 0);
        for (int i = 0; i < row.purchases; ++i) {
            // One purchase a week, counted back from the last. Eight of them reach 22 + 49 = 71
            // days back, within the three months the detail names.
            purchase("k7", 12345, opsNow - days{row.lastDaysAgo + 7 * i});
        }
        const std::vector<SiInsight> found = insightsOf(InsightKind::lapsedCustomer);
        ASSERT_EQ(found.size(), row.lapsed ? 1U : 0U);
        if (row.lapsed) {
            EXPECT_EQ(found[0].productId, "cliente:k7");
            EXPECT_EQ(found[0].title, "Luis dejó de venir");
            // 8 * 12345 is 98760 centavos, the $987.60, and 22 days make 3 full weeks.
            EXPECT_EQ(found[0].detail,
                      "Compraba seguido (8 veces en 3 meses, $987.60 MXN) y no viene desde hace 3 "
                      "semanas.");
            // A twelfth of what was bought: 98760 / 12 = 8230.
            EXPECT_EQ(found[0].impact, 8230);
            EXPECT_EQ(found[0].certainty, 0.7);
        }
    }
}

TEST_F(OperationalInsightsFixture, thePeakHourIsTheBusiestTwoHoursAndNeverPastMidnight)
{
    struct Row
    {
        const char *name;
        std::vector<std::pair<int, int>> salesByLocalHour;
        const char *title;
        const char *detail;
    };
    // 99 sales are too few for a card. In the second row 22 to 24 holds 60 of 110 sales, 54.5 %
    // shown as 55, against 50 for 10 to 12. In the third both pairs hold 100 of 200, so the tie
    // goes to 8:00.
    const Row rows[] = {
        {"99 sales", {{10, 99}}, nullptr, nullptr},
        {"the last hour of the day",
         {{23, 60}, {10, 30}, {11, 20}},
         "Tu hora pico es de 22:00 a 24:00",
         "Ahí cae el 55 % de los tickets. Ten dos cajas abiertas en ese horario."},
        {"equal windows: the earlier wins",
         {{8, 50}, {9, 50}, {15, 50}, {16, 50}},
         "Tu hora pico es de 8:00 a 10:00",
         "Ahí cae el 50 % de los tickets. Ten dos cajas abiertas en ese horario."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        connection().exec("DELETE FROM si_history");
        for (const auto &[hour, count] : row.salesByLocalHour) {
            for (int i = 0; i < count; ++i) {
                // Local hour h is UTC hour h + 6 on the same instant.
                const SiInstant midnightUtc = std::chrono::floor<days>(opsNow) - days{1 + i % 10};
                sale("", midnightUtc + hours{hour + 6} + std::chrono::minutes{i % 50});
            }
        }
        const std::vector<SiInsight> found = insightsOf(InsightKind::peakHour);
        ASSERT_EQ(found.size(), row.title == nullptr ? 0U : 1U);
        if (row.title != nullptr) {
            EXPECT_EQ(found[0].title, row.title);
            EXPECT_EQ(found[0].detail, row.detail);
            EXPECT_EQ(found[0].certainty, 0.9);
        }
    }
}

TEST(PeakHourTitle, endsAtMidnightAtTheLatest)
{
    EXPECT_EQ(SiOperationalInsights::peakHourTitle(0), "Tu hora pico es de 0:00 a 2:00");
    EXPECT_EQ(SiOperationalInsights::peakHourTitle(22), "Tu hora pico es de 22:00 a 24:00");
    // A two-hour span from 23 would end at 25, so it is cut to one hour.
    EXPECT_EQ(SiOperationalInsights::peakHourTitle(23), "Tu hora pico es de 23:00 a 24:00");
}

TEST_F(OperationalInsightsFixture, aStageWhoseTableIsGoneLeavesTheOthersFindings)
{
    cashier("c1", "Ana");
    // Serves two findings at once: 30 voids in 120 sales flag the cashier, and 120 sales are
    // enough for a peak hour.
    window("c1", 0, 120, 30);
    customer("k1", "Doña Rosa", 50000);
    // 45000 of 50000 is 90 % of the limit with no payment, enough for the credit card.
    movement("k1", "charge", 45000, opsNow - days{50});
    const auto kindsOf = [this] {
        std::vector<InsightKind> kinds;
        for (const SiInsight &insight : insights()) {
            kinds.push_back(insight.kind);
        }
        return kinds;
    };
    // Fixes the order of the kinds as well as their presence.
    EXPECT_EQ(kindsOf(),
              (std::vector{InsightKind::voidAnomaly, InsightKind::creditRisk, InsightKind::peakHour}));
    connection().exec("DROP TABLE customer_movements");
    EXPECT_EQ(kindsOf(), (std::vector{InsightKind::voidAnomaly, InsightKind::peakHour}));
    // Both the void and the peak hour findings read this table, so losing it takes the two that
    // were left, without an exception reaching the caller.
    connection().exec("DROP TABLE si_history");
    EXPECT_TRUE(kindsOf().empty());
    connection().exec("DROP TABLE cashiers");
    EXPECT_TRUE(kindsOf().empty());
}

TEST(SalesIntelligenceStoreOperation, writesMoneyInTheEnginesCurrency)
{
    AppDatabase database = AppDatabase::inMemory();
    CustomerRepository(database).migrate();
    FakeClock clock{Timestamp::parseIso(QStringLiteral("2026-12-15T18:00:00.000Z"))};
    SalesIntelligenceStore store{database, clock, std::make_unique<FixedOffsetZone>(-6h)};
    // Set before the findings are asked for, since their amounts are written in the currency the
    // engine has at that moment.
    store.engine().setCurrency("USD");
    database.connection().exec(
        "INSERT INTO customers (id, name, normalized_name, credit_limit, updated_at) VALUES "
        "('k1', 'Rosa', 'rosa', 1000, '2026-01-01T00:00:00.000Z');"
        "INSERT INTO customer_movements (event_id, customer_id, kind, amount, reference, "
        "occurred_at) VALUES ('m1', 'k1', 'charge', 900, '', '2026-12-01T00:00:00.000Z')");
    // Rosa owes 900 of 1000 and has never paid, so the credit rule gives the one card whose
    // amounts show the currency.
    const std::vector<SiInsight> found = store.operationalInsights(clock.now());
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].detail,
              "Debe $9.00 USD (su límite es $10.00 USD) y nunca ha abonado. Mejor no fiarle más por "
              "ahora.");
}

TEST_F(OperationalInsightsFixture, readsOnlyTheTopLevelCashMembersOfAPayload)
{
    struct Row
    {
        const char *name;
        const char *type;
        const char *payload;
        std::optional<std::string> cashier;
        std::int64_t shortage;
    };
    // Amounts are rounded before they are subtracted: 150.5 becomes 151 and 99.4 becomes 99, so 52
    // is missing, whereas rounding the difference of 51.1 would give 51. The count nested in
    // "counts" is ignored, and a close without its count has no shortage.
    const Row rows[] = {
        {"a sale", "sale.recorded", R"({"lines":[],"cashierId":"c1"})", "c1", 0},
        {"a cashier inside a line is not the sale's", "sale.recorded", R"({"lines":[{"cashierId":"c1"}]})",
         std::nullopt, 0},
        {"an empty cashier", "sale.recorded", R"({"cashierId":""})", std::nullopt, 0},
        {"a payload that does not read", "sale.recorded", R"({"cashierId":"c1",)", std::nullopt, 0},
        {"not an object", "sale.recorded", R"(["cashierId","c1"])", std::nullopt, 0},
        {"a short close, amounts rounded", "shift.closed",
         R"({"cashierId":"c2","countedCash":99.4,"expectedCash":150.5,"counts":[{"countedCash":1}]})", "c2",
         52},
        {"a close missing its count", "shift.closed", R"({"cashierId":"c2","expectedCash":150})", "c2", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        connection().exec("DELETE FROM si_history");
        // Inserted by hand because `history` takes a `Json` and could not store the text that does
        // not parse.
        exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES ('x', ?, "
             "'r1', "
             "'u1', ?, ?)",
             {row.type, storedTimeOf(opsNow - days{1}), row.payload});
        const std::vector<SiCashEvent> events = readCashHistory(connection(), opsNow - days{2});
        // Even an unreadable payload still counts as an event; it merely has no cashier.
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].cashier, row.cashier);
        EXPECT_EQ(events[0].shortage(), row.shortage);
    }
}

TEST_F(OperationalInsightsFixture, readsEveryFormOfAStoredTime)
{
    struct Row
    {
        const char *stored;
        std::optional<SiInstant> expected;
    };
    const SiInstant noon = opsNow - 6h;
    // Fractions are kept to the microsecond and offsets are applied: 06:00 at -06:00 is noon UTC.
    const Row rows[] = {
        {"2026-12-15T12:00:00.000Z", noon},
        {"2026-12-15T12:00:00.000250Z", noon + 250us},
        {"2026-12-15T12:00:00Z", noon},
        {"2026-12-15T06:00:00.000-06:00", noon},
        {"2026-12-15T12:00:00.00xZ", std::nullopt},
        {"mañana", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored);
        connection().exec("DELETE FROM si_history");
        exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES ('x', "
             "'sale.recorded', 'r1', 'u1', ?, '{}')",
             {row.stored});
        const std::vector<SiCashEvent> events = readCashHistory(connection(), opsNow - days{2});
        // Unlike a bad payload, a time that cannot be read drops the event.
        ASSERT_EQ(events.size(), row.expected ? 1U : 0U);
        if (row.expected) {
            EXPECT_EQ(events[0].at, *row.expected);
        }
    }
}

namespace {

// Sales by cashier ("-" for none) and by how many 14-day windows back from `now` they lie, with the
// events of the last window and the voids and closes listed as read.
using WindowCounts = std::map<std::pair<std::string, std::int64_t>, std::int64_t>;
using ListedEvent = std::tuple<int, std::int64_t, std::string>;

std::int64_t windowsBack(SiInstant now, SiInstant at)
{
    // An age of 13 days 23 hours gives 13 / 14 = 0, and exactly 14 days gives 1. A sale 30 hours
    // ahead floors to -2 days, and -2 / 14 is cut to 0, so future sales join the latest window.
    return std::chrono::floor<days>(now - at).count() / 14;
}

void addListed(const SiCashEvent &event, SiInstant now, WindowCounts &counts,
               std::vector<ListedEvent> &listed)
{
    const std::string cashier = event.cashier.value_or("-");
    if (event.type == SiCashEventType::sale) {
        ++counts[{cashier, windowsBack(now, event.at)}];
    }
    // Older sales are counted but not listed, since the read by the hour may return them merely as
    // sums. A sale exactly 14 days old is listed and yet counts in window 1.
    if (event.type != SiCashEventType::sale || event.at >= now - days{14}) {
        listed.emplace_back(static_cast<int>(event.type), event.at.time_since_epoch().count(), cashier);
    }
}

} // namespace

TEST_F(OperationalInsightsFixture, salesCountedByTheHourFallInTheWindowsTheirOwnTimesGive)
{
    struct Case
    {
        const char *name;
        // Moves `now` past 18:00 UTC, so that the window edges fall inside an hour and not on its
        // start.
        std::chrono::microseconds afterSix;
        // A sale stored at a time of another form, this many days before `now` at 10:15 UTC.
        std::optional<int> otherFormDaysBack;
        // Whether the read by the hour is expected to return any counted hours.
        bool counted;
    };
    // One time of another form among the older sales stops the counting altogether, and the totals
    // must still agree. Two days back it lies among the events listed one by one, so counting goes
    // on.
    const Case cases[] = {
        {"now on the hour", {}, std::nullopt, true},
        {"now within the hour", 17min + 30s + 500ms, std::nullopt, true},
        {"a time of another form in a counted hour", 17min, 100, false},
        {"a time of another form in a listed hour", 17min, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connection().exec("DELETE FROM si_history");
        const SiInstant now = opsNow + c.afterSix;
        // Sales every seven hours, and on either side of the start of every window and of the history.
        for (int hour = 0; hour < 182 * 24; hour += 7) {
            // 624 sales over 182 days, shared between no cashier and c0 to c3.
            sale(hour % 3 == 0 ? "" : "c" + std::to_string(hour % 4), now - hours{hour} - 13min);
        }
        // 14 * 13 is 182, so the last round lands on the start of the history. The one-microsecond
        // nudges show which side of an edge a sale is put on.
        for (int back = 0; back <= 13; ++back) {
            for (const std::chrono::microseconds nudge : {-1us, 0us, 1us, 59min + 0us, -59min + 0us}) {
                sale("c" + std::to_string(back % 3), now - days{14 * back} + nudge);
            }
        }
        // Just before the history starts, so neither read may return it; the sale below lies in
        // the future and must be counted alike by both.
        sale("c1", now - days{182} - 1us);
        sale("c1", now + hours{30});
        // The void names no cashier and its sale lies outside the last 14 days, where sales may
        // come back just as hourly sums. Both reads must still give the void the same cashier.
        const std::string voided = sale("c2", now - days{40});
        history("sale.voided", now - days{3}, Json{{"saleEventId", voided}});
        // An old close has to be listed as an event although sales of that age are counted.
        close("c1", now - days{50}, 900, 1000);
        if (c.otherFormDaysBack) {
            // Keeps the date and replaces the time with one that has no fraction of a second.
            const std::string day =
                storedTimeOf(now - days{*c.otherFormDaysBack}).substr(0, 10) + "T10:15:00Z";
            exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES ("
                 "'other', 'sale.recorded', 'r1', 'u1', ?, '{\"cashierId\":\"c1\"}')",
                 {day});
        }

        WindowCounts expected;
        std::vector<ListedEvent> expectedListed;
        // The event-by-event read is the reference the hourly one is measured against.
        for (const SiCashEvent &event : readCashHistory(connection(), now - days{182})) {
            addListed(event, now, expected, expectedListed);
        }
        const SiCashHistory byHour = readCashHistoryByHour(connection(), now - days{182}, now, days{14});
        WindowCounts counts;
        std::vector<ListedEvent> listed;
        for (const SiCashEvent &event : byHour.events) {
            addListed(event, now, counts, listed);
        }
        for (const SiCashSalesHour &hour : byHour.countedHours) {
            // A whole hour goes to one window, so the counts agree only if sales on both sides of
            // a window's edge are not summed into the same hour.
            counts[{hour.cashier.value_or("-"), windowsBack(now, hour.hour)}] += hour.sales;
        }
        EXPECT_EQ(!byHour.countedHours.empty(), c.counted);
        EXPECT_EQ(counts, expected);
        // Both lists are sorted because the order in which the two reads return events is not
        // compared.
        std::sort(listed.begin(), listed.end());
        std::sort(expectedListed.begin(), expectedListed.end());
        EXPECT_EQ(listed, expectedListed);
    }
}
