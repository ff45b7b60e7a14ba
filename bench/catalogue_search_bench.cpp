// The catalogue search as the cashier types, over 100,000 products: every keystroke of several
// names from the first letter, each the whole answer of at most 24 products the grid shows.
#include "grocery_catalogue.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

void searchEveryKeystroke(benchmark::State &state)
{
    static GroceryCatalogue catalogue;
    timeEachKeystroke(state, [](const QString &text) {
        benchmark::DoNotOptimize(catalogue.catalog.findByDescription(text.trimmed(), 24));
    });
}
BENCHMARK(searchEveryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace
