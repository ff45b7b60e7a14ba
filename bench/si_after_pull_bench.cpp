// The longest time the interface thread is held at once while the sales-intelligence steps after a
// full pull run over the network shop (400 days of 700 sales, 3,000 products, the zone's prices and
// weather, 30 approved orders of the last month): a 0-ms timer stamps every turn of the event loop,
// and the widest gap between two stamps (or the start and the first) is the hold. Each round starts
// with the pending list expired, as after a pull more than five minutes since the last gathering,
// and the orders not measured yet, as at the first measuring of a backlog. Every step runs: the
// judging and measuring, the exchange with the tests' fake server over loopback (its settings, the
// history's last page, the training rows), the automatic approval and the snapshot built and posted.
#include "bench_register.h"
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_pending_memo.h"
#include "domain/events/event.h"
#include "net/timer_factory.h"
#include "session/register_groups.h"
#include "session/si_insight_sources.h"
#include "si_bench_shop.h"
#include "startup/intelligence_exchange_steps.h"
#include "support/fake_sync_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "si_after_pull_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

constexpr const char *benchToken = "bench-token";

// 30 approved orders of products the shop sells, decided between 29 and 15 days ago: all due.
void addApprovedOrders(SQLite::Database &connection, Timestamp now)
{
    SQLite::Statement decide(connection,
                             "INSERT INTO si_decisions (key, kind, product_id, decision, decided_at)"
                             " VALUES (?, 'reorder', ?, 'approved', ?)");
    for (int index = 0; index < 30; ++index) {
        decide.bind(1, "pedido-" + std::to_string(index));
        decide.bind(2, siBenchProductId(index * 7, 'S'));
        decide.bind(3, now.plusSeconds(-qint64{29} * 86400 + qint64{index} * 43200).toIso().toStdString());
        decide.exec();
        decide.reset();
    }
}

// A page of the branch's history the register has not seen: 500 sales of another register of its
// branch, of the last day.
std::vector<Json> branchHistoryPage(Timestamp now)
{
    std::vector<Json> events;
    for (int index = 0; index < 500; ++index) {
        Json lines = Json::array();
        for (int line = 0; line < 3; ++line) {
            lines.push_back(Json{{"productId", siBenchProductId((index * 7 + line * 131) % 3000, 'S')},
                                 {"quantity", 1 + line},
                                 {"unitPrice", 2500}});
        }
        events.push_back(Event(QStringLiteral("rama-%1").arg(index), EventType::saleRecorded,
                               QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r3"),
                               QStringLiteral("u"), QStringLiteral("register"), index + 1,
                               now.plusSeconds(-86400 + qint64{index} * 60), Json{{"lines", lines}})
                             .toJson());
    }
    return events;
}

struct AfterPullShop
{
    AfterPullShop()
    {
        Register &reg = *bench.reg;
        reg.intelligence();
        siBenchFillNetworkShop(reg.database().connection(), reg.clock().now());
        siActionStoresOf(reg);
        addApprovedOrders(reg.database().connection(), reg.clock().now());
        reg.siInsightSources() = siInsightSourcesOf(reg);
        reg.intelligence().load(QStringLiteral("MXN"));
        server.addToken(benchToken, "r1");
        server.setIntelligence(Json::object());
        server.setHistory(branchHistoryPage(reg.clock().now()));
    }

    BenchRegister bench;
    FakeSyncServer server;
};

AfterPullShop &shop()
{
    application();
    static AfterPullShop made;
    return made;
}

Register &shopRegister()
{
    return *shop().bench.reg;
}

// Runs `steps` to their end with the probe on; the widest gap in milliseconds.
template <typename Steps> qint64 widestGap(Steps steps)
{
    QElapsedTimer sinceTurn;
    qint64 widest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] { widest = std::max(widest, sinceTurn.restart()); });
    sinceTurn.start();
    probe.start();
    QCoro::Task<> running = steps();
    QCoro::waitFor(std::move(running));
    return std::max(widest, sinceTurn.elapsed());
}

// As after a pull more than five minutes since the last one, before the orders were ever measured
// and the branch's history fetched.
void expirePending(Register &reg)
{
    siActionStoresOf(reg).memo.store(QDateTime(), -1, nullptr, nullptr);
    SQLite::Database &connection = reg.database().connection();
    connection.exec("DELETE FROM si_measurements");
    connection.exec("DELETE FROM si_state WHERE key = 'branch_backfill'");
    connection.exec("DELETE FROM si_history WHERE id LIKE 'rama-%'");
}

QCoro::Task<> afterPullSteps(SiAfterPullInputs inputs)
{
    QCoro::Task<SiAfterPullReport> running = runGuardedSteps(siAfterPullSteps(std::move(inputs)));
    co_await std::move(running);
}

void longestHoldAfterAPull(benchmark::State &state)
{
    Register &reg = shopRegister();
    qint64 longest = 0;
    for (auto _ : state) {
        expirePending(reg);
        QtTimerFactory timers;
        SiAfterPullInputs inputs{
            .reg = reg,
            .address = SyncServerAddress::parse(shop().server.base()),
            .token = QString::fromLatin1(benchToken),
            .timers = timers,
            .isCurrent = [] { return true; },
            .judgeOutcomes = [&reg](const QDateTime &now) { return siRegisterJudging(reg, now); }};
        const std::size_t before = shop().server.intelligenceRequests().size();
        longest = std::max(longest, widestGap([&inputs] { return afterPullSteps(inputs); }));
        // The exchange and the snapshot's post reached the server.
        state.counters["server_requests"] =
            static_cast<double>(shop().server.intelligenceRequests().size() - before);
        state.counters["measured"] = static_cast<double>(
            reg.database().connection().execAndGet("SELECT COUNT(*) FROM si_measurements").getInt());
    }
    state.counters["longest_hold_ms"] = static_cast<double>(longest);
}
BENCHMARK(longestHoldAfterAPull)->Unit(benchmark::kMillisecond)->Iterations(3);

QCoro::Task<> atOnce(Register &reg)
{
    const QDateTime now = reg.clock().now().toDateTime().toLocalTime();
    reg.intelligence().measureOutcomes(Timestamp::fromDateTime(now));
    QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    SiActions(siActionStoresOf(reg), SiRights::decide).autoApprove(now);
    QCoro::Task<> another = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(another);
    benchmark::DoNotOptimize(SiActions(siActionStoresOf(reg), SiRights::decide).snapshot(now).skipped);
}

// For comparison: the same judging, approval and snapshot each run at once, the list gathered in one
// go inside the approval.
void longestHoldGatheringAtOnce(benchmark::State &state)
{
    Register &reg = shopRegister();
    qint64 longest = 0;
    for (auto _ : state) {
        expirePending(reg);
        longest = std::max(longest, widestGap([&reg] { return atOnce(reg); }));
    }
    state.counters["longest_hold_ms"] = static_cast<double>(longest);
}
BENCHMARK(longestHoldGatheringAtOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

// Where the steps spend their time at once: a gathering's start, each source, the ranking and keeping,
// then the approval and the snapshot over the kept list; and the longest slice of the judging and
// measuring.
void slicesOfAGathering(benchmark::State &state)
{
    Register &reg = shopRegister();
    std::vector<qint64> slowest;
    for (auto _ : state) {
        expirePending(reg);
        SiActions actions(siActionStoresOf(reg), SiRights::decide);
        const QDateTime now = reg.clock().now().toDateTime().toLocalTime();
        std::vector<qint64> took;
        QElapsedTimer slice;
        slice.start();
        SiPendingGathering gathering = actions.beginGathering(now);
        took.push_back(slice.restart());
        bool more = true;
        while (more) {
            more = actions.gatherNext(gathering);
            took.push_back(slice.restart());
        }
        actions.keepGathered(std::move(gathering));
        took.push_back(slice.restart());
        actions.autoApprove(now);
        took.push_back(slice.restart());
        benchmark::DoNotOptimize(actions.snapshot(now).skipped);
        took.push_back(slice.restart());
        const SiJudgingSlice judging = siRegisterJudging(reg, now);
        qint64 judgingSlice = 0;
        int judgingSlices = 0;
        for (bool left = true; left; ++judgingSlices) {
            left = judging();
            judgingSlice = std::max(judgingSlice, slice.restart());
        }
        took.push_back(judgingSlice);
        state.counters["judging_slices"] = judgingSlices;
        slowest.resize(took.size());
        for (std::size_t index = 0; index < took.size(); ++index) {
            slowest[index] = std::max(slowest[index], took[index]);
        }
    }
    for (std::size_t index = 0; index < slowest.size(); ++index) {
        state.counters["slice_" + std::to_string(index) + "_ms"] = static_cast<double>(slowest[index]);
    }
}
BENCHMARK(slicesOfAGathering)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
