#include "support/sync_test_register.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

namespace {

constexpr int backlog = 10000;
constexpr int productCount = 20;

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "sync_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

Json productPayload(int n)
{
    const std::string id = "p-" + std::to_string(n);
    return Json{{"productId", id},
                {"code", "75" + std::to_string(n)},
                {"description", "Producto " + id},
                {"price", 1000},
                {"cost", 600}};
}

Json salePayload(int n)
{
    return Json{{"receiptNumber", "B1-" + std::to_string(n)},
                {"lines", Json::array({Json{{"productId", "p-" + std::to_string(n % productCount)},
                                            {"quantity", 1}}})},
                {"total", 1000}};
}

void pushBacklog(benchmark::State &state)
{
    application();
    FakeSyncServer server;
    server.start();
    SyncTestRegister shop(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
    for (auto _ : state) {
        state.PauseTiming();
        // Filled in one commit: each durable commit waits for the disk, and this is only the setup.
        SQLite::Transaction filling(shop.database.connection());
        for (int n = 0; n < backlog; ++n) {
            shop.log.record(EventType::saleRecorded, shop.identity, salePayload(n));
        }
        filling.commit();
        state.ResumeTiming();
        const bool pushed = QCoro::waitFor(shop.queue.sync());
        if (!pushed || shop.events.pendingCount() != 0) {
            state.SkipWithError("the backlog did not leave");
        }
    }
    state.counters["events"] = backlog;
}
BENCHMARK(pushBacklog)->Unit(benchmark::kMillisecond)->Iterations(3);

void pullAndApplyFromAnotherRegister(benchmark::State &state)
{
    application();
    FakeSyncServer server;
    server.start();
    {
        SyncTestRegister other(server, QStringLiteral("register-b"), QStringLiteral("B1"), 2);
        SQLite::Transaction filling(other.database.connection());
        for (int n = 0; n < productCount; ++n) {
            other.log.record(EventType::productSaved, other.identity, productPayload(n));
        }
        for (int n = 0; n < backlog; ++n) {
            other.log.record(EventType::saleRecorded, other.identity, salePayload(n));
        }
        filling.commit();
        QCoro::waitFor(other.queue.sync());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shop =
            std::make_unique<SyncTestRegister>(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
        state.ResumeTiming();
        QCoro::waitFor(shop->pull.sync());
        state.PauseTiming();
        if (shop->scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'sale'") != backlog
            || !shop->pull.lastFailures().empty()) {
            state.SkipWithError("the pulled sales were not applied once each");
        }
        shop.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = backlog + productCount;
}
BENCHMARK(pullAndApplyFromAnotherRegister)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
