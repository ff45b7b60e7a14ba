#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/timestamp.h"
#include "domain/base/ulid.h"
#include "si_bench_shop.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int networkCatalogue = 3000;
constexpr int networkDays = SalesIntelligenceStore::historyDays;
constexpr int networkSalesPerDay = 700;

std::string networkProductId(int number)
{
    return siBenchProductId(number, 'S');
}

const Timestamp networkNow = siBenchNow();

// 400 days of 700 sales of one to eight products, hot days selling more cold drinks; a catalogue of
// 3,000 priced products in stock; two years of weather with a hot day forecast, the zone's prices
// for every product and 2,000 missing codes.
void fillNetworkShop(SQLite::Database &connection)
{
    std::mt19937 random(7);
    SQLite::Transaction transaction(connection);
    siBenchFillSales(connection, random, networkNow, networkDays, networkSalesPerDay, networkCatalogue, 'S',
                     [](const std::string &id, int number, int sale) {
                         const bool hot = sale / networkSalesPerDay % 9 == 4;
                         return Json{{"productId", id},
                                     {"quantity", 1 + number % 3 + (hot && number % 5 == 0 ? 2 : 0)},
                                     {"unitPrice", 500 + number % 40 * 250}};
                     });
    Json prices = Json::object();
    for (int number = 0; number < networkCatalogue; ++number) {
        const std::int64_t price = 500 + number % 40 * 250;
        SQLite::Statement product(connection,
                                  "INSERT INTO products (id, code, description, normalized_description,"
                                  " price, cost, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        product.bind(1, networkProductId(number));
        product.bind(2, std::to_string(number));
        product.bind(3, "Producto " + std::to_string(number));
        product.bind(4, "producto " + std::to_string(number));
        product.bind(5, price);
        product.bind(6, price * 7 / 10);
        product.bind(7, networkNow.toIso().toStdString());
        product.exec();
        SQLite::Statement stock(connection, "INSERT INTO stock (product_id, quantity) VALUES (?, 3)");
        stock.bind(1, networkProductId(number));
        stock.exec();
        prices[networkProductId(number)] = {
            {"median", price * 13 / 10}, {"p25", price * 12 / 10}, {"p75", price * 14 / 10}, {"stores", 6}};
    }
    Json missing = Json::array();
    for (int code = 0; code < 2000; ++code) {
        missing.push_back({{"code", "75" + std::to_string(code)}, {"median", 1500}, {"stores", code % 30}});
    }
    Json weather = Json::array();
    for (int day = -730; day <= 2; ++day) {
        const QDate date = networkNow.toDateTime().toUTC().date().addDays(day);
        const bool hot = (day + 10000) % 9 == 4;
        weather.push_back({{"day", date.toString(Qt::ISODate).toStdString()},
                           {"tmax", day == 1 ? 38.0 : (hot ? 34.0 : 28.0)},
                           {"rainMm", 0},
                           {"forecast", day >= 0}});
    }
    SQLite::Statement zone(connection, "INSERT INTO si_state (key, json) VALUES ('zone', ?)");
    zone.bind(
        1, Json{{"place", "Centro"}, {"prices", prices}, {"missing", missing}, {"weather", weather}}.dump());
    zone.exec();
    transaction.commit();
}

void networkInsightsOf400Days(benchmark::State &state)
{
    AppDatabase database = AppDatabase::inMemory();
    const SiBenchClock clock(networkNow);
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    StockSqlite(database.connection(), clock, ids).migrate();
    PromotionRepository(database.connection(), std::nullopt, std::nullopt, clock).migrate();
    const SiDecisionRepository decisions(database);
    SalesIntelligenceStore store(database, clock, std::make_unique<FixedOffsetZone>(-6h));
    fillNetworkShop(database.connection());
    store.load(QStringLiteral("MXN"));
    std::size_t found = 0;
    std::size_t weather = 0;
    for (auto _ : state) {
        const std::vector<SiInsight> insights = store.networkInsights(networkNow, {}, {});
        found = insights.size();
        weather = static_cast<std::size_t>(
            std::count_if(insights.begin(), insights.end(), [](const SiInsight &insight) {
                return insight.kind == InsightKind::weatherDemand;
            }));
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = static_cast<double>(found);
    state.counters["weather"] = static_cast<double>(weather);
}
BENCHMARK(networkInsightsOf400Days)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
