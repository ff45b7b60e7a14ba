// Applying the largest import the register accepts: 5,000 new products, each with its opening
// stock, into a file database whose every commit is synced, with the progress the screen paints.
#include "bench_register.h"
#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog_import/import_apply.h"
#include "session/catalog_tools.h"
#include "session/register.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// Codes don't repeat, so each row can become a new product. Row index 41 has price 1041, cost 741
// and stock 1 + 41 % 40 = 2; stock runs from 1 to 40, so no product goes without.
std::vector<ImportRow> fileRows()
{
    std::vector<ImportRow> rows;
    rows.reserve(maxImportRows);
    for (int index = 0; index < maxImportRows; ++index) {
        ImportRow row;
        row.row = index + 2;
        row.code = QString::number(7501000000000LL + index);
        row.description = QStringLiteral("Producto de prueba %1").arg(index);
        row.price = 1000 + index;
        row.cost = 700 + index;
        row.costGiven = true;
        row.department = QStringLiteral("Abarrotes");
        row.stock = 1 + index % 40;
        rows.push_back(row);
    }
    return rows;
}

void applyFiveThousandWithStock(benchmark::State &state)
{
    int argc = 1;
    char name[] = "catalog_apply_bench";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::vector<ImportRow> rows = fileRows();
    double longestGapMs = 0;
    int gapsOver100Ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An empty shop for each iteration: a second import of the same codes into one shop would
        // no longer find them new, and the count of created products would fall short.
        BenchRegister shop;
        std::unique_ptr<Register> &reg = shop.reg;
        // A listener like the sale grid's: told once per batch.
        int announcements = 0;
        QObject::connect(reg->catalog().changes(), &CatalogChanges::changed,
                         [&announcements] { ++announcements; });
        const CatalogImportStores stores = catalogImportStoresOf(*reg);
        state.ResumeTiming();

        const ImportPlan plan = planCatalogImport(stores, rows, false);
        // The time between two turns of the event loop is the longest the progress waits to paint.
        QElapsedTimer sinceLastTurn;
        // Started after the plan, so planning counts in the benchmark's time but not in the gaps.
        sinceLastTurn.start();
        ImportPacing pacing;
        // Notes the gap before giving up the thread and restarts the clock on return, so time
        // spent in the event loop isn't counted. Gaps of 40, 130 and 90 ms leave a longest of 130
        // and one over 100. A coroutine lambda reaches its captures through the lambda object,
        // which must therefore outlive each suspended pause.
        pacing.pause = [&sinceLastTurn, &longestGapMs, &gapsOver100Ms]() -> QCoro::Task<> {
            const double gapMs = static_cast<double>(sinceLastTurn.nsecsElapsed()) / 1e6;
            longestGapMs = std::max(longestGapMs, gapMs);
            gapsOver100Ms += gapMs > 100 ? 1 : 0;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            sinceLastTurn.restart();
        };
        const ImportResult result =
            QCoro::waitFor(applyImport(plan, catalogImportWritesOf(stores, true), {}, {}, pacing));
        // The work after the last pause has no later pause to note it, so its stretch is taken
        // here.
        longestGapMs = std::max(longestGapMs, static_cast<double>(sinceLastTurn.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        if (result.created != maxImportRows || !result.failed.empty()) {
            state.SkipWithError("not every product was created");
        }
        // Replaced on each iteration, so it reports the last import, while the two gap counters
        // cover all three.
        state.counters["batches"] = announcements;
        reg->close();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["gaps_over_100ms"] = gapsOver100Ms;
}

} // namespace

BENCHMARK(applyFiveThousandWithStock)->Unit(benchmark::kMillisecond)->Iterations(3);
