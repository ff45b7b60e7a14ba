#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

constexpr int businessEvents = 200000;
constexpr int pageSize = 2000;

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "cloud_recovery_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The peak resident memory of this process so far, in kilobytes.
long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

// Two events in five are this register's (its sales and cash movements, alternating); the rest are
// sales of another register of the business.
Json eventAt(int n)
{
    const bool own = n % 5 < 2;
    const std::string id = "01bench" + std::to_string(1000000 + n);
    const std::string registerId = own ? "register" : "other";
    const std::string receipt = (own ? "A-" : "B-") + std::to_string(n);
    Json payload = n % 2 == 0 || !own
                       ? salePayload(receipt.c_str(), Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                     Json::array({salePayment("cash", 2500)}), 2500)
                       : Json{{"type", "in"}, {"amount", 500}, {"reason", "cambio"}};
    return Json{{"id", id},
                {"type", n % 2 == 0 || !own ? "sale.recorded" : "register.cash_movement"},
                {"organizationId", "org"},
                {"branchId", "branch"},
                {"registerId", registerId},
                {"userId", "user"},
                {"source", "register"},
                {"sequence", own ? n / 5 * 2 + n % 5 + 1 : n / 5 * 3 + n % 5 - 1},
                {"occurredAt", "2026-03-01T12:00:00.000Z"},
                {"payload", std::move(payload)}};
}

void rebuildABusinessLogFromLoopback(benchmark::State &state)
{
    application();
    FakeSyncServer server;
    server.addToken("token", "register");
    server.setPageSize(pageSize);
    for (int n = 0; n < businessEvents; ++n) {
        server.addEvent(eventAt(n));
    }
    server.start();
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    PinHasher hasher(random, 2);
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(),
                                     Identity{QStringLiteral("org"), QStringLiteral("branch"),
                                              QStringLiteral("register"), QStringLiteral("user"),
                                              QStringLiteral("A")},
                                     QStringLiteral("token")};
    const long before = peakKilobytes();
    qint64 reports = 0;
    // The interface thread's longest wait between two ticks of a 10 ms timer while the rebuild runs.
    QElapsedTimer sinceTick;
    qint64 longestHold = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestHold = std::max(longestHold, sinceTick.restart()); });
    tick.start(10);
    sinceTick.start();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("caja.db"));
        state.ResumeTiming();
        const CloudRecoveryReport report = QCoro::waitFor(
            recoverDatabaseFileFromCloud(path, target.recovery(timers, ReplayTools{clock, ids, hasher}),
                                         clock, [&reports](const CloudRecoveryProgress &) { ++reports; }));
        if (report.events != businessEvents) {
            state.SkipWithError("not every event came back");
        }
    }
    state.counters["events"] = businessEvents;
    state.counters["ownEvents"] = businessEvents / 5 * 2;
    state.counters["progressReports"] = static_cast<double>(reports);
    state.counters["pages"] = static_cast<double>(businessEvents / pageSize);
    state.counters["peakGrowthMB"] = static_cast<double>(peakKilobytes() - before) / 1024.0;
    state.counters["interfaceHoldMs"] = static_cast<double>(longestHold);
}
BENCHMARK(rebuildABusinessLogFromLoopback)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
