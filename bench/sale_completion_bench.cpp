// Completing a 100-line sale at the counter, printing excluded: the receipt number and the sale in
// one durable commit, then customer credit, stock with kits expanded, the shift's cash journal and
// a foreign-cash deposit, and the cart emptied. The register is a file database holding 100,000
// products and 200,000 events. What follows the sale's commit (the log's copy into the file when
// owed, the summaries, the learning history) is timed apart, as the register runs it once the event
// loop turns.
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/database/summary_catch_up.h"
#include "data/kits/kit_service.h"
#include "data/sales/sale_recorder.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "session/register_groups.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// Fills a register through seed, then records the same 100-line cart again and again, each time
// with part on credit and the rest in dollars. Each pass refills the cart with the clock paused,
// times the recording and the clearing, then pauses again to time the deferred database work
// separately. Both durations are kept per sale, because the reported percentiles need every sample
// and not just an average. The register, the open shift and the summaries live across all passes,
// so the log keeps growing as sales are added.
constexpr int productCount = 100000;
constexpr int eventCount = 200000;
constexpr int kitCount = 20;
constexpr int linesPerSale = 100;

std::string productKey(int index)
{
    return std::string("p").append(std::to_string(index));
}

// The shop's history as raw rows: the cost of building it is not what is measured.
void seed(Register &reg)
{
    SQLite::Database &db = reg.database().connection();
    SQLite::Transaction filling(db);
    SQLite::Statement product(
        db, "INSERT INTO products (id, code, description, normalized_description, price, cost,"
            " updated_at) VALUES (?, ?, 'Producto de prueba', 'producto de prueba', 2000, 1200,"
            " '2025-01-01T00:00:00.000Z')");
    SQLite::Statement stock(db, "INSERT INTO stock (product_id, quantity) VALUES (?, 1000000)");
    for (int index = 0; index < productCount; ++index) {
        const std::string id = productKey(index);
        product.bind(1, id);
        // Each product gets its own thirteen-digit code, from 7500000000000 to 7500000099999.
        product.bind(2, std::to_string(7500000000000 + index));
        product.exec();
        product.reset();
        stock.bind(1, id);
        stock.exec();
        stock.reset();
    }
    for (int index = 0; index < eventCount; ++index) {
        // The index wraps at productCount, so each product gets two events: product 5 is saved by
        // events 5 and 100005.
        reg.record(EventType::productSaved,
                   Json{{"productId", productKey(index % productCount)}, {"n", index}});
    }
    // Products, stock and events share one transaction, which spares a commit per row. Leaving
    // before this line would roll all of them back.
    filling.commit();
    for (int kit = 0; kit < kitCount; ++kit) {
        // Products 0 to 19 become kits. Kit 3 takes two of product 1003 and one of product 2003,
        // none of which is itself a kit.
        reg.kitService().save(Kit{QString::fromStdString(productKey(kit)),
                                  {{QString::fromStdString(productKey(1000 + kit)), 2},
                                   {QString::fromStdString(productKey(2000 + kit)), 1}},
                                  true});
    }
    // The limit has to outlast the run: 300 sales with 5000 on credit use 1,500,000 of the
    // 100,000,000.
    const Event customer =
        reg.record(EventType::customerSaved,
                   Json{{"customerId", "cliente-1"}, {"name", "Rosa Díaz"}, {"creditLimit", 100000000}});
    reg.customers().applyEvent(customer);
}

void completeSales(benchmark::State &state)
{
    // Declared first so that it is destroyed last: the folder must outlive the register that keeps
    // caja.db open in it.
    QTemporaryDir dir;
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    CurrencyCatalog currencies;
    const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                            QStringLiteral("user"), QStringLiteral("A")};
    std::unique_ptr<Register> reg =
        Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                       identity, RegisterContext{clock, ids, currencies, random});
    BusinessSettings settings =
        BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes"));
    // Set before the sales are recorded, so that completing one includes its stock movements.
    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    seed(*reg);
    Cashier cashier;
    cashier.id = QStringLiteral("cajero-1");
    cashier.name = QStringLiteral("Lupita");
    const QString shiftId = reg->shifts().open(cashier.id, cashier.name, 50000).id;
    SaleRecorder recorder(saleRecorderStoresOf(*reg), nullptr);

    std::vector<Product> shelf;
    shelf.reserve(static_cast<std::size_t>(linesPerSale));
    for (int line = 0; line < linesPerSale; ++line) {
        // The kits first, then products spread over the catalogue.
        shelf.push_back(*reg->catalog().findById(
            QString::fromStdString(productKey(line < kitCount ? line : line * 997))));
    }
    std::vector<double> millis;
    std::vector<double> afterMillis;
    // Kept, as the open register keeps it: its statements are prepared once.
    SummaryCatchUp summaries(reg->database().connection());
    Cart cart;
    for (auto _ : state) {
        state.PauseTiming();
        for (const Product &product : shelf) {
            cart.add(product, 1);
        }
        cart.setCustomerId(QStringLiteral("cliente-1"));
        state.ResumeTiming();

        // Google Benchmark reports a mean, so each sale is also timed by hand to give the
        // percentiles their samples.
        const auto start = std::chrono::steady_clock::now();
        const qint64 total = cart.total();
        Payment credit;
        credit.method = QStringLiteral("credit");
        credit.amount = 5000;
        Payment dollars;
        dollars.method = QStringLiteral("cash");
        dollars.currency = QStringLiteral("USD");
        dollars.exchangeRate = 1800;
        // Whole dollars that cover what credit leaves, in cents: the division drops the remainder
        // and the last 100 adds a dollar for it. With a total of 200000, 195000 / 1800 gives 108,
        // so 10900 cents are paid.
        dollars.amountInCurrency = (total - 5000) / 1800 * 100 + 100;
        // At 18 pesos a dollar, 10900 cents are worth 196200. With the 5000 on credit that makes
        // 1200 of change, and the change stays between 1 and 1800 whatever the total.
        dollars.amount = *dollars.amountInCurrency * 18;
        const RecordedSale sale = recorder.record(SaleToRecord{
            &cart, {credit, dollars}, credit.amount + dollars.amount - total, cashier, shiftId, nullptr, {}});
        // Part of the timed work, and also what lets the next pass add the same 100 lines to an
        // empty cart.
        cart.clear();
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A sale whose projections failed did not do all the work being measured, so the run ends
        // as an error.
        if (!sale.failures.empty()) {
            state.SkipWithError("a projection failed");
            break;
        }
        // Paused so that the deferred work stays out of the benchmark's own figure; the steady
        // clock measures it instead.
        state.PauseTiming();
        const auto after = std::chrono::steady_clock::now();
        reg->database().checkpointIfDue();
        summaries.catchUp();
        afterMillis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - after).count());
        state.ResumeTiming();
    }
    // Sorts the samples in place and cuts the position down to a whole index. Of 300 samples, p50
    // reads index 149 and p99 index 296, which leaves three slower ones above it.
    const auto at = [](std::vector<double> &values, double fraction) {
        std::sort(values.begin(), values.end());
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    };
    state.counters["p50_ms"] = at(millis, 0.50);
    state.counters["p99_ms"] = at(millis, 0.99);
    state.counters["after_p50_ms"] = at(afterMillis, 0.50);
    state.counters["after_p99_ms"] = at(afterMillis, 0.99);
}

} // namespace

// The count is fixed, so each run adds the same number of sales to the log and the percentiles
// rest on 300 samples.
BENCHMARK(completeSales)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
