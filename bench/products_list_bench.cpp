// The products list over a catalogue of 100,000 products with stock: the first build of the list
// (first page, counts, order by days of cover) and one build per keystroke of a typed search. The
// list asks SQL for one page at a time; nothing of the catalogue is held in memory. The page itself
// is timed as the shell opens it, widgets and all, over an open register of 100,000 priced products
// and over one of 100,000 unpriced starter products.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/event.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/products/products_list_logic.h"
#include "ui/products/products_module.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>

namespace {

constexpr int productCount = 100000;

// Words are drawn from 26 two-letter syllables, so short prefixes match many products and longer
// ones progressively fewer.
const char *const syllables[] = {"la", "le", "li", "lo", "ma", "me", "mi", "mo", "pa",
                                 "pe", "po", "ra", "re", "ro", "sa", "se", "so", "ta",
                                 "te", "to", "ca", "co", "cu", "na", "ne", "no"};
const char *const departments[] = {"Abarrotes", "Bebidas", "Lácteos", "Limpieza", "Botanas", "Dulces"};

// It returns the same instant that productEvent stamps on its events, so nothing computed from
// this clock depends on the day of the run.
class FixedClock final : public Clock
{
public:
    Timestamp now() const override { return Timestamp::fromMicros(1741370645120000); }
};

// Joins two to four syllables, giving four to eight letters. The raw generator output is reduced
// with a remainder because the standard fixes the sequence of mt19937 for a seed, while the
// results of its distributions may differ between libraries. Each call advances the caller's
// generator, so an added draw changes all the words after it.
std::string madeUpWord(std::mt19937 &random)
{
    std::string word;
    const int length = 2 + static_cast<int>(random() % 3);
    for (int index = 0; index < length; ++index) {
        word += syllables[random() % std::size(syllables)];
    }
    return word;
}

// Derives id, code and price from the index alone; only the department takes a draw from the
// generator. Every 17th product has price 0, which makes 5,883 of the 100,000, and the others run
// from 1000 to 5999: index 34 gets 0 and index 5001 gets 1001.
Event productEvent(int index, const std::string &description, std::mt19937 &random)
{
    Json payload{{"productId", QStringLiteral("p%1").arg(index).toStdString()},
                 {"code", std::to_string(7500000000000LL + index)},
                 {"description", description},
                 {"price", index % 17 == 0 ? 0 : 1000 + index % 5000},
                 {"cost", 700},
                 {"department", departments[random() % std::size(departments)]}};
    return Event(QStringLiteral("e%1").arg(index), EventType::productSaved, QStringLiteral("o"),
                 QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("u"), QStringLiteral("register"),
                 index, Timestamp::fromMicros(1741370645120000), std::move(payload));
}

// 100,000 products, a third of them with stock, filled through one transaction and then opened
// afresh as a register opens its file.
struct LargeShop
{
    // The database is initialised by calling a method of the object still under construction. At
    // that point only dir, clock and random exist, since they are declared before database. So
    // filled() may use those three but not ids, catalog or stock, and moving the members around
    // would break it.
    LargeShop()
        : database(filled(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , catalog(database.connection())
        , stock(database.connection(), clock, ids)
    {
    }

    AppDatabase filled(const QString &path)
    {
        AppDatabase filling = AppDatabase::open(path);
        SQLite::Database &connection = filling.connection();
        CatalogSqlite::migrate(connection);
        // The stores keep prepared statements: they go before the file is closed.
        {
            // The filling needs its own generator because the member ids is not constructed yet.
            UlidGenerator fillIds(clock, random);
            StockSqlite fillStock(connection, clock, fillIds);
            fillStock.migrate();
            CatalogSqlite fillCatalog(connection);
            // A negative size is in KiB, so this allows a page cache of 256 MiB. The setting
            // belongs to this connection alone, and the one opened at the end does not inherit it.
            connection.exec("PRAGMA cache_size = -262144");
            std::mt19937 words(11);
            // Without an open transaction each write would be committed by itself, which would
            // make the filling far slower.
            connection.exec("BEGIN");
            for (int index = 0; index < productCount; ++index) {
                const std::string description =
                    madeUpWord(words) + " " + madeUpWord(words) + " " + madeUpWord(words);
                fillCatalog.applyProductEvent(productEvent(index, description, words));
                // Indexes 0, 3, 6 and so on, 33,334 products in all, get a quantity from 0 to 39,
                // so a few of them are adjusted by zero.
                if (index % 3 == 0) {
                    fillStock.adjust(QStringLiteral("p%1").arg(index), static_cast<double>(words() % 40));
                }
            }
            connection.exec("COMMIT");
        }
        filling.close();
        return AppDatabase::open(path);
    }

    // Binds the list's queries to this shop's stores. The functions capture this, so the shop must
    // outlive every ProductsListLogic made from them. Query fields that are not named keep their
    // defaults: the first function sets no department and the second no filter.
    ProductsListSources sources()
    {
        ProductsListSources made;
        made.list = [this](const QString &text, CatalogFilter filter, int limit) {
            return catalog.list(CatalogListQuery{.text = text, .filter = filter, .limit = limit});
        };
        made.listByDepartment = [this](const QString &text, const QString &department, int limit) {
            return catalog.list(CatalogListQuery{.text = text, .department = department, .limit = limit});
        };
        made.countBy = [this](CatalogFilter filter, const QString &text) {
            return catalog.countBy(filter, text);
        };
        made.stockOf = [this](const Product &product) { return stock.quantity(product.id); };
        made.dailyRates = [this] { return stock.dailyRates(); };
        return made;
    }

    QTemporaryDir dir;
    FixedClock clock;
    SecureRandomSource random;
    AppDatabase database;
    UlidGenerator ids;
    CatalogSqlite catalog;
    StockSqlite stock;
};

LargeShop &largeShop()
{
    // Built on the first call, which each benchmark makes before its loop, so the filling is never
    // timed. Later benchmarks get the same shop.
    static LargeShop shop;
    return shop;
}

// Each iteration's own time, so that the aggregates can show the slowest of them.
void reportP99(benchmark::State &state, std::vector<double> &millis)
{
    // Sorts the caller's samples in place, so their order in time is lost. The 99th percentile is
    // taken at size * 99 / 100: with 50 samples that is index 49, the slowest one, and with 240 it
    // is index 237, the third slowest. No samples means no counters.
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        state.counters["p50_ms"] = millis[millis.size() / 2];
        state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    }
}

void openTheList(benchmark::State &state)
{
    LargeShop &shop = largeShop();
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new logic on each pass keeps any state of the previous build out of the next one, and
        // its construction is part of the sample.
        ProductsListLogic logic(shop.sources());
        benchmark::DoNotOptimize(logic.build());
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    reportP99(state, millis);
}
BENCHMARK(openTheList)->Unit(benchmark::kMillisecond)->Iterations(50);

// A search typed letter by letter over made-up words: every keystroke rebuilds the list.
void filterPerKeystroke(benchmark::State &state)
{
    LargeShop &shop = largeShop();
    std::mt19937 random(5);
    std::vector<double> millis;
    ProductsListLogic logic(shop.sources());
    // This untimed build leaves the first keystroke to measure a rebuild, not the first opening of
    // the list. The same logic then serves all the words.
    logic.build();
    for (auto _ : state) {
        state.PauseTiming();
        const QString word = QString::fromStdString(madeUpWord(random));
        state.ResumeTiming();
        // A word of six letters gives six samples, one for each prefix. The time the library
        // reports covers the whole word, while the p50 and p99 counters are per keystroke.
        for (qsizetype typed = 1; typed <= word.size(); ++typed) {
            const auto start = std::chrono::steady_clock::now();
            logic.setSearch(word.left(typed));
            benchmark::DoNotOptimize(logic.build());
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    reportP99(state, millis);
}
BENCHMARK(filterPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

// Choosing a department and scrolling three pages down it.
void departmentPaging(benchmark::State &state)
{
    LargeShop &shop = largeShop();
    std::vector<double> millis;
    for (auto _ : state) {
        // Starting from a new logic brings each pass back to the first page. Choosing the
        // department falls outside the samples but inside the library's own time.
        ProductsListLogic logic(shop.sources());
        logic.setDepartment(QStringLiteral("Bebidas"));
        for (int page = 0; page < 3; ++page) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(logic.build());
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // Asking for more comes after the sample is taken, so its cost is left out and only
            // the next build shows its effect. The queries carry a limit and no offset, so a
            // deeper page is requested as a longer list from the top.
            logic.requestMore();
            logic.growLimit();
        }
    }
    reportP99(state, millis);
}
BENCHMARK(departmentPaging)->Unit(benchmark::kMillisecond)->Iterations(20);

// An open register whose catalogue holds 100,000 products, priced through their events or unpriced
// from the starter catalogue.
enum class Pricing { priced, unpricedStarter };

// The parameter chooses how the constructor fills the catalogue, and it also makes two distinct
// types, so each kind of pricing has its own register and file. The window is declared last and is
// therefore destroyed before the register that its pages use.
template <Pricing pricing> struct OpenShop
{
    OpenShop()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
    {
        CatalogSqlite &catalog = reg->catalog();
        if constexpr (pricing == Pricing::priced) {
            SQLite::Database &connection = reg->database().connection();
            // The seed is the one LargeShop uses, but no stock quantities are drawn here, so the
            // words differ from that shop's after the first product.
            std::mt19937 words(11);
            connection.exec("BEGIN");
            for (int index = 0; index < productCount; ++index) {
                const std::string description =
                    madeUpWord(words) + " " + madeUpWord(words) + " " + madeUpWord(words);
                catalog.applyProductEvent(productEvent(index, description, words));
            }
            connection.exec("COMMIT");
        } else {
            std::vector<BaseCatalogEntry> entries(productCount);
            for (int index = 0; index < productCount; ++index) {
                entries[index].code = QString::number(7500000000000LL + index);
                entries[index].description = QStringLiteral("Producto %1 de prueba 600 ml").arg(index);
                entries[index].department = QStringLiteral("Abarrotes");
            }
            catalog.seedUnpriced(entries);
        }
        window.resize(1280, 800);
        window.show();
        // Showing the bare window and draining its events here keeps that cost out of the first
        // page's sample.
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    FixedClock clock;
    SecureRandomSource random;
    CurrencyCatalog currencies;
    UlidGenerator ids;
    std::unique_ptr<Register> reg;
    QWidget window;
};

// From the module's builder to the page painted in the window; the page goes again untimed.
template <Pricing pricing> void openThePage(benchmark::State &state)
{
    OpenShop<pricing> &shop = keptForTheRun<OpenShop<pricing>>();
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The page is built with the window as its parent argument but is owned by this pointer,
        // which must delete it while the window still exists.
        std::unique_ptr<ProductsModuleScreen> page(
            buildProductsModule(productsStoresOf(*shop.reg), nullptr, nullptr, nullptr, &shop.window));
        page->resize(shop.window.size());
        page->show();
        QApplication::processEvents();
        // repaint() paints before it returns, whereas update() would only schedule it, so the
        // sample ends with the page drawn.
        page->repaint();
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        page.reset();
        // Deletions the page left for later are carried out now, while the clock is paused, so
        // that they do not fall into the next sample.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    reportP99(state, millis);
}
// With 20 passes the p99 counter is at index 19, which is simply the slowest opening.
BENCHMARK(openThePage<Pricing::priced>)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(openThePage<Pricing::unpricedStarter>)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
