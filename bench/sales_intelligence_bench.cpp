/*
 * Times how long the sales engine takes to learn 120 days of generated sales, and how fast it
 * answers once it has. The two load benchmarks write the history into an in-memory database and
 * then, in each round, have a new `SalesIntelligenceStore` learn it, one in a single call and one
 * while the event loop runs. The ranking and payment benchmarks skip the database: they share one
 * engine, taught in memory the first time it is asked for. Both routes draw their sales from
 * generators seeded alike, so they learn the same history, and preparing it stays outside the
 * timed loops.
 */
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/clock.h"
#include "domain/base/timestamp.h"
#include "intelligence/sales_intelligence.h"
#include "intelligence/si_sale.h"
#include "si_bench_shop.h"

#include <QCoreApplication>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int benchCatalogue = 10000;
constexpr int benchDays = 120;
constexpr int benchSales = 80000;

// One to eight products, most of them from the popular tenth of the catalogue, paid in cash.
Json benchPayload(std::mt19937 &random)
{
    std::uniform_int_distribution<int> lineCount(1, 8);
    Json lines = Json::array();
    std::int64_t total = 0;
    for (int line = lineCount(random); line > 0; --line) {
        const int number = siBenchProductNumber(random, benchCatalogue);
        // Price and quantity follow from the product's number alone, so a product sells at the
        // same price in every sale. Number 41 gives 500 + 1 * 250 = 750 and a quantity of 1 + 2 =
        // 3, adding 2250 to the total.
        const std::int64_t price = 500 + number % 40 * 250;
        lines.push_back(
            {{"productId", siBenchProductId(number)}, {"quantity", 1 + number % 3}, {"unitPrice", price}});
        total += price * (1 + number % 3);
    }
    return Json{
        {"lines", std::move(lines)},
        {"payments", Json::array({{{"method", "cash"}, {"amount", total}, {"tendered", total + 5000}}})}};
}

const Timestamp benchNow = siBenchNow();

// 80,000 sales of 10,000 products spread over the 120 days before `benchNow`.
void fillHistory(AppDatabase &database)
{
    std::mt19937 random(7);
    SQLite::Transaction transaction(database.connection());
    SQLite::Statement insert(database.connection(),
                             "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                             " VALUES (?, 'sale.recorded', 'r2', 'u1', ?, ?)");
    // The braces make the product 64-bit: 120 days are 10,368,000,000,000 microseconds, far beyond
    // an `int`. Divided among 80,000 sales that is one every 129.6 seconds, the first exactly 120
    // days before `benchNow` and the last 129.6 seconds before it.
    const qint64 span = qint64{benchDays} * 86400 * 1000000;
    for (int sale = 0; sale < benchSales; ++sale) {
        insert.bind(1, "sale" + std::to_string(sale));
        insert.bind(2, benchNow.plusMicros(-span + span / benchSales * sale).toIso().toStdString());
        insert.bind(3, benchPayload(random).dump());
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// The engine of the same history, learned straight from the sales.
SalesIntelligence &learnedEngine(const LocalTimeZone &zone)
{
    static SalesIntelligence engine(siInstantOf(benchNow) - std::chrono::days{benchDays}, zone);
    static bool learned = false;
    // Google Benchmark calls a benchmark function again for each repetition and while it searches
    // for an iteration count, so the 80,000 sales are learned on the first call only and later
    // calls get the engine as it stands.
    if (!learned) {
        // Seed and order of draws must match `fillHistory`, or this engine would know other sales
        // than the stores do.
        std::mt19937 random(7);
        const qint64 span = qint64{benchDays} * 86400 * 1000000;
        for (int sale = 0; sale < benchSales; ++sale) {
            const Timestamp at = benchNow.plusMicros(-span + span / benchSales * sale);
            if (const std::optional<SiSale> learnt = saleFromPayload(at, benchPayload(random))) {
                engine.learn(*learnt);
            }
        }
        learned = true;
    }
    return engine;
}

void loadOf120Days(benchmark::State &state)
{
    AppDatabase database = AppDatabase::inMemory();
    const SiBenchClock clock(benchNow);
    SalesIntelligenceStore probe(database, clock, std::make_unique<FixedOffsetZone>(-6h));
    fillHistory(database);
    for (auto _ : state) {
        // Built inside the loop so that no round starts with what an earlier one learned; its
        // construction is therefore part of the time.
        SalesIntelligenceStore store(database, clock, std::make_unique<FixedOffsetZone>(-6h));
        store.load(QStringLiteral("MXN"));
        benchmark::DoNotOptimize(store.engine().demand().products().size());
    }
}
BENCHMARK(loadOf120Days)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same history learned in the background, as the register does: the wall time until the engine
// knows it, and the longest the event loop waited for its turn meanwhile (`held_ms`).
void loadOf120DaysInTheBackground(benchmark::State &state)
{
    int argc = 1;
    char name[] = "sales_intelligence_bench";
    char *argv[] = {name, nullptr};
    // The timer and `QCoro::waitFor` need an application to run the event loop. It keeps referring
    // to `argc` and `argv`, so these are declared before it and outlive it.
    const QCoreApplication application(argc, argv);
    AppDatabase database = AppDatabase::inMemory();
    const SiBenchClock clock(benchNow);
    SalesIntelligenceStore probe(database, clock, std::make_unique<FixedOffsetZone>(-6h));
    fillHistory(database);
    double held = 0;
    for (auto _ : state) {
        SalesIntelligenceStore store(database, clock, std::make_unique<FixedOffsetZone>(-6h));
        auto last = std::chrono::steady_clock::now();
        auto longest = std::chrono::steady_clock::duration::zero();
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const auto tick = std::chrono::steady_clock::now();
            longest = std::max(longest, tick - last);
            last = tick;
        });
        // A timer of zero fires whenever the loop gets round to it, so the gap between two ticks
        // is how long something else held the thread.
        ticks.start(0);
        QCoro::waitFor(store.loadInBackground(QStringLiteral("MXN")));
        // The stretch before the first tick holds the query; the one after the last, the end.
        longest = std::max(longest, std::chrono::steady_clock::now() - last);
        // Kept across the rounds: the counter reports the worst wait of all of them, not an
        // average.
        held = std::max(held, std::chrono::duration<double, std::milli>(longest).count());
        benchmark::DoNotOptimize(store.engine().demand().products().size());
    }
    state.counters["held_ms"] = held;
}
BENCHMARK(loadOf120DaysInTheBackground)->Unit(benchmark::kMillisecond)->Iterations(3);

void rankSixtyWithThirtyInTheCart(benchmark::State &state)
{
    const FixedOffsetZone zone(-6h);
    const SalesIntelligence &engine = learnedEngine(zone);
    std::vector<std::string> candidates;
    for (int number = 0; number < 60; ++number) {
        candidates.push_back(siBenchProductId(number * 7));
    }
    std::vector<std::string> cart;
    // Steps of 3 here and 7 above make the lists overlap in five numbers, 0, 21, 42, 63 and 84, so
    // the ranker also meets candidates already in the cart.
    for (int number = 0; number < 30; ++number) {
        cart.push_back(siBenchProductId(number * 3));
    }
    const SiInstant now = siInstantOf(benchNow);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.ranker().rank(candidates, cart, now));
    }
}
BENCHMARK(rankSixtyWithThirtyInTheCart)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void methodsAndLikelyTenders(benchmark::State &state)
{
    const FixedOffsetZone zone(-6h);
    const SalesIntelligence &engine = learnedEngine(zone);
    // The learned sales were all paid in cash and name no customer, so the other three methods and
    // `c1` are new to the engine.
    const std::vector<std::string> methods{"cash", "card", "transfer", "voucher"};
    const std::optional<std::string> customer("c1");
    const std::vector<std::int64_t> &pesos = engine.denominationsOf("MXN");
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.payments().methods(13750, methods, customer));
        benchmark::DoNotOptimize(engine.payments().likelyTenders(13750, pesos));
    }
}
BENCHMARK(methodsAndLikelyTenders)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace
