#include "data/cashiers/pin_index_table.h"
#include "data/pin/pin_crypto.h"
#include "data/pin/pin_hasher.h"
#include "domain/base/random_source.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

// The awaited form needs an event loop; the benchmark's own main does not make one.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "pin_hash_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// The derivation behind one verification, on the calling thread.
void derivationOfOneVerification(benchmark::State &state)
{
    const QByteArray salt(16, '\x5a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(pbkdf2Sha256("4821", salt, PinHasher::defaultIterations));
    }
}
BENCHMARK(derivationOfOneVerification)->Unit(benchmark::kMillisecond);

// One whole verification as the cashier store awaits it: parse, hand to a worker, compare.
void awaitedVerification(benchmark::State &state)
{
    application();
    SecureRandomSource random;
    const PinHasher hasher(random);
    const QString verifier = QCoro::waitFor(hasher.create(QStringLiteral("4821")));
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(hasher.verify(QStringLiteral("4821"), verifier)));
    }
}
BENCHMARK(awaitedVerification)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table of all 10,000 PINs, built on one thread.
void pinIndexTable(benchmark::State &state)
{
    const QByteArray key(32, '\x17');
    const QString tag = QStringLiteral("AbCdEfGh:");
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildPinIndexTable(key, tag));
    }
}
BENCHMARK(pinIndexTable)->Unit(benchmark::kMillisecond);

} // namespace
