#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "data/pin/pin_hasher.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "pin_check_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A register's staff of ten on a database file, with full-strength PIN verifiers.
struct Staff
{
    Staff()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , store(database, hasher, clock, ids)
    {
        application();
        for (int person = 0; person < 10; ++person) {
            const QString pin = QStringLiteral("%1").arg(1000 + person * 7);
            QCoro::waitFor(store.create(QStringLiteral("Persona %1").arg(person), pin, QString(),
                                        {person == 0 ? CashierRole::owner : CashierRole::cashier, {}, {}}));
        }
    }

    QTemporaryDir dir;
    AppDatabase database;
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids;
    PinHasher hasher{random};
    CashierRepository store;
};

// What the authorisation prompt waits for: the owner's PIN typed alone, checked against every
// active person. The longest pause of the interface thread meanwhile is reported beside it.
void authorisationByPinAlone(benchmark::State &state)
{
    Staff staff;
    qint64 longestPause = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
        ticker.start(1);
        benchmark::DoNotOptimize(
            QCoro::waitFor(staff.store.authorize(QStringLiteral("1000"), CashierPermission::voidSale)));
    }
    state.counters["longest_ui_pause_ms"] = static_cast<double>(longestPause);
}
BENCHMARK(authorisationByPinAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A wrong PIN at the prompt: the check plus the failure counted in the database.
void wrongPinCounted(benchmark::State &state)
{
    Staff staff;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QCoro::waitFor(staff.store.authorize(QStringLiteral("9990"), CashierPermission::voidSale)));
        state.PauseTiming();
        // Four failures at most, so the lock never stops the run.
        staff.database.connection().exec("DELETE FROM pin_attempts");
        state.ResumeTiming();
    }
}
BENCHMARK(wrongPinCounted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
