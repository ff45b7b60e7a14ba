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

// A new register of a large business: its first pull brings 100,000 product saves, page by page
// over loopback, through the same projections and savepoints as the program's pull.
void pullALargeCatalogue(benchmark::State &state)
{
    constexpr int catalogueSize = 100000;
    const char *const words[] = {"leche", "pan",  "café",    "molido",   "arroz", "agua",  "frijol", "aceite",
                                 "jabón", "atún", "galleta", "refresco", "queso", "huevo", "azúcar"};
    application();
    FakeSyncServer server;
    server.start();
    for (int n = 0; n < catalogueSize; ++n) {
        Json payload = productPayload(n);
        payload["description"] = std::string(words[n % 15]) + " " + words[(n / 15) % 15] + " "
                                 + words[(n * 7 + 3) % 15] + " " + std::to_string(n % 997) + " g";
        server.addEvent(Json{{"id", "01pull" + std::to_string(1000000 + n)},
                             {"type", "product.saved"},
                             {"organizationId", "org"},
                             {"branchId", "branch"},
                             {"registerId", "register-b"},
                             {"userId", "user"},
                             {"source", "register"},
                             {"sequence", n + 1},
                             {"occurredAt", "2026-03-07T18:04:05.000Z"},
                             {"payload", payload}});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shop =
            std::make_unique<SyncTestRegister>(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
        CatalogSqlite::migrate(shop->database.connection());
        state.ResumeTiming();
        QCoro::waitFor(shop->pull.sync());
        state.PauseTiming();
        if (shop->catalog.count() != catalogueSize || !shop->pull.lastFailures().empty()) {
            state.SkipWithError("the pulled catalogue was not applied whole");
        }
        shop.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = catalogueSize;
}
BENCHMARK(pullALargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
