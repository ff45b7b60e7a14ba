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
    const std::vector<QString> keystrokes = typedKeystrokes();
    std::vector<double> millis;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString &text = keystrokes[next++ % keystrokes.size()];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            catalogue.catalog.list({.text = text.trimmed(), .filter = CatalogFilter::priced, .limit = 300}));
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p50_ms"] = sortedShare(millis, 0.5);
    state.counters["p99_ms"] = sortedShare(millis, 0.99);
    state.counters["max_ms"] = millis.back();
}
BENCHMARK(listPricedEveryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace
