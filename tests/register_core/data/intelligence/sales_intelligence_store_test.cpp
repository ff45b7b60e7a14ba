/*
 * Checks how SalesIntelligenceStore keeps its demand model in step with the stored sales of a
 * branch. Events go in through applyFromBranch, which stores them and, once load or
 * loadInBackground has run, also updates the engine; a void takes its sale out again, in either
 * order of arrival. Loads that fail, overlap or repeat must leave the model with no sale counted
 * twice. Further tests cover the maps and settings the store keeps, such as the network map,
 * access, the zone maps and the promotions state, and how a sale is decoded from its payload.
 */
#include "data/intelligence/sales_intelligence_store.h"

#include "data/database/app_database.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_calendar.h"
#include "support/busy_workers.h"
#include "support/fake_clock.h"
#include "support/test_events.h"
#include "support/wait_for_task.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <array>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

Timestamp storeAt(const char *iso)
{
    return Timestamp::parseIso(QString::fromLatin1(iso));
}

Json oneLine(const char *productId, double quantity)
{
    return Json{
        {"lines", Json::array({{{"productId", productId}, {"quantity", quantity}, {"unitPrice", 1000}}})},
        {"payments", Json::array({{{"method", "cash"}, {"amount", 1000 * quantity}}})}};
}

// A register of branch-1 in a shop six hours west of UTC; the other register of the branch sells.
class SalesIntelligenceStoreFixture : public ::testing::Test
{
protected:
    // Builds the event without applying it, so that a test can let the void arrive before its
    // sale.
    Event otherRegister(EventType type, Json payload, const char *when)
    {
        return events.makeAs(QStringLiteral("branch-1"), QStringLiteral("register-2"), type,
                             std::move(payload), storeAt(when));
    }
    void pull(const Event &event)
    {
        store.applyFromBranch(event, QStringLiteral("branch-1"), QStringLiteral("register-1"));
    }
    Event pullSale(const char *productId, double quantity, const char *when)
    {
        Event sale = otherRegister(EventType::saleRecorded, oneLine(productId, quantity), when);
        pull(sale);
        return sale;
    }
    void pullVoidOf(const Event &sale, const char *when)
    {
        pull(otherRegister(EventType::saleVoided, Json{{"saleEventId", sale.id().toStdString()}}, when));
    }
    // The model's time-weighted units of a product.
    double unitsOf(const char *productId) const
    {
        // A product the model does not hold counts as 0, so a sale taken out again and one not
        // learned give the same answer.
        const ProductDemand *product = store.engine().demand().product(productId);
        return product == nullptr ? 0.0 : product->units;
    }
    double weighted(double quantity, const char *when) const
    {
        // Takes the weight from the engine under test: the checks cover which sales are learned
        // and how often, not the weighting itself.
        return quantity * store.engine().demand().weightAt(siInstantOf(storeAt(when)));
    }

    AppDatabase database = AppDatabase::inMemory();
    // Noon on 15 December in the shop's zone. The store is declared last, after the database and
    // clock it is built from, and is therefore destroyed before them.
    FakeClock clock{storeAt("2026-12-15T18:00:00.000Z")};
    TestEvents events;
    SalesIntelligenceStore store{database, clock, std::make_unique<FixedOffsetZone>(-6h)};
};

} // namespace

TEST_F(SalesIntelligenceStoreFixture, learnsEachSaleOnceWhetherItCameBeforeOrAfterTheLoad)
{
    const Event early = pullSale("p1", 2, "2026-12-14T12:00:00.000Z");
    // Before the load the sale is stored but the model stays empty; the load then reads it from
    // the history.
    EXPECT_EQ(unitsOf("p1"), 0.0);
    store.load(QStringLiteral("MXN"));
    ASSERT_TRUE(store.isLoaded());
    const double learned = weighted(2, "2026-12-14T12:00:00.000Z");
    EXPECT_DOUBLE_EQ(unitsOf("p1"), learned);
    // Delivered again by the backfill: already in the history, not learned twice.
    pull(early);
    const Event late = pullSale("p1", 3, "2026-12-15T12:00:00.000Z");
    // The same event again, this time after the load: 3 units must be added, not 6.
    pull(late);
    const double both = learned + weighted(3, "2026-12-15T12:00:00.000Z");
    EXPECT_DOUBLE_EQ(unitsOf("p1"), both);
    // A second load in the same run changes nothing.
    store.load(QStringLiteral("USD"));
    EXPECT_DOUBLE_EQ(unitsOf("p1"), both);
    EXPECT_EQ(store.engine().currency(), "MXN");
}

TEST_F(SalesIntelligenceStoreFixture, leavesVoidedSalesOutWhateverTheOrderTheyArrive)
{
    const Event voidedBefore = pullSale("p1", 4, "2026-12-10T12:00:00.000Z");
    pullVoidOf(voidedBefore, "2026-12-10T13:00:00.000Z");
    pullSale("p2", 1, "2026-12-11T12:00:00.000Z");
    store.load(QStringLiteral("MXN"));
    EXPECT_EQ(unitsOf("p1"), 0.0);
    EXPECT_DOUBLE_EQ(unitsOf("p2"), weighted(1, "2026-12-11T12:00:00.000Z"));

    // Voided after the load: unlearned.
    const Event voidedAfter = pullSale("p3", 2, "2026-12-15T10:00:00.000Z");
    EXPECT_DOUBLE_EQ(unitsOf("p3"), weighted(2, "2026-12-15T10:00:00.000Z"));
    pullVoidOf(voidedAfter, "2026-12-15T11:00:00.000Z");
    EXPECT_EQ(unitsOf("p3"), 0.0);

    // The void pulled before its sale: the sale, arriving later, is never learned.
    const Event outOfOrder =
        otherRegister(EventType::saleRecorded, oneLine("p4", 5), "2026-12-15T11:30:00.000Z");
    // The void has nothing to take back yet, so the store must still know of it when the sale
    // comes in.
    pullVoidOf(outOfOrder, "2026-12-15T11:40:00.000Z");
    pull(outOfOrder);
    EXPECT_EQ(unitsOf("p4"), 0.0);

    // Nor do voided sales count among the daily sales.
    const QHash<QString, QList<double>> daily = store.dailySales(clock.now());
    EXPECT_FALSE(daily.contains(QStringLiteral("p1")));
    EXPECT_FALSE(daily.contains(QStringLiteral("p3")));
    EXPECT_FALSE(daily.contains(QStringLiteral("p4")));
    // Slot 13 is 15 December, so 11 December is slot 13 - 4 = 9. The voided sale of the 10th would
    // also fall inside the fourteen days.
    EXPECT_EQ(daily.value(QStringLiteral("p2")).value(9), 1.0);
}

TEST_F(SalesIntelligenceStoreFixture, aLoadFailingHalfWayLeavesAFreshEngineAndIsTriedAgain)
{
    pullSale("p1", 2, "2026-12-13T12:00:00.000Z");
    pullSale("p2", 1, "2026-12-14T12:00:00.000Z");
    SQLite::Database &sql = database.connection();
    // The second sale's payload breaks the scan after the first was learned.
    sql.exec("CREATE TABLE kept_history AS SELECT * FROM si_history");
    sql.exec("DROP TABLE si_history");
    // The view takes the place of the table. For the sale of the 14th json('{') raises a malformed
    // JSON error when the row is read, while the 13th reads normally.
    sql.exec("CREATE VIEW si_history AS SELECT id, type, register_id, user_id, occurred_at,"
             " CASE WHEN occurred_at LIKE '2026-12-14%' THEN json('{') ELSE payload END AS payload"
             " FROM kept_history");
    // SQLite refuses to delete from a view without such a trigger. With it a DELETE does nothing
    // and succeeds, so the load can reach the broken payload.
    sql.exec("CREATE TRIGGER keep_history INSTEAD OF DELETE ON si_history BEGIN SELECT 1; END");

    store.load(QStringLiteral("MXN"));
    EXPECT_FALSE(store.isLoaded());
    // The 2 units of p1 learned before the error must be gone, or the next load would add them
    // again.
    EXPECT_TRUE(store.engine().demand().products().empty());

    sql.exec("DROP VIEW si_history");
    sql.exec("ALTER TABLE kept_history RENAME TO si_history");
    store.load(QStringLiteral("MXN"));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_DOUBLE_EQ(unitsOf("p1"), weighted(2, "2026-12-13T12:00:00.000Z"));
    EXPECT_DOUBLE_EQ(unitsOf("p2"), weighted(1, "2026-12-14T12:00:00.000Z"));
}

TEST_F(SalesIntelligenceStoreFixture, aBackgroundLoadCatchesUpWhatArrivesWhileTheWorkerDecodes)
{
    const Event voidedLater = pullSale("p1", 2, "2026-12-13T12:00:00.000Z");
    pullSale("p2", 1, "2026-12-14T12:00:00.000Z");
    const Event voidedAlready = pullSale("p3", 1, "2026-12-14T13:00:00.000Z");
    pullVoidOf(voidedAlready, "2026-12-14T13:10:00.000Z");
    int announced = 0;
    // The workers are held, so the decoding is still under way while the events below arrive (a
    // free worker could finish so small a history before the load even waits for it).
    BusyWorkers busy;
    QCoro::Task<> loading = store.loadInBackground(QStringLiteral("MXN"), [&announced] { ++announced; });
    EXPECT_TRUE(store.isLoading());
    EXPECT_FALSE(store.isLoaded());
    // Meanwhile: a void of a sale being learned, a new sale, a new sale voided at once, a second void
    // of the same sale and a void of one already voided.
    pullVoidOf(voidedLater, "2026-12-15T10:00:00.000Z");
    pullSale("p4", 3, "2026-12-15T10:05:00.000Z");
    const Event newAndVoided = pullSale("p5", 1, "2026-12-15T10:10:00.000Z");
    pullVoidOf(newAndVoided, "2026-12-15T10:15:00.000Z");
    // Had this second void been subtracted as well, p1 would end below 0 units.
    pullVoidOf(voidedLater, "2026-12-15T10:20:00.000Z");
    pullVoidOf(voidedAlready, "2026-12-15T10:25:00.000Z");
    // A second start while one runs does nothing.
    QCoro::Task<> again = store.loadInBackground(QStringLiteral("MXN"));
    // The workers have to be let go before waiting, since the load depends on their decoding to
    // finish.
    busy.release();
    waitForTask(std::move(again));
    waitForTask(std::move(loading));

    EXPECT_TRUE(store.isLoaded());
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(unitsOf("p1"), 0.0);
    EXPECT_DOUBLE_EQ(unitsOf("p2"), weighted(1, "2026-12-14T12:00:00.000Z"));
    EXPECT_EQ(unitsOf("p3"), 0.0);
    EXPECT_DOUBLE_EQ(unitsOf("p4"), weighted(3, "2026-12-15T10:05:00.000Z"));
    EXPECT_EQ(unitsOf("p5"), 0.0);
    // From now on every event is applied as it comes.
    pullSale("p4", 1, "2026-12-15T11:00:00.000Z");
    EXPECT_DOUBLE_EQ(unitsOf("p4"),
                     weighted(3, "2026-12-15T10:05:00.000Z") + weighted(1, "2026-12-15T11:00:00.000Z"));
}

TEST_F(SalesIntelligenceStoreFixture, aBackgroundLoadLearnsAHistoryLongerThanOneShareOnce)
{
    // More sales than the worker decodes at a time.
    constexpr int sales = 9001;
    {
        SQLite::Transaction transaction(database.connection());
        SQLite::Statement insert(
            database.connection(),
            "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
            " VALUES (?, 'sale.recorded', 'register-2', 'u', ?, ?)");
        const std::string payload = oneLine("p1", 1).dump();
        for (int sale = 0; sale < sales; ++sale) {
            insert.bind(1, "sale-" + std::to_string(sale));
            // One sale a minute, from 1 December at noon to 7 December at 18:00 UTC. The
            // conversion to qint64 matters: 9000 x 60'000'000 microseconds does not fit 32 bits.
            insert.bind(2, storeAt("2026-12-01T12:00:00.000Z")
                               .plusMicros(qint64{sale} * 60'000'000)
                               .toIso()
                               .toStdString());
            insert.bind(3, payload);
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
    waitForTask(store.loadInBackground(QStringLiteral("MXN")));
    ASSERT_TRUE(store.isLoaded());
    const ProductDemand *p1 = store.engine().demand().product("p1");
    ASSERT_NE(p1, nullptr);
    // The daily figures are unweighted, unlike units, so they must sum to exactly 9001; a share
    // lost or read twice would show here.
    double byDay = 0;
    for (const auto &[day, units] : p1->unitsByUtcDay) {
        byDay += units;
    }
    EXPECT_EQ(byDay, sales);
}

TEST_F(SalesIntelligenceStoreFixture, aLoadAskedForAtOnceTakesOverFromABackgroundOne)
{
    pullSale("p1", 2, "2026-12-13T12:00:00.000Z");
    QCoro::Task<> loading = store.loadInBackground(QStringLiteral("MXN"));
    store.load(QStringLiteral("MXN"));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_FALSE(store.isLoading());
    // The earlier task is still waited for: what it brings back must be dropped, leaving 2 units
    // and not 4.
    waitForTask(std::move(loading));
    EXPECT_DOUBLE_EQ(unitsOf("p1"), weighted(2, "2026-12-13T12:00:00.000Z"));
}

TEST_F(SalesIntelligenceStoreFixture, aFailedBackgroundLoadLeavesAFreshEngineAndIsTriedAgain)
{
    pullSale("p1", 2, "2026-12-13T12:00:00.000Z");
    SQLite::Database &sql = database.connection();
    // Without the table the load cannot read the history. It must end quietly, without the
    // callback, and stay open to another try.
    sql.exec("ALTER TABLE si_history RENAME TO si_history_kept");
    int announced = 0;
    waitForTask(store.loadInBackground(QStringLiteral("MXN"), [&announced] { ++announced; }));
    EXPECT_FALSE(store.isLoaded());
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(announced, 0);
    sql.exec("ALTER TABLE si_history_kept RENAME TO si_history");
    waitForTask(store.loadInBackground(QStringLiteral("MXN"), [&announced] { ++announced; }));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(announced, 1);
    EXPECT_DOUBLE_EQ(unitsOf("p1"), weighted(2, "2026-12-13T12:00:00.000Z"));
}

TEST_F(SalesIntelligenceStoreFixture, marksTheDaysSinceTheLastSaleOfAnEmptyShelfAtMostFiftySevenDays)
{
    pullSale("old", 1, "2026-09-06T18:00:00.000Z");
    pullSale("recent", 1, "2026-12-14T18:00:00.000Z");
    pullSale("stocked", 1, "2026-12-14T18:00:00.000Z");
    // Products the catalogue of this test does not hold.
    database.connection().exec("PRAGMA foreign_keys = OFF");
    // Zero and below both count as an empty shelf, 4 does not, and 'never' has no sale to count
    // from.
    database.connection().exec("INSERT INTO stock (product_id, quantity) VALUES ('old', 0), ('recent', -1),"
                               " ('stocked', 4), ('never', 0)");
    store.load(QStringLiteral("MXN"));
    const auto &stockouts = store.engine().demand().stockoutDays();
    // The last sale was on 6 September, 100 days before, and the run is cut to 57. For 'recent'
    // the day of the sale counts too: 14 and 15 December make 2.
    EXPECT_EQ(stockouts.at("old").size(), 57U);
    EXPECT_EQ(stockouts.at("recent").size(), 2U);
    EXPECT_FALSE(stockouts.contains("stocked"));
    EXPECT_FALSE(stockouts.contains("never"));
}

TEST_F(SalesIntelligenceStoreFixture, keepsTheNewestNetworkMapAndTheServersAccess)
{
    struct Row
    {
        Json incoming;
        int storedVersion;
    };
    // The rows build on each other in one store. A map without a version counts as 0, a higher
    // version replaces the stored one, and an equal or lower one is ignored.
    const Row rows[] = {{Json{{"place", "a"}}, 0},
                        {Json{{"version", 2}}, 2},
                        {Json{{"version", 3}}, 3},
                        {Json{{"version", 3}, {"place", "b"}}, 3},
                        {Json{{"version", 1}}, 3}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.incoming.dump());
        store.saveNetwork(row.incoming);
        EXPECT_EQ(store.readState("network")->value("version", 0), row.storedVersion);
    }
    // Neither map with a place is left: 'a' was replaced by version 2, and 'b' had the same
    // version 3 as the one already stored.
    EXPECT_FALSE(store.readState("network")->contains("place"));

    EXPECT_EQ(store.access(), SiAccess{});
    store.saveAccess(Json{{"autoApprove", {{"orders", true}}}});
    EXPECT_TRUE(store.engine().access().autoOrders);
    // A map the engine cannot read keeps the defaults in force.
    store.saveAccess(Json{{"policy", "todo"}});
    EXPECT_EQ(store.access(), SiAccess{});
}

Json profileMap(Json weekday, Json payday)
{
    return Json{{"profile", Json{{"weekday", std::move(weekday)}, {"payday", std::move(payday)}}}};
}

TEST(SalesIntelligenceStoreProfile, readsSevenWeekdayAndFourPaydayFactorsAboveZeroAndAtMostTen)
{
    const Json week = Json::array({0.8, 1.0, 1.0, 1.0, 1.0, 1.2, 10});
    const Json payday = Json::array({1.5, 1.1, 1.0, 0.9});
    struct Row
    {
        const char *name;
        std::optional<Json> map;
        bool read;
    };
    const Row rows[] = {
        {"seven and four, 10 included", profileMap(week, payday), true},
        {"no map", std::nullopt, false},
        {"no profile", Json{{"version", 2}}, false},
        {"profile not a map", Json{{"profile", Json::array({1, 2})}}, false},
        {"six weekdays", profileMap(Json::array({1, 1, 1, 1, 1, 1}), payday), false},
        {"eight weekdays", profileMap(Json::array({1, 1, 1, 1, 1, 1, 1, 1}), payday), false},
        {"three paydays", profileMap(week, Json::array({1, 1, 1})), false},
        {"no payday list", Json{{"profile", Json{{"weekday", week}}}}, false},
        {"a factor of 0", profileMap(Json::array({0, 1, 1, 1, 1, 1, 1}), payday), false},
        {"a factor below 0", profileMap(week, Json::array({1, -1, 1, 1})), false},
        {"a factor of 10.5", profileMap(Json::array({1, 1, 1, 10.5, 1, 1, 1}), payday), false},
        {"a factor as text", profileMap(Json::array({1, 1, "1", 1, 1, 1, 1}), payday), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiStoreProfile> profile = SalesIntelligenceStore::networkProfileOf(row.map);
        ASSERT_EQ(profile.has_value(), row.read);
        if (profile) {
            EXPECT_EQ(profile->weekdayFactors, (std::array<double, 7>{0.8, 1.0, 1.0, 1.0, 1.0, 1.2, 10.0}));
            EXPECT_EQ(profile->paydayFactors, (std::array<double, 4>{1.5, 1.1, 1.0, 0.9}));
        }
    }
}

// A shop with a week of its own tickets leans on the network's profile: the zone start's when the
// server sends one, the network's otherwise, and none when neither reads; a restart installs it again.
TEST_F(SalesIntelligenceStoreFixture, forecastsWithTheZoneStartElseTheNetworkProfileFromLoadAndEachSave)
{
    // Equal sales of 3 units on the seven days before today leave the shop without a weekday
    // pattern of its own, so a raised factor must come from a saved profile.
    for (int day = 1; day <= 7; ++day) {
        const std::string when = storeAt("2026-12-15T18:00:00.000Z").plusDays(-day).toIso().toStdString();
        pullSale("p1", 3, when.c_str());
    }
    const Json payday = Json::array({1, 1, 1, 1});
    // Slot 6 is raised here and slot 0 in the next list; the checks below compare them with slot
    // 1, which both lists leave at 1.
    const Json busySaturday = profileMap(Json::array({1, 1, 1, 1, 1, 1, 3}), payday);
    const Json busySunday = profileMap(Json::array({3, 1, 1, 1, 1, 1, 1}), payday);
    const std::int64_t today = localDayIndex(siInstantOf(clock.now()), store.zone());
    // A missing forecast is reported and answered with zeros instead of being dereferenced. The
    // store is a parameter so that the restarted one can be read the same way.
    const auto factors = [&](SalesIntelligenceStore &on) {
        const std::optional<SiDemandForecast> forecast = on.engine().forecaster().forecast("p1", today);
        EXPECT_TRUE(forecast.has_value());
        return forecast ? forecast->weekdayFactors : std::array<double, 7>{};
    };
    store.load(QStringLiteral("MXN"));
    const std::array<double, 7> alone = factors(store);
    EXPECT_NEAR(alone[6], alone[1], 0.01);

    // The saves act on the running engine at once, with no new load between them and the next
    // forecast.
    store.saveNetwork(busySaturday);
    const std::array<double, 7> network = factors(store);
    EXPECT_GT(network[6], alone[6] + 0.2);
    EXPECT_NEAR(network[0], network[1], 0.01);

    store.saveZoneStart(busySunday);
    const std::array<double, 7> zoneStart = factors(store);
    EXPECT_GT(zoneStart[0], alone[0] + 0.2);
    EXPECT_NEAR(zoneStart[6], zoneStart[1], 0.01);

    // A zone start the server withdraws, or one whose profile does not read, leaves the network's.
    for (const std::optional<Json> &withdrawn :
         {std::optional<Json>(profileMap(Json::array({3, 1, 1}), payday)), std::optional<Json>()}) {
        // The first round sends a profile with three weekday factors, the second sends none at
        // all; both must give exactly the network's forecast again.
        store.saveZoneStart(withdrawn);
        EXPECT_EQ(factors(store), network);
    }

    SalesIntelligenceStore restarted{database, clock, std::make_unique<FixedOffsetZone>(-6h)};
    restarted.load(QStringLiteral("MXN"));
    EXPECT_EQ(factors(restarted), network);
}

TEST(SiSalePayload, readsTheLinesAndPaymentsOfASale)
{
    const Timestamp at = storeAt("2026-12-15T18:00:00.000Z");
    const std::optional<SiSale> sale = saleFromPayload(at, Json::parse(R"({"customerId": "c1",
            "lines": [{"productId": "p1", "unitPrice": 1250, "quantity": 2, "discount": 300},
                      {"description": "sin producto", "unitPrice": 10, "quantity": 1},
                      {"productId": "p2", "unitPrice": 333.5, "quantity": 1}],
            "payments": [{"amount": 2000, "tendered": 2500.5}, {"method": "card"}]})"));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->at, siInstantOf(at));
    ASSERT_EQ(sale->lines.size(), 2U);
    // 1250 x 2 - 300 = 2200. The line without a productId is left out, so slot 1 is p2, whose
    // 333.5 is rounded up to 334.
    EXPECT_EQ(sale->lines[0].amount, 2200);
    EXPECT_EQ(sale->lines[1].amount, 334);
    EXPECT_EQ(sale->customerId, "c1");
    ASSERT_EQ(sale->payments.size(), 2U);
    EXPECT_EQ(sale->payments[0].method, "cash");
    EXPECT_EQ(sale->payments[0].tendered, 2501);
    EXPECT_EQ(sale->payments[1].method, "card");
    // A missing amount reads as 0, but a missing tendered stays empty, so no tendered sum is made
    // up for the card payment.
    EXPECT_EQ(sale->payments[1].amount, 0);
    EXPECT_FALSE(sale->payments[1].tendered);

    // None of these holds a line with a text productId, which a sale needs: 7 is a number, and the
    // other three have no list of lines.
    const char *noSale[] = {R"({"lines": [{"productId": 7}, {"description": "x"}]})", R"({"lines": "x"})",
                            R"([])", R"({})"};
    for (const char *text : noSale) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(saleFromPayload(at, Json::parse(text)));
    }
}

TEST_F(SalesIntelligenceStoreFixture, loadsThePromotionsStateAndKeepsAnUnreadableOneStored)
{
    struct Row
    {
        const char *name;
        const char *stored;
        const char *loaded;
    };
    const Row rows[] = {{"nothing stored", nullptr, "{}"},
                        {"a learned arm", R"({"pan":{"20":[4.0,2.0]}})", R"({"pan":{"20":[4.0,2.0]}})"},
                        {"a percentage that is not a number", R"({"pan":{"x":[1,1]}})", "{}"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A database per row, because the stored state would otherwise carry over from one row to
        // the next.
        AppDatabase rowDatabase = AppDatabase::inMemory();
        SalesIntelligenceStore rowStore{rowDatabase, clock, std::make_unique<FixedOffsetZone>(-6h)};
        if (row.stored != nullptr) {
            SQLite::Statement insert(rowDatabase.connection(),
                                     "INSERT INTO si_state (key, json) VALUES ('bandit', ?)");
            insert.bind(1, row.stored);
            insert.exec();
        }

        rowStore.load(QStringLiteral("MXN"));

        EXPECT_TRUE(rowStore.isLoaded());
        EXPECT_EQ(rowStore.engine().bandit().toJson().dump(), row.loaded);
        if (row.stored != nullptr) {
            // The bandit starts empty on text it cannot read, but the stored text must stay as it
            // was instead of being overwritten by that empty state.
            EXPECT_EQ(rowStore.readState("bandit")->dump(), Json::parse(row.stored).dump());
        }
    }
}

namespace {

// Counts the engine's warnings while it lives.
class IntelligenceWarnings final
{
public:
    // While installed, the handler swallows messages: it counts the matching ones and passes
    // nothing on. The destructor puts the earlier handler back, so nested objects must be
    // destroyed in reverse order of creation.
    IntelligenceWarnings() { _previous = qInstallMessageHandler(&IntelligenceWarnings::count); }
    ~IntelligenceWarnings() { qInstallMessageHandler(_previous); }
    IntelligenceWarnings(const IntelligenceWarnings &) = delete;
    IntelligenceWarnings &operator=(const IntelligenceWarnings &) = delete;

    // Static because Qt takes a plain function as handler, which has no object to count in. The
    // count outlives an instance, so a test sets it to 0 first.
    static int &seen()
    {
        static int warnings = 0;
        return warnings;
    }

private:
    static void count(QtMsgType type, const QMessageLogContext &context, const QString &)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "lumaro.intelligence") == 0) {
            ++seen();
        }
    }

    QtMessageHandler _previous = nullptr;
};

// Writes the text straight into the table, past the store's own saving, so that text which is not
// JSON can be put there. A second write to the same key replaces the first.
void storeState(AppDatabase &database, const char *key, const char *text)
{
    SQLite::Statement upsert(database.connection(), "INSERT INTO si_state (key, json) VALUES (?, ?)"
                                                    " ON CONFLICT (key) DO UPDATE SET json = excluded.json");
    upsert.bind(1, key);
    upsert.bind(2, text);
    upsert.exec();
}

} // namespace

TEST_F(SalesIntelligenceStoreFixture, aZoneMapThatDoesNotReadIsNoZoneDataReportedOnce)
{
    EXPECT_FALSE(store.zoneData());
    EXPECT_FALSE(store.zoneStart());

    storeState(database, "zone",
               R"({"place": "Centro", "prices": {"p1": {"median": 150.7, "p25": 100,)"
               R"( "p75": 200, "stores": 4}}})");
    storeState(database, "zoneStart", R"({"rates": {"pan": {"unitsPerDay": 2.5, "stores": 3}}})");
    ASSERT_TRUE(store.zoneData());
    // The fraction is cut, not rounded: 150.7 reads as 150.
    EXPECT_EQ(store.zoneData()->prices.at("p1").median, 150);
    ASSERT_TRUE(store.zoneStart());
    EXPECT_EQ(store.zoneStart()->rates.at("pan").unitsPerDay, 2.5);

    struct Row
    {
        const char *name;
        const char *key;
        const char *text;
    };
    // The zone map left broken by the second row is still there in the third. Having been reported
    // once, it must not add to that row's count.
    const Row rows[] = {
        {"a price without its median", "zone", R"({"prices": {"p1": {"p25": 1, "p75": 2, "stores": 1}}})"},
        {"not JSON", "zone", "{\"place\": "},
        {"a profile that is not an object", "zoneStart", R"({"profile": [1, 2]})"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        storeState(database, row.key, row.text);
        IntelligenceWarnings warnings;
        IntelligenceWarnings::seen() = 0;
        // Both readers run twice so that a repeated read of the same bad text would show up as a
        // second warning. The name in each condition limits the check to the map the row broke.
        EXPECT_NO_THROW({
            EXPECT_FALSE(store.zoneData() && std::string(row.key) == "zone");
            EXPECT_FALSE(store.zoneStart() && std::string(row.key) == "zoneStart");
            store.zoneData();
            store.zoneStart();
        });
        EXPECT_EQ(IntelligenceWarnings::seen(), 1);
    }
}
