#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/timestamp.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int networkCatalogue = 3000;
constexpr int networkDays = SalesIntelligenceStore::historyDays;
constexpr int networkSalesPerDay = 700;

std::string networkProductId(int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "01JQ8Z3K5V7B9N2M4P6S%06d", number);
    return text;
}

class NetworkClock final : public Clock
{
public:
    explicit NetworkClock(Timestamp now)
        : _now(now)
    {
    }
    Timestamp now() const override { return _now; }

private:
    Timestamp _now;
};

const Timestamp networkNow = Timestamp::parseIso(QStringLiteral("2026-12-15T18:00:00.000Z"));

// 400 days of 700 sales of one to eight products, hot days selling more cold drinks; a catalogue of
// 3,000 priced products in stock; two years of weather with a hot day forecast, the zone's prices
// for every product and 2,000 missing codes.
void fillNetworkShop(SQLite::Database &connection)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> popular(0, networkCatalogue / 10 - 1);
    std::uniform_int_distribution<int> any(0, networkCatalogue - 1);
    SQLite::Transaction transaction(connection);
    SQLite::Statement history(connection,
                              "INSERT INTO si_history (id, type, register_id, user_id, occurred_at,"
                              " payload) VALUES (?, 'sale.recorded', 'r2', 'u1', ?, ?)");
    const qint64 span = qint64{networkDays} * 86400 * 1000000;
    const int sales = networkDays * networkSalesPerDay;
    for (int sale = 0; sale < sales; ++sale) {
        const bool hot = sale / networkSalesPerDay % 9 == 4;
        Json lines = Json::array();
        for (int line = 1 + static_cast<int>(random() % 8); line > 0; --line) {
            const int number = random() % 4 == 0 ? any(random) : popular(random);
            lines.push_back({{"productId", networkProductId(number)},
                             {"quantity", 1 + number % 3 + (hot && number % 5 == 0 ? 2 : 0)},
                             {"unitPrice", 500 + number % 40 * 250}});
        }
        history.bind(1, "sale" + std::to_string(sale));
        history.bind(2, networkNow.plusMicros(-span + span / sales * sale).toIso().toStdString());
        history.bind(3, Json{{"lines", std::move(lines)}}.dump());
        history.exec();
        history.reset();
    }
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
    const NetworkClock clock(networkNow);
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
