// The register's start-up work on its database: open and migrate, purge acknowledged events,
// revive outdated refusals and repair legacy shift closes, on a log of 200,000 events.
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "data/events/legacy_shift_close_repair.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

namespace {

constexpr int eventCount = 200000;
// A busy shop: the log holds about 90 days of acknowledged events; the day that just aged out is
// purged at this start, and a few thousand wait to be pushed.
constexpr int expiredCount = 2000;
constexpr int pendingCount = 4000;
constexpr int outdatedFailureCount = 300;
constexpr int legacyShiftCloseCount = 50;

class FixedClock final : public Clock
{
public:
    Timestamp now() const override { return Timestamp::parseIso(QStringLiteral("2025-06-01T12:00:00.000Z")); }
};

// Ids of the log are minted at each event's own time, as the register did, so they run in time order.
class SettableClock final : public Clock
{
public:
    Timestamp now() const override { return _now; }
    void set(Timestamp now) { _now = now; }

private:
    Timestamp _now;
};

class UnusedClient final : public SyncClient
{
public:
    QCoro::Task<PushResult> push(std::vector<Event>) override { co_return PushResult{}; }
};

std::string salePayload(int index)
{
    Json lines = Json::array();
    for (int line = 0; line < 3; ++line) {
        lines.push_back(Json{{"productId", "01hx" + std::to_string((index + line) % 5000)},
                             {"description", "Refresco de cola 600 ml"},
                             {"quantity", 1.0},
                             {"unitPrice", 2000},
                             {"amount", 2000}});
    }
    return Json{{"receiptNumber", "A1-" + std::to_string(index)}, {"lines", lines}, {"total", 6000}}.dump();
}

void fillLog(const QString &path);

// Builds the log once; every iteration starts from a fresh copy of it.
QString templateDatabase(const QTemporaryDir &dir)
{
    QString path = dir.filePath(QStringLiteral("plantilla.db"));
    fillLog(path);
    // The register started before on this log: its learning history was checked up to here.
    AppDatabase::open(path).connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return path;
}

void fillLog(const QString &path)
{
    AppDatabase database = AppDatabase::open(path);
    SQLite::Database &db = database.connection();
    const Timestamp now = FixedClock().now();
    SettableClock idClock;
    SecureRandomSource random;
    UlidGenerator ids(idClock, random);
    db.exec("BEGIN");
    SQLite::Statement insert(
        db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
            "sequence, occurred_at, payload, sent, sent_at, failed, failed_contract) "
            "VALUES (?, ?, 'org', 'branch', 'register', 'user', ?, ?, ?, ?, ?, ?, ?)");
    for (int index = 0; index < eventCount; ++index) {
        const int fromEnd = eventCount - index;
        const bool unsent = fromEnd <= pendingCount;
        // Among the oldest unsent events, where the repair looks.
        const bool legacyClose = unsent && fromEnd > pendingCount - legacyShiftCloseCount;
        const bool failed = unsent && !legacyClose && fromEnd > pendingCount - outdatedFailureCount;
        // Spread over the last 91 days, oldest first.
        const Timestamp occurred = now.plusSeconds(-(static_cast<qint64>(fromEnd) * 91 * 86400) / eventCount);
        const Timestamp sent = index < expiredCount ? now.plusDays(-91) : occurred.plusSeconds(30);
        std::string type = index % 5 == 0 ? "product.saved" : "sale.recorded";
        std::string payload = salePayload(index);
        if (legacyClose) {
            type = "shift.closed";
            payload = R"({"shiftId":"","counts":[{"currency":"MXN","countedCash":1500.5}]})";
        }
        idClock.set(occurred);
        insert.bind(1, ids.next().toStdString());
        insert.bind(2, type);
        insert.bind(3, index + 1);
        insert.bind(4, occurred.toIso().toStdString());
        insert.bind(5, payload);
        insert.bind(6, unsent ? 0 : 1);
        if (unsent) {
            insert.bind(7);
        } else {
            insert.bind(7, sent.toIso().toStdString());
        }
        insert.bind(8, failed ? 1 : 0);
        if (failed) {
            insert.bind(9, "0.4.0");
        } else {
            insert.bind(9);
        }
        insert.exec();
        insert.reset();
    }
    db.exec("UPDATE sequence_counter SET value = " + std::to_string(eventCount));
    db.exec("COMMIT");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void replaceWithCopy(const QString &source, const QString &target)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(target + suffix);
    }
    QFile::copy(source, target);
}

void openRegister(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = templateDatabase(dir);
    const QString path = dir.filePath(QStringLiteral("caja.db"));
    FixedClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    UnusedClient client;
    const ShiftLookup noShift = [](Timestamp) { return std::optional<QString>(); };
    int purged = 0;
    int revived = 0;
    int repaired = 0;
    for (auto _ : state) {
        state.PauseTiming();
        replaceWithCopy(source, path);
        state.ResumeTiming();

        AppDatabase database = AppDatabase::open(path);
        EventStoreSqlite store(database, clock);
        EventLog log(store, clock, ids);
        PushSynchronizer queue(client, log, clock);
        purged = store.purgeAcknowledged();
        revived = queue.reviveOutdatedFailures();
        repaired = repairLegacyShiftCloses(store, noShift);
        benchmark::DoNotOptimize(queue.lastStatus());
    }
    state.counters["purged"] = purged;
    state.counters["revived"] = revived;
    state.counters["repaired"] = repaired;
}

} // namespace

BENCHMARK(openRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
