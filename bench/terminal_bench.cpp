#include "data/terminal/charge_journal.h"
#include "data/terminal/mercado_pago_point_terminal.h"
#include "data/terminal/terminal_checkout.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "net/timer_factory.h"
#include "support/local_http_server.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

QCoreApplication &terminalBenchApplication()
{
    static int argc = 1;
    static char name[] = "terminal_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

double percentile(std::vector<double> values, double rank)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[static_cast<std::size_t>(rank * static_cast<double>(values.size() - 1))];
}

ChargeJournalEntry benchEntry(const QString &id, JournalState state)
{
    ChargeJournalEntry entry;
    entry.chargeId = id;
    entry.amount = 12345;
    entry.provider = QStringLiteral("Mercado Pago Point");
    entry.createdAt = Timestamp::fromMicros(1741370645120000);
    entry.description = QStringLiteral("Venta");
    entry.state = state;
    entry.charge = TerminalCharge{.chargeId = id,
                                  .amount = 12345,
                                  .status = TerminalChargeStatus::approved,
                                  .orderId = "O1",
                                  .authorization = "A1",
                                  .paymentId = "P1"};
    return entry;
}

// One whole write of a full journal: 200 resolved and 3 unresolved entries, temporary file,
// flushed to the disk, renamed over.
void journalWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    auto shared = std::make_shared<ChargeJournal>(dir.filePath(QStringLiteral("terminal-cobros.json")));
    ChargeJournal &journal = *shared;
    for (int index = 0; index < 200; ++index) {
        journal.add(benchEntry(QStringLiteral("DONE%1").arg(index), JournalState::settled));
    }
    for (int index = 0; index < 3; ++index) {
        journal.add(benchEntry(QStringLiteral("OPEN%1").arg(index), JournalState::pending));
    }
    ChargeJournalEntry open = benchEntry(QStringLiteral("OPEN0"), JournalState::pending);
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        journal.update(open);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p99_ms"] = percentile(millis, 0.99);
}
BENCHMARK(journalWrite)->Unit(benchmark::kMillisecond)->Iterations(300);

// Reconciling three open charges against the business's server on loopback: three queries and one
// write of the journal.
void reconcileThree(benchmark::State &state)
{
    terminalBenchApplication();
    LocalHttpServer server;
    // Every pass hears something new about each charge (another order), so each pass writes the
    // journal: the case where the answers change, not the cheaper one where nothing does.
    std::atomic<int> asked{0};
    server.server().Get(R"(/payments/terminal/charges/(.*))",
                        [&asked](const httplib::Request &request, httplib::Response &response) {
                            const int pass = asked++ / 3;
                            response.set_content(R"({"chargeId":")" + request.matches[1].str()
                                                     + R"(","amount":12345,"status":"pending","orderId":"O)"
                                                     + std::to_string(pass) + R"("})",
                                                 "application/json");
                        });
    server.start();
    QTemporaryDir dir;
    auto shared = std::make_shared<ChargeJournal>(dir.filePath(QStringLiteral("terminal-cobros.json")));
    ChargeJournal &journal = *shared;
    for (int index = 0; index < 3; ++index) {
        journal.add(benchEntry(QStringLiteral("OPEN%1").arg(index), JournalState::pending));
    }
    SystemClock clock;
    QtTimerFactory timers;
    SecureRandomSource random;
    TerminalCheckout checkout(std::make_unique<MercadoPagoPointTerminal>(
                                  SyncServerAddress::parse(server.base()), "tok", "", false, timers),
                              shared, clock, timers, random);
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(waitForTask(checkout.reconcileAll()));
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p99_ms"] = percentile(millis, 0.99);
}
BENCHMARK(reconcileThree)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
