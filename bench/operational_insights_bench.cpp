/*
 * Times three separate pieces of work on a shop's data: the operational findings read from a
 * database, the cash anomaly test on plain windows, and the sales engine's findings over 10,000
 * products. The first reads what fillShop writes: sales, voids, closes and credit movements. The
 * third feeds payloads from the same salePayload straight into the engine through saleFromPayload.
 * Both place their sales relative to the fixed instant opsBenchNow, and the inputs are computed
 * from counters, without randomness, so runs can be compared.
 */
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/intelligence/si_operational_insights.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/timestamp.h"
#include "intelligence/cash_anomaly.h"
#include "intelligence/sales_intelligence.h"
#include "intelligence/si_insight_assembly.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using std::chrono::days;

constexpr int opsDays = 182;
constexpr int salesPerDay = 700;
constexpr int cashierCount = 6;
constexpr int creditCustomers = 300;
constexpr int catalogue = 10000;

const SiInstant opsBenchNow = siInstantOf(Timestamp::parseIso(QStringLiteral("2026-12-15T18:00:00.000Z")));

// A sale of three lines, as the register writes it, by one of the cashiers.
Json salePayload(int number)
{
    Json lines = Json::array();
    for (int line = 0; line < 3; ++line) {
        // Quantities 1, 2 and 3 at 1250 make the 7500 of the total and the payment. Sale 0 sells
        // p0, p131 and p262; as 7 and 10,000 share no factor, the first line passes through the
        // whole catalogue before it repeats.
        lines.push_back({{"productId", "p" + std::to_string((number * 7 + line * 131) % catalogue)},
                         {"description", "Producto de abarrotes"},
                         {"quantity", 1 + line},
                         {"unitPrice", 1250}});
    }
    return Json{{"lines", std::move(lines)},
                {"payments", Json::array({{{"method", "cash"}, {"amount", 7500}, {"tendered", 10000}}})},
                {"total", 7500},
                {"taxTotal", 0},
                {"cashierId", "c" + std::to_string(number % cashierCount)},
                {"cashierName", "Cajero"}};
}

// Half a year of a busy shop: 700 sales a day among six cashiers, one void in a hundred, one close
// per cashier a day; 300 credit customers who charge weekly and mostly pay back.
void fillShop(AppDatabase &database)
{
    SQLite::Database &connection = database.connection();
    CustomerRepository(database).migrate();
    SQLite::Transaction transaction(connection);
    SQLite::Statement history(connection,
                              "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, "
                              "payload) VALUES (?, ?, 'r1', 'u1', ?, ?)");
    // One prepared statement serves all the history rows; it has to be reset after each run before
    // new values can be bound.
    const auto add = [&](const std::string &id, const char *type, SiInstant at, const Json &payload) {
        history.bind(1, id);
        history.bind(2, type);
        history.bind(3, storedTimeOf(at));
        history.bind(4, payload.dump());
        history.exec();
        history.reset();
    };
    int number = 0;
    for (int day = opsDays; day > 0; --day) {
        for (int sale = 0; sale < salesPerDay; ++sale, ++number) {
            // Offsets count from the 18:00 UTC of opsBenchNow, not from midnight: sales run from
            // 02:00 to 13:39 UTC, and the closes, at 22 hours, fall at 16:00. Even the newest day
            // thus ends before opsBenchNow.
            const SiInstant at = opsBenchNow - days{day} + std::chrono::seconds{8 * 3600 + sale * 60};
            add("s" + std::to_string(number), "sale.recorded", at, salePayload(number));
            // Seven voids a day. Multiples of 100 leave 0, 2 or 4 when divided by six, so the
            // voided sales are those of cashiers c0, c2 and c4.
            if (number % 100 == 0) {
                add("v" + std::to_string(number), "sale.voided", at + 5min,
                    Json{{"saleEventId", "s" + std::to_string(number)}});
            }
        }
        for (int cashier = 0; cashier < cashierCount; ++cashier) {
            // The drawer is short by 0, 100 or 200 according to the day, the same for all six
            // cashiers.
            add("z" + std::to_string(day) + "-" + std::to_string(cashier), "shift.closed",
                opsBenchNow - days{day} + 22h,
                Json{{"cashierId", "c" + std::to_string(cashier)},
                     {"countedCash", 100000 - (day % 3) * 100},
                     {"expectedCash", 100000}});
        }
    }
    for (int cashier = 0; cashier < cashierCount; ++cashier) {
        connection.exec("INSERT INTO cashiers (id, name, pin_hash, created_at) VALUES ('c"
                        + std::to_string(cashier) + "', 'Cajero', 'x', '2026-01-01T00:00:00.000Z')");
    }
    SQLite::Statement customer(connection,
                               "INSERT INTO customers (id, name, normalized_name, credit_limit, "
                               "updated_at) VALUES (?, 'Cliente', 'cliente', 100000, '2026-01-01')");
    SQLite::Statement movement(connection,
                               "INSERT INTO customer_movements (event_id, customer_id, kind, amount, "
                               "reference, occurred_at) VALUES (?, ?, ?, ?, '', ?)");
    SQLite::Statement purchase(connection,
                               "INSERT INTO customer_purchases (event_id, customer_id, receipt_number, "
                               "total, credit, occurred_at) VALUES (?, ?, '1', 5000, 0, ?)");
    int event = 0;
    for (int c = 0; c < creditCustomers; ++c) {
        const std::string id = "k" + std::to_string(c);
        customer.bind(1, id);
        customer.exec();
        customer.reset();
        // From 182 down to 7 in steps of 7, which makes 26 weekly visits per customer.
        for (int day = opsDays; day > 0; day -= 7) {
            // Every fourth customer stops paying in the last 60 days, which leaves eight charges
            // without a payment. Customer 0 ends up owing 26 times 5000 less 18 times 4500, that
            // is 49,000; customer 1 pays each week and owes 26 times 501, or 13,026.
            const bool pays = c % 4 != 0 || day > 60;
            for (const char *kind : {"charge", "payment"}) {
                // Compared as text, since comparing two plain character pointers would compare
                // addresses.
                if (std::string_view(kind) == "payment" && !pays) {
                    continue;
                }
                movement.bind(1, "m" + std::to_string(++event));
                movement.bind(2, id);
                movement.bind(3, kind);
                movement.bind(4, static_cast<int64_t>(kind[0] == 'c' ? 5000 + c : 4500));
                movement.bind(5, storedTimeOf(opsBenchNow - days{day} + std::chrono::hours{c % 10}));
                movement.exec();
                movement.reset();
            }
            // The charge is written on each visit, so `event` has moved on since the last purchase
            // and this id is new.
            purchase.bind(1, "p" + std::to_string(event));
            purchase.bind(2, id);
            purchase.bind(3, storedTimeOf(opsBenchNow - days{day}));
            purchase.exec();
            purchase.reset();
        }
    }
    transaction.commit();
}

void operationalInsightsOfHalfAYear(benchmark::State &state)
{
    AppDatabase database = AppDatabase::inMemory();
    fillShop(database);
    const FixedOffsetZone zone(-6h);
    std::size_t found = 0;
    for (auto _ : state) {
        // A new object for each pass, so its construction is timed and nothing it holds carries
        // over to the next.
        found = SiOperationalInsights(database.connection(), zone, "MXN", 50).compute(opsBenchNow).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = static_cast<double>(found);
}
BENCHMARK(operationalInsightsOfHalfAYear)->Unit(benchmark::kMillisecond)->Iterations(10);

// Six cashiers' twelve earlier windows, and a window suspect of both voids and shortages, so both
// forests are grown: the work the anomaly test does per cashier.
void cashAnomalyPerCashier(benchmark::State &state)
{
    std::vector<CashWindow> history;
    for (int i = 0; i < cashierCount * 12; ++i) {
        // The second, fourth and fifth fields run from 3 to 9, 0 to 2 and 0 to 500; the suspect
        // has 40, 9 and 9000 there, far outside those ranges.
        history.push_back(CashWindow{400 + i, 3 + i % 7, 14, i % 3, (i % 3) * 250});
    }
    const CashWindow suspect{420, 40, 14, 9, 9000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(detectCashAnomaly(history, suspect));
    }
}
BENCHMARK(cashAnomalyPerCashier)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Rotation for every product, as the adviser will hand it over; the adviser's own work is not
// timed here.
class RotationOnly final : public SiInsightAdvice
{
public:
    std::vector<SiInsight> proposals(const std::vector<SiProduct> &, SiInstant,
                                     const SiNameOf &) const override
    {
        return {};
    }
    std::vector<SiRotation> rotation(const std::vector<SiProduct> &products, SiInstant) const override
    {
        std::vector<SiRotation> records;
        records.reserve(products.size());
        for (std::size_t i = 0; i < products.size(); ++i) {
            // The values follow the index: record 45 holds 1.5, 6.0, class c, 5 and 9000. Where
            // the index is a multiple of 30 the second value is zero and the third is left empty,
            // as it would need a division by zero.
            records.push_back(
                SiRotation{products[i].id, 0.1 * static_cast<double>(i % 30),
                           i % 30 == 0 ? std::nullopt : std::optional(90.0 / static_cast<double>(i % 30)),
                           i % 10 == 0 ? AbcClass::a : AbcClass::c, RotationStatus::healthy,
                           static_cast<std::int64_t>(i % 40), static_cast<std::int64_t>(i % 97) * 200});
        }
        return records;
    }
    std::optional<SiExpiryRisk> expiryRisk(const SiProduct &, SiInstant) const override
    {
        return std::nullopt;
    }
};

void insightsOverTenThousandProducts(benchmark::State &state)
{
    const FixedOffsetZone zone(-6h);
    SalesIntelligence engine(opsBenchNow - days{120}, zone);
    for (int number = 0; number < 40000; ++number) {
        // 40,000 sales four minutes apart cover 111 days, so the last one falls almost nine days
        // before opsBenchNow and also before the `now` asked about below.
        const SiInstant at = opsBenchNow - days{120} + std::chrono::minutes{number * 4};
        if (const std::optional<SiSale> sale =
                saleFromPayload(Timestamp::fromMicros(at.time_since_epoch().count()), salePayload(number))) {
            engine.learn(*sale);
        }
    }
    std::vector<SiProduct> products;
    for (int i = 0; i < catalogue; ++i) {
        SiProduct product;
        product.id = "p" + std::to_string(i);
        product.description = i % 3 == 0 ? "Frijol negro" : "Refresco de cola";
        // Price runs from 1000 to 1490 and cost from 900 to 1245 on different cycles, so some
        // products cost more than they sell for: number 50 has price 1000 and cost 1150. The offer
        // price of 850 is below cost for each product that has one.
        product.price = 1000 + i % 50 * 10;
        product.cost = 900 + i % 70 * 5;
        if (i % 11 == 0) {
            product.previousCost = 800;
            product.lastCost = 900;
        }
        if (i % 13 == 0) {
            product.promoPrice = 850;
        }
        product.stock = i % 20;
        products.push_back(std::move(product));
    }
    const RotationOnly advice;
    const SiNameOf nameOf = [](const std::string &id) { return "Producto " + id; };
    // A payday window, so the calendar finding is built too.
    const SiInstant now = siInstantOf(Timestamp::parseIso(QStringLiteral("2026-12-14T18:00:00.000Z")));
    std::size_t found = 0;
    for (auto _ : state) {
        found = engine.insights(products, now, nameOf, advice).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = static_cast<double>(found);
}
BENCHMARK(insightsOverTenThousandProducts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
