// Renaming a department of 2,000 products: the department's event, then every product saved again
// under the new name through the register's step runner, batched commits on a file database whose
// every commit is synced, with the progress the screen paints between batches.
#include "bench_register.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/departments/department_service.h"
#include "data/steps/step_runner.h"
#include "session/catalog_tools.h"
#include "session/register.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

constexpr int departmentProducts = 2000;

void seed(Register &reg)
{
    const ProductSaver save = catalogProductSaver(reg);
    catalogBatchOf(reg)([&] {
        for (int index = 0; index < departmentProducts; ++index) {
            Product product;
            product.id = newProductId(reg.ids());
            product.code = QString::number(7501000000000LL + index);
            product.description = QStringLiteral("Refresco de prueba %1").arg(index);
            product.price = 1800 + index;
            product.cost = 1200;
            product.department = QStringLiteral("Bebidas");
            save(product, std::nullopt);
        }
    });
}

// Processor time of the calling thread: a pause's own work, apart from the wait for the disk to
// hold each synced commit, which a loaded machine can stretch by hundreds of milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void renameADepartmentOfTwoThousand(benchmark::State &state)
{
    int argc = 1;
    char name[] = "department_rename_bench";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    double longestGapMs = 0;
    double longestGapCpuMs = 0;
    int progressReports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchRegister shop;
        std::unique_ptr<Register> &reg = shop.reg;
        seed(*reg);
        DepartmentService service = departmentServiceFor(*reg);
        state.ResumeTiming();

        // From the owner's press: the department's own event is recorded before the first batch.
        QElapsedTimer sinceLastReport;
        sinceLastReport.start();
        double cpuAtLastReport = threadCpuMs();
        DepartmentMove move = service.startRename(QStringLiteral("Bebidas"), QStringLiteral("Bebidas frías"));
        move.work.batch = catalogBatchOf(*reg);
        const QPointer<StepJob> job = reg->steps().start(std::move(move.work));
        QObject::connect(job, &StepJob::progressed, [&](int, int) {
            ++progressReports;
            longestGapMs = std::max(longestGapMs, static_cast<double>(sinceLastReport.nsecsElapsed()) / 1e6);
            const double cpu = threadCpuMs();
            longestGapCpuMs = std::max(longestGapCpuMs, cpu - cpuAtLastReport);
            sinceLastReport.restart();
            cpuAtLastReport = cpu;
        });
        while (job && !job->isEnded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }

        state.PauseTiming();
        if (*move.moved != departmentProducts) {
            state.SkipWithError("not every product moved");
        }
        reg->close();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["longest_gap_cpu_ms"] = longestGapCpuMs;
    state.counters["progress_reports"] = progressReports;
}

} // namespace

BENCHMARK(renameADepartmentOfTwoThousand)->Unit(benchmark::kMillisecond)->Iterations(3);
