/*
 * Times SalesIntelligenceStore::moreInsights over half a year of one shop kept in memory. The
 * purchasing tables are created first, then fillShop writes sales, deliveries, orders and stock
 * counts in one transaction, and after that the store is loaded and asked. The rows agree with
 * each other through the product number: prices, suppliers and orders are computed from it, so the
 * same number gives matching data in the history, the purchasing tables and the product list.
 */
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "domain/base/clock.h"
#include "domain/base/timestamp.h"
#include "si_bench_shop.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int shopCatalogue = 10000;
constexpr int shopDays = 182;
constexpr int shopSalesPerDay = 700;
constexpr int shopSuppliers = 20;

std::string shopProductId(int number)
{
    return siBenchProductId(number, 'S');
}

// One instant serves as the clock's time, the end of the sales and the moment asked about, so the
// ages of the rows stay fixed relative to the query.
const Timestamp shopNow = siBenchNow();

// The tables the store's findings read beside the history, as the register's stores create them.
void createPurchasingTables(SQLite::Database &connection)
{
    // IF NOT EXISTS leaves a table the database already has as it is. fillShop inserts into the
    // order and stock tables by position, without column names, so their column order must stay in
    // step with its values.
    connection.exec("CREATE TABLE IF NOT EXISTS suppliers (id TEXT PRIMARY KEY, name TEXT NOT NULL)");
    connection.exec(
        "CREATE TABLE IF NOT EXISTS purchase_orders (id TEXT PRIMARY KEY, supplier_id TEXT NOT NULL,"
        " status TEXT NOT NULL, expected_on TEXT, updated_at TEXT NOT NULL)");
    connection.exec("CREATE TABLE IF NOT EXISTS purchase_order_lines (purchase_order_id TEXT NOT NULL,"
                    " product_id TEXT NOT NULL, quantity REAL NOT NULL)");
    connection.exec(
        "CREATE TABLE IF NOT EXISTS stock_movements (id TEXT PRIMARY KEY, product_id TEXT NOT NULL,"
        " type TEXT NOT NULL, delta REAL NOT NULL, occurred_at TEXT NOT NULL)");
}

// 182 days of 700 sales of one to eight products, fifty products on offer; four deliveries of
// each product from two suppliers; 300 orders; 5,000 stock counts.
void fillShop(SQLite::Database &connection)
{
    // A fixed seed makes the generator yield the same sequence on each run, so timings compare the
    // same shop.
    std::mt19937 random(11);
    SQLite::Transaction transaction(connection);
    siBenchFillSales(connection, random, shopNow, shopDays, shopSalesPerDay, shopCatalogue, 'S',
                     [](const std::string &id, int number, int) {
                         // The price uses the same formula as shopProducts, so sales were made at
                         // the current list price: product 41 costs 750 in both.
                         Json item{{"productId", id},
                                   {"quantity", 1 + number % 3},
                                   {"unitPrice", 500 + number % 40 * 250}};
                         // Fifty products on offer, as a shop runs a few offers at a time.
                         if (number % 200 == 0) {
                             item["promotion"] = "Oferta";
                         }
                         return item;
                     });
    SQLite::Statement history(connection,
                              "INSERT INTO si_history (id, type, register_id, user_id, occurred_at,"
                              " payload) VALUES (?, ?, 'r2', 'u1', ?, ?)");
    for (int number = 0; number < shopCatalogue; ++number) {
        for (int delivery = 0; delivery < 4; ++delivery) {
            // Even deliveries bring 10 units at 1000; odd ones bring 40 at 900 from the next
            // supplier, wrapping at the end: product 19 is bought from s19 and s0.
            const int supplier = (number + delivery % 2) % shopSuppliers;
            Json payload{{"supplierId", "s" + std::to_string(supplier)},
                         {"lines", Json::array({{{"productId", shopProductId(number)},
                                                 {"quantity", delivery % 2 == 0 ? 10 : 40},
                                                 {"unitCost", delivery % 2 == 0 ? 1000 : 900}}})}};
            // The first delivery of products 0 to 299 answers the order of the same number below:
            // the same supplier, the same 10 units, and a date 5 to 11 days after the order's.
            if (number < 300 && delivery == 0) {
                payload["purchaseOrderId"] = "po" + std::to_string(number);
            }
            history.bind(1, "delivery" + std::to_string(number) + "-" + std::to_string(delivery));
            history.bind(2, "supplier.delivery");
            history.bind(3, shopNow.plusDays(-170 + delivery * 40 + number % 7).toIso().toStdString());
            history.bind(4, payload.dump());
            history.exec();
            history.reset();
        }
    }
    for (int supplier = 0; supplier < shopSuppliers; ++supplier) {
        SQLite::Statement insert(connection, "INSERT INTO suppliers (id, name) VALUES (?, ?)");
        insert.bind(1, "s" + std::to_string(supplier));
        insert.bind(2, "Proveedor " + std::to_string(supplier));
        insert.exec();
    }
    for (int order = 0; order < 300; ++order) {
        SQLite::Statement insert(connection, "INSERT INTO purchase_orders VALUES (?, ?, 'sent', NULL, ?)");
        insert.bind(1, "po" + std::to_string(order));
        insert.bind(2, "s" + std::to_string(order % shopSuppliers));
        insert.bind(3, shopNow.plusDays(-175).toIso().toStdString());
        insert.exec();
        SQLite::Statement line(connection, "INSERT INTO purchase_order_lines VALUES (?, ?, 10)");
        line.bind(1, "po" + std::to_string(order));
        line.bind(2, shopProductId(order));
        line.exec();
    }
    for (int count = 0; count < 5000; ++count) {
        SQLite::Statement insert(connection, "INSERT INTO stock_movements VALUES (?, ?, 'adjustment', ?, ?)");
        insert.bind(1, "m" + std::to_string(count));
        // Each of 2,500 products gets two movements, both on the same day, since 2500 is a
        // multiple of 50. Product 0 gets +1 and -2, product 1 gets -2 twice.
        insert.bind(2, shopProductId(count % 2500));
        insert.bind(3, count % 3 == 0 ? 1.0 : -2.0);
        insert.bind(4, shopNow.plusDays(-(count % 50)).toIso().toStdString());
        insert.exec();
    }
    transaction.commit();
}

std::vector<SiProduct> shopProducts()
{
    std::vector<SiProduct> products;
    for (int number = 0; number < shopCatalogue; ++number) {
        SiProduct product;
        product.id = shopProductId(number);
        product.description = "Producto " + std::to_string(number);
        product.department = "Depto " + std::to_string(number % 20);
        product.price = 500 + number % 40 * 250;
        // Multiplying before dividing keeps the integer result exact: 750 gives 525.
        product.cost = product.price * 7 / 10;
        product.stock = 50;
        products.push_back(std::move(product));
    }
    return products;
}

void moreInsightsOf182Days(benchmark::State &state)
{
    AppDatabase database = AppDatabase::inMemory();
    const SiBenchClock clock(shopNow);
    SalesIntelligenceStore store(database, clock, std::make_unique<FixedOffsetZone>(-6h));
    createPurchasingTables(database.connection());
    fillShop(database.connection());
    store.load(QStringLiteral("MXN"));
    // Built outside the loop, so making the list is not part of the timing.
    const std::vector<SiProduct> products = shopProducts();
    std::size_t found = 0;
    for (auto _ : state) {
        found = store.moreInsights(shopNow, products).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = static_cast<double>(found);
}
BENCHMARK(moreInsightsOf182Days)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
