// The labels screen's search as the shop types, over 100,000 products: every keystroke of several
// names from the first letter, each the priced products up to the screen's 300.
#include "grocery_catalogue.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

void listPricedEveryKeystroke(benchmark::State &state)
{
    static GroceryCatalogue catalogue;
    timeEachKeystroke(state, [](const QString &text) {
        benchmark::DoNotOptimize(
            catalogue.catalog.list({.text = text.trimmed(), .filter = CatalogFilter::priced, .limit = 300}));
    });
}
BENCHMARK(listPricedEveryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace
