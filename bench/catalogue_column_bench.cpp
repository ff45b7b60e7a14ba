// The catalogue column at the size of a large shop: every keystroke of a typed name runs the search
// over 100,000 products, settles the answer and repaints the grid; the idle grid's order is asked on
// every repaint and must cost nothing once worked out.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "domain/currency_catalog.h"
#include "domain/event.h"
#include "ui/sale/catalogue_grid.h"
#include "ui/sale/catalogue_query.h"
#include "ui/sale/standin_ranking.h"

#include <QApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int productCount = 100000;
const char *const names[] = {"leche", "lenteja", "arroz", "atún", "aceite", "azúcar", "frijol", "galleta",
                             "jabón", "jugo", "pan", "pasta", "queso", "refresco", "sal", "yogur"};
const char *const brands[] = {"lala", "alpura", "verde", "sol", "norte", "real", "costa", "prado"};

QApplication &application()
{
    static int argc = 1;
    static char name[] = "catalogue_column_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

struct LargeCatalogue
{
    LargeCatalogue()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , catalog(database.connection())
    {
        SQLite::Database &connection = database.connection();
        CatalogSqlite::migrate(connection);
        connection.exec("BEGIN");
        for (int index = 0; index < productCount; ++index) {
            const std::string description = std::string(names[index % std::size(names)]) + " "
                                          + brands[(index / 16) % std::size(brands)] + " "
                                          + std::to_string(index % 997) + " g";
            Json payload{{"productId", "p" + std::to_string(index)},
                         {"code", std::to_string(7500000000000LL + index)},
                         {"description", description},
                         {"price", 1000 + index % 5000},
                         {"cost", 700}};
            catalog.applyProductEvent(Event(QStringLiteral("e%1").arg(index), EventType::productSaved,
                                            QStringLiteral("o"), QStringLiteral("b"), QStringLiteral("r"),
                                            QStringLiteral("u"), QStringLiteral("register"), index,
                                            Timestamp::fromMicros(1741370645120000), std::move(payload)));
        }
        connection.exec("COMMIT");
    }

    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
};

LargeCatalogue &largeCatalogue()
{
    static LargeCatalogue catalogue;
    return catalogue;
}

// One keystroke after another of "leche lala 12", from the first letter; p99 over all keystrokes.
void keystrokeToRepaintedGrid(benchmark::State &state)
{
    application();
    CatalogSqlite &catalog = largeCatalogue().catalog;
    const CurrencyCatalog currencies;
    CatalogueGrid grid({.currencies = &currencies,
                        .promotionTexts = [](const Product &) { return std::optional<PromoTexts>(); },
                        .stock = [](const Product &) { return 4.0; }},
                       1280, {});
    grid.resize(884, 600);
    grid.show();
    CatalogueQuery query;
    const QString typed = QStringLiteral("leche lala 12");
    std::vector<double> millis;
    int position = 0;
    for (auto _ : state) {
        position = position % typed.size() + 1;
        const auto start = std::chrono::steady_clock::now();
        if (const std::optional<QString> text = query.searchFor(typed.left(position)))
            query.acceptSearch(*text, catalog.findByDescription(*text, 24));
        grid.setProducts(query.gridResults({}, {}, {}));
        grid.viewport()->repaint();
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
}
BENCHMARK(keystrokeToRepaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(260);

// A repaint of the idle grid over a pool of 2,000 with an unchanged cart, catalogue and hour.
void idleRankingPerRepaint(benchmark::State &state)
{
    std::vector<Product> pool(2000);
    for (std::size_t index = 0; index < pool.size(); ++index)
        pool[index].id = QStringLiteral("p%1").arg(index);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'741'370'645);
    StandInRanking ranking([](const QString &id) { return static_cast<int>(qHash(id) % 50); }, [now] { return now; });
    CatalogueQuery query;
    const QStringList cart{QStringLiteral("p7"), QStringLiteral("p9")};
    const ProductRanking rank = [&ranking](const std::vector<Product> &candidates, const QStringList &ids) {
        return ranking.rank(candidates, ids);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(query.gridResults(pool, cart, rank));
    state.counters["rankings"] = ranking.computations();
}
BENCHMARK(idleRankingPerRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
