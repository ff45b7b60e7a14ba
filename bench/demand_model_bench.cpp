#include "intelligence/demand_model.h"
#include "intelligence/si_sale.h"
#include "si_bench_shop.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int catalogueSize = 10000;
constexpr int historyDays = 120;
constexpr int historySales = 80000;
constexpr int basketProducts = 30;

// A sale of `products` distinct products drawn from the catalogue, most of them from its popular
// tenth, as a shop's tickets are.
SiSale randomSale(std::mt19937 &random, SiInstant at, int products)
{
    std::uniform_int_distribution<int> units(1, 4);
    std::vector<int> picked;
    while (static_cast<int>(picked.size()) < products) {
        const int number = siBenchProductNumber(random, catalogueSize);
        if (std::find(picked.begin(), picked.end(), number) == picked.end()) {
            picked.push_back(number);
        }
    }
    SiSale sale;
    sale.at = at;
    for (const int number : picked) {
        const int quantity = units(random);
        sale.lines.push_back({siBenchProductId(number), static_cast<double>(quantity),
                              std::int64_t{quantity} * (1000 + number % 500)});
    }
    return sale;
}

// Processor time of the calling thread: what learning costs apart from the time other programs of
// a loaded machine hold the processor.
double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double percentile(std::vector<double> &values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Learning one 30-product sale (435 pairs) into a model that already holds 120 days of a busy
// shop's history; p50 and p99 over every sale learned, in microseconds, of the wall time and of the
// thread's processor time. The first pass over the 200 sales meets about 260 of each sale's pairs
// for the first time: one sale in a hundred of those timed, so they weigh on the p99.
void learnThirtyProductSale(benchmark::State &state)
{
    const SiInstant now = SiInstant{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
    const FixedOffsetZone zone{-6h};
    DemandModel model{now, zone};
    std::mt19937 random{20260302};
    std::uniform_int_distribution<int> basketSize(1, 8);
    const auto spacing =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::days{historyDays}) / historySales;
    for (int sale = 0; sale < historySales; ++sale) {
        model.learn(
            randomSale(random, now - std::chrono::days{historyDays} + spacing * sale, basketSize(random)));
    }
    std::vector<SiSale> sales;
    sales.reserve(200);
    for (int sale = 0; sale < 200; ++sale) {
        sales.push_back(randomSale(random, now + std::chrono::seconds{30 * sale}, basketProducts));
    }
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    cpuMicros.reserve(static_cast<std::size_t>(state.max_iterations));
    std::size_t next = 0;
    for (auto _ : state) {
        const SiSale &sale = sales[next++ % sales.size()];
        const double cpuStarted = threadCpuMicros();
        const auto started = std::chrono::steady_clock::now();
        model.learn(sale);
        const auto finished = std::chrono::steady_clock::now();
        cpuMicros.push_back(threadCpuMicros() - cpuStarted);
        micros.push_back(std::chrono::duration<double, std::micro>(finished - started).count());
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpuMicros, 0.50);
    state.counters["cpu_p99_us"] = percentile(cpuMicros, 0.99);
}
BENCHMARK(learnThirtyProductSale)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace
