// The catalogue column at the size of a large shop: every keystroke of a typed name runs the search
// over 100,000 products, settles the answer and repaints the grid; the idle grid's order is asked on
// every repaint and must cost nothing once worked out.
#include "domain/cash/currency_catalog.h"
#include "grocery_catalogue.h"
#include "ui/sale/catalogue/catalogue_grid.h"
#include "ui/sale/catalogue/catalogue_query.h"
#include "ui/sale/catalogue/quick_list_ranking.h"
#include "widget_bench_application.h"

#include <QApplication>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <numeric>

namespace {

// One keystroke after another of the typed names, each from the first letter; p99 over all keystrokes.
void keystrokeToRepaintedGrid(benchmark::State &state)
{
    GroceryCatalogue &catalogue = keptForTheRun<GroceryCatalogue>();
    CatalogSqlite &catalog = catalogue.catalog;
    const CurrencyCatalog currencies;
    CatalogueGrid grid({.currencies = &currencies,
                        .promotionTexts = [](const Product &) { return std::optional<PromoTexts>(); },
                        .stock = [](const Product &) { return 4.0; }},
                       1280, {});
    grid.resize(884, 600);
    grid.show();
    CatalogueQuery query;
    timeEachKeystroke(state, [&](const QString &keystroke) {
        if (const std::optional<QString> text = query.searchFor(keystroke)) {
            query.acceptSearch(*text, catalog.findByDescription(*text, 24));
        }
        grid.setProducts(query.gridResults({}, {}, {}));
        grid.viewport()->repaint();
    });
}
BENCHMARK(keystrokeToRepaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(1000);

// A repaint of the idle grid over a pool of 2,000 with an unchanged cart, catalogue and hour.
void idleRankingPerRepaint(benchmark::State &state)
{
    std::vector<Product> pool(2000);
    for (std::size_t index = 0; index < pool.size(); ++index) {
        pool[index].id = QStringLiteral("p%1").arg(index);
    }
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'741'370'645);
    const QuickListRanking::Order bySold = [](const QStringList &ids, const QStringList &) {
        std::vector<std::size_t> order(static_cast<std::size_t>(ids.size()));
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&ids](std::size_t a, std::size_t b) {
            return qHash(ids[static_cast<qsizetype>(a)]) % 50 > qHash(ids[static_cast<qsizetype>(b)]) % 50;
        });
        return order;
    };
    QuickListRanking ranking(bySold, [now] { return now; });
    CatalogueQuery query;
    const QStringList cart{QStringLiteral("p7"), QStringLiteral("p9")};
    const ProductRanking rank = [&ranking](const std::vector<Product> &candidates, const QStringList &ids) {
        return ranking.rank(candidates, ids);
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.gridResults(pool, cart, rank));
    }
    state.counters["rankings"] = ranking.computations();
}
BENCHMARK(idleRankingPerRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
