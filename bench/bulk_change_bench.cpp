// Bulk changes over a catalogue of 50,000 products in a file database whose every commit is
// synced: selecting and planning a preview of the whole catalogue, and saving 5,000 changes with
// the progress the screen paints.
#include "bench_register.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog_import/bulk_change.h"
#include "data/database/app_database.h"
#include "data/steps/step_runner.h"
#include "session/catalog_tools.h"
#include "session/register.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// A multiple of departments, so each department holds exactly 5,000 products, the number the
// saving benchmark checks for.
constexpr int shopProducts = 50000;
// One product in ten is in the department the owner reprices.
constexpr int departments = 10;

struct BulkShop : BenchRegister
{
    // Fills the catalogue inside one transaction. With a commit for each product, the synced
    // database would wait for the disk 50,000 times.
    BulkShop()
    {
        SQLite::Database &connection = reg->database().connection();
        connection.exec("BEGIN");
        for (int index = 0; index < shopProducts; ++index) {
            // Product 12,343 gets code 7500000012343, price 1000 + 2343 = 3343 and department
            // "Depto 3".
            Json payload{{"productId", QStringLiteral("p%1").arg(index).toStdString()},
                         {"code", std::to_string(7500000000000LL + index)},
                         {"description", "producto " + std::to_string(index)},
                         {"price", 1000 + index % 5000},
                         {"cost", 700},
                         {"department", "Depto " + std::to_string(index % departments)}};
            reg->catalog().applyProductEvent(Event(
                QStringLiteral("e%1").arg(index), EventType::productSaved, QStringLiteral("o"),
                QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("u"), QStringLiteral("register"),
                index, Timestamp::fromMicros(1741370645120000), std::move(payload)));
        }
        connection.exec("COMMIT");
    }
};

QCoreApplication &benchApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the application itself.
    static int argc = 1;
    static char name[] = "bulk_change_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void previewTheWholeCatalogue(benchmark::State &state)
{
    BulkShop shop;
    for (auto _ : state) {
        const std::vector<Product> selected = selectForBulk(shop.reg->catalog(), {});
        const std::vector<BulkPlanItem> plan = planBulkChange(selected, ChangePriceByPercent{8, 50});
        benchmark::DoNotOptimize(plan.data());
        // A shorter plan would time less work than the benchmark claims, so it's reported as an
        // error instead of a good time.
        if (plan.size() != shopProducts) {
            state.SkipWithError("not every product was planned");
        }
    }
}

// The plan alone, over products already read: how much of the preview is the reading.
void planTheWholeCatalogue(benchmark::State &state)
{
    BulkShop shop;
    const std::vector<Product> selected = selectForBulk(shop.reg->catalog(), {});
    for (auto _ : state) {
        const std::vector<BulkPlanItem> plan = planBulkChange(selected, ChangePriceByPercent{8, 50});
        benchmark::DoNotOptimize(plan.data());
    }
}

// Selects, plans and saves one department's new prices while an event loop runs, and measures how
// long the thread is held between turns of that loop.
void applyFiveThousandChanges(benchmark::State &state)
{
    benchApplication();
    double longestGapMs = 0;
    int progressCalls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new shop for each iteration, because the previous one has already had its prices
        // changed. Filling it isn't timed.
        BulkShop shop;
        state.ResumeTiming();
        // The products are stored under "Depto 3": the check for 5,000 saved below passes only if
        // the filter ignores case.
        const std::vector<BulkPlanItem> plan =
            planBulkChange(selectForBulk(shop.reg->catalog(), {.department = QStringLiteral("depto 3")}),
                           ChangePriceByPercent{8, 1});
        QElapsedTimer sinceLastTurn;
        sinceLastTurn.start();
        StepPacing pacing;
        // The event loop's own turn, measured: the longest stretch the register did not answer.
        pacing.nextTurn = [&sinceLastTurn, &longestGapMs](std::function<void()> next) {
            // The stretch ends when the next turn is asked for, and the clock restarts when that
            // turn begins. Work of 12 ms followed by 3 ms in the queue counts as 12.
            longestGapMs = std::max(longestGapMs, static_cast<double>(sinceLastTurn.nsecsElapsed()) / 1e6);
            QTimer::singleShot(0, [&sinceLastTurn, next = std::move(next)] {
                sinceLastTurn.restart();
                next();
            });
        };
        Register &reg = *shop.reg;
        StepRunner steps(pacing);
        const QPointer<StepJob> job = steps.start(
            bulkChangeWork(plan, bulkChangeWrites(reg.eventLog(), reg.catalog(), catalogProductSaver(reg))));
        QObject::connect(job, &StepJob::progressed, [&progressCalls] { ++progressCalls; });
        BulkApplyResult result;
        QEventLoop loop;
        // This signal is the one thing that ends the loop, so it's connected before exec(): a
        // quit() sent earlier would have no effect. The result is read here, while the job exists;
        // the QPointer turns null once it's deleted.
        QObject::connect(job, &StepJob::ended, [&result, &loop, job] {
            result = bulkApplyResultOf(*job);
            loop.quit();
        });
        loop.exec();
        // Checking the result and closing the register are no part of the change, so they aren't
        // timed.
        state.PauseTiming();
        if (result.saved != shopProducts / departments || result.failed()) {
            state.SkipWithError("not every change was saved");
        }
        shop.reg->close();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    // Summed over both iterations, while the gap above is the longest of either.
    state.counters["progress_calls"] = progressCalls;
}

} // namespace

// Fixed counts keep the library from calling a function repeatedly to find one, which would fill
// another shop of 50,000 products on each try.
BENCHMARK(previewTheWholeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(planTheWholeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(applyFiveThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(2);
