#include "data/database/app_database.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/base/user_error.h"
#include "domain/business/business_settings.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/sale_reversal_events.h"
#include "large_register.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using large_register::processCpuSeconds;
using large_register::StallWatch;

constexpr int pageSize = 2000;
constexpr int products = 1000;
constexpr int kits = 50;
constexpr int customers = 100;
// One shift of this register, repeated: its opening, 150 sales (every tenth of a kit), 5 voids,
// 5 refunds, 10 stock movements (every fifth a transfer in), 10 drawer movements, 10 credit
// payments in cash by customers, its close.
constexpr int shiftLength = 192;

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

std::string productId(int n)
{
    return "p" + std::to_string(n % products);
}

std::string customerId(int n)
{
    return "c" + std::to_string(n % customers);
}

std::string ownId(int n)
{
    return "01own" + std::to_string(1000000 + n);
}

// This register's sale number `n`, at `step` of its shift.
Json ownSale(int n, int step, const std::string &shiftId)
{
    const std::string receipt = "A-" + std::to_string(n);
    // Every tenth sale takes a kit, whose components move.
    const std::string first = step % 10 == 0 ? productId(n % kits) : productId(kits + n);
    // Every tenth on a customer's credit.
    const bool credit = step % 10 == 5;
    Json payload = salePayload(receipt.c_str(),
                               Json::array({saleLine(first.c_str(), "Uno", 2, 2500),
                                            saleLine(productId(kits + n * 7).c_str(), "Otro", 1, 1200)}),
                               Json::array({salePayment(credit ? "credit" : "cash", 6200)}), 6200);
    payload["shiftId"] = shiftId;
    if (credit) {
        payload["customerId"] = customerId(n);
    }
    return payload;
}

Json shiftOpened(const std::string &shiftId)
{
    return Json{{"shiftId", shiftId}, {"cashierId", "c1"}, {"openingFloat", 50000}};
}

Json shiftClosed(const std::string &shiftId)
{
    return Json{{"shiftId", shiftId}, {"countedCash", 90000}};
}

// The type and payload of this register's event number `n` after its catalogue.
std::pair<const char *, Json> ownEventAt(int n)
{
    const int step = n % shiftLength;
    const std::string shiftId = "s" + std::to_string(n / shiftLength);
    if (step == 0) {
        return {"shift.opened", shiftOpened(shiftId)};
    }
    if (step == shiftLength - 1) {
        return {"shift.closed", shiftClosed(shiftId)};
    }
    if (step <= 150) {
        return {"sale.recorded", ownSale(n, step, shiftId)};
    }
    if (step <= 155) {
        return {"sale.voided", SaleVoided{QString::fromStdString(ownId(n - 20)), QStringLiteral("c1"),
                                          QStringLiteral("Ana"), QStringLiteral("error")}
                                   .toJson()};
    }
    if (step <= 160) {
        SaleRefunded refund;
        refund.saleEventId = QString::fromStdString(ownId(n - 30));
        refund.lines = {SaleRefundedLine{QString::fromStdString(productId(kits + n - 30)), 1, 2500}};
        refund.reason = QStringLiteral("no le quedó");
        refund.cashAmount = 2500;
        return {"sale.refunded", refund.toJson()};
    }
    if (step <= 170) {
        Json movement{
            {"productId", productId(kits + n)}, {"type", "in"}, {"quantity", 24}, {"unitCost", 1400}};
        if (step % 5 == 0) {
            movement["reference"] = "transfer_in:b2:t" + std::to_string(n);
        }
        return {"inventory.movement", movement};
    }
    if (step <= 180) {
        return {
            "register.cash_movement",
            Json{{"shiftId", shiftId}, {"type", step % 2 == 0 ? "deposit" : "withdrawal"}, {"amount", 1000}}};
    }
    return {"credit.payment", Json{{"customerId", customerId(n)}, {"amount", 3000}, {"method", "cash"}}};
}

Json envelope(const std::string &id, const char *type, const char *registerId, qint64 sequence, int n,
              Json payload)
{
    return Json{{"id", id},
                {"type", type},
                {"organizationId", "org"},
                {"branchId", "branch"},
                {"registerId", registerId},
                {"userId", "user"},
                {"source", "register"},
                {"sequence", sequence},
                {"occurredAt", Timestamp::parseIso(QStringLiteral("2026-01-01T00:00:00.000Z"))
                                   .plusSeconds(static_cast<qint64>(n) * 20)
                                   .toIso()
                                   .toStdString()},
                {"payload", std::move(payload)}};
}

// How the register's own events after its catalogue are laid out.
enum class Layout {
    // Shifts of 192 events interleaved with another register's sales, two events in five its own.
    manyShifts,
    // One shift that holds every sale, all of them its own: a shop that never closes its shift.
    oneLongShift,
};

// The business's log as the server holds it: the catalogue this register recorded (products, then
// kits of two components) and its customers, then its events as `layout` says.
void fillServer(FakeSyncServer &server, int events, Layout layout)
{
    qint64 own = 0;
    qint64 other = 0;
    for (int n = 0; n < products; ++n) {
        server.addEvent(envelope("01cat" + std::to_string(1000000 + n), "product.saved", "register", ++own, n,
                                 Json{{"productId", productId(n)},
                                      {"code", "750" + std::to_string(n)},
                                      {"description", "Producto " + std::to_string(n)},
                                      {"price", 2500},
                                      {"cost", 1500}}));
    }
    for (int n = 0; n < kits; ++n) {
        Json components = Json::array({Json{{"productId", productId(kits + n)}, {"quantity", 2}}});
        server.addEvent(
            envelope("01kit" + std::to_string(1000000 + n), "kit.saved", "register", ++own, n,
                     Json{{"productId", productId(n)}, {"components", components}, {"active", true}}));
    }
    for (int n = 0; n < customers; ++n) {
        server.addEvent(envelope("01cus" + std::to_string(1000000 + n), "customer.saved", "register", ++own,
                                 n,
                                 Json{{"customerId", customerId(n)},
                                      {"name", "Cliente " + std::to_string(n)},
                                      {"creditLimit", 10000000}}));
    }
    if (layout == Layout::oneLongShift) {
        const int first = products + kits + customers;
        for (int n = first; n < events; ++n) {
            const bool opening = n == first;
            const bool closing = n == events - 1;
            server.addEvent(envelope(ownId(n - first),
                                     opening   ? "shift.opened"
                                     : closing ? "shift.closed"
                                               : "sale.recorded",
                                     "register", ++own, n,
                                     opening   ? shiftOpened("s0")
                                     : closing ? shiftClosed("s0")
                                               : ownSale(n, n - first, "s0")));
        }
        return;
    }
    int ownStep = 0;
    for (int n = products + kits + customers; n < events; ++n) {
        if (n % 5 < 2) {
            auto [type, payload] = ownEventAt(ownStep);
            server.addEvent(envelope(ownId(ownStep), type, "register", ++own, n, std::move(payload)));
            ++ownStep;
        } else {
            const std::string receipt = "B-" + std::to_string(n);
            server.addEvent(
                envelope("01other" + std::to_string(1000000 + n), "sale.recorded", "other", ++other, n,
                         salePayload(receipt.c_str(),
                                     Json::array({saleLine(productId(kits + n).c_str(), "Uno", 1, 2500)}),
                                     Json::array({salePayment("cash", 2500)}), 2500)));
        }
    }
}

// The business's server, in a child process of its own: its memory and processor time are not the
// register's, and the figures count only the register. It stops when this object goes.
class ServerProcess final
{
public:
    ServerProcess(int events, Layout layout)
    {
        int address[2] = {-1, -1};
        int stop[2] = {-1, -1};
        if (pipe(address) != 0 || pipe(stop) != 0) {
            throw std::runtime_error("no pipe for the server's process");
        }
        _pid = fork();
        if (_pid == 0) {
            close(address[0]);
            close(stop[1]);
            FakeSyncServer server;
            server.addToken("token", "register");
            server.setPageSize(pageSize);
            fillServer(server, events, layout);
            server.start();
            const std::string base = server.base().toStdString();
            [[maybe_unused]] const ssize_t written = write(address[1], base.data(), base.size());
            close(address[1]);
            char end = 0;
            [[maybe_unused]] const ssize_t read = ::read(stop[0], &end, 1);
            _exit(0);
        }
        close(address[1]);
        close(stop[0]);
        _stop = stop[1];
        std::string base;
        char buffer[256];
        for (ssize_t got = read(address[0], buffer, sizeof buffer); got > 0;
             got = read(address[0], buffer, sizeof buffer)) {
            base.append(buffer, static_cast<std::size_t>(got));
        }
        close(address[0]);
        _base = QString::fromStdString(base);
    }
    ~ServerProcess()
    {
        close(_stop);
        waitpid(_pid, nullptr, 0);
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    const QString &base() const { return _base; }

private:
    pid_t _pid = -1;
    int _stop = -1;
    QString _base;
};

// The database being replaced: a shop that sells from stock, so its own sales move stock too.
void writeLiveSettings(const QString &path, const Clock &clock, UlidGenerator &ids)
{
    AppDatabase database = AppDatabase::open(path);
    CurrencyCatalog formatting;
    BusinessSettingsRepository settings(database, std::nullopt, formatting, clock, ids);
    settings.migrate();
    BusinessSettings shop = BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes"));
    shop.inventoryEnabled = true;
    settings.save(shop);
    database.close();
}

struct Rebuilt
{
    CloudRecoveryReport report;
    QString failure;
};

// QCoro's waitFor never returns from a task that throws: the failure comes back as a value.
QCoro::Task<Rebuilt> rebuildCatching(QString path, CloudRecovery recovery, const Clock &clock,
                                     CloudRecoveryProgressCallback onProgress, CloudRecoveryStop stop = {})
{
    Rebuilt rebuilt;
    try {
        rebuilt.report =
            co_await recoverDatabaseFileFromCloud(path, std::move(recovery), clock, onProgress, stop);
    } catch (const std::exception &error) {
        rebuilt.failure = QString::fromUtf8(error.what());
        if (const auto *user = dynamic_cast<const UserError *>(&error)) {
            rebuilt.failure = user->userMessage();
        }
    }
    co_return rebuilt;
}

// A count in the rebuilt file; -1 when it cannot be read.
double countIn(const QString &path, const char *sql)
{
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, sql);
        return query.executeStep() ? static_cast<double>(query.getColumn(0).getInt64()) : -1;
    } catch (const SQLite::Exception &) {
        return -1;
    }
}

// With LUMARO_BENCH_KEEP set to a folder, the rebuilt file is copied there as rebuilt-<events>.db, so
// that the ledgers of two builds can be compared table by table.
void keepForComparison(const QString &path, int events)
{
    const QByteArray folder = qgetenv("LUMARO_BENCH_KEEP");
    if (folder.isEmpty()) {
        return;
    }
    const QString copy = QStringLiteral("%1/rebuilt-%2.db").arg(QString::fromLocal8Bit(folder)).arg(events);
    QFile::remove(copy);
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement vacuum(db, "VACUUM INTO ?");
        vacuum.bind(1, QFile::encodeName(copy).toStdString());
        vacuum.exec();
    } catch (const SQLite::Exception &error) {
        qWarning() << "the rebuilt file could not be kept:" << error.what();
    }
}

// A business's server on loopback, and what a register needs to rebuild from it.
struct LoopbackRebuild
{
    LoopbackRebuild(int events, Layout layout)
        : server(events, layout)
    {
    }

    CloudRecovery recovery() { return target.recovery(timers, ReplayTools{clock, ids, hasher}); }
    // The database being replaced, as it stands before each rebuild.
    void freshLive()
    {
        QFile::remove(path);
        writeLiveSettings(path, clock, ids);
    }

    ServerProcess server;
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids{clock, random};
    PinHasher hasher{random, 2};
    FakeTimerFactory timers;
    CloudRecoveryTarget target{server.base(),
                               Identity{QStringLiteral("org"), QStringLiteral("branch"),
                                        QStringLiteral("register"), QStringLiteral("user"),
                                        QStringLiteral("A")},
                               QStringLiteral("token")};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("caja.db"));
};

// The longest the owner looks at a bar that does not move: between two progress reports, or between
// the last one and the end. Each silence over a second is told with where it began on the bar.
class SilenceWatch final
{
public:
    void start()
    {
        _since.start();
        _share = -1;
    }
    void report(const CloudRecoveryProgress &progress)
    {
        const qint64 silent = _since.restart();
        if (silent > 1000) {
            qInfo("silent for %lld ms from %.1f %% of the bar to %lld of %lld (%s)", silent, _share,
                  progress.events, progress.total, qPrintable(progress.phase));
        }
        note(silent, _share);
        _share = progress.total > 0
                     ? 100.0 * static_cast<double>(progress.events) / static_cast<double>(progress.total)
                     : -1;
    }
    void end()
    {
        const qint64 silent = _since.elapsed();
        if (silent > 1000) {
            qInfo("silent for %lld ms from %.1f %% of the bar to the end", silent, _share);
        }
        note(silent, _share + 1000);
    }

    qint64 longestMs = 0;
    // Where on the bar the longest silence began, in hundredths of the total: -1 while downloading,
    // 1000 added after the last report.
    double longestFrom = -1;

private:
    void note(qint64 silent, double from)
    {
        if (silent > longestMs) {
            longestMs = silent;
            longestFrom = from;
        }
    }

    QElapsedTimer _since;
    double _share = -1;
};

// A whole business's log rebuilt from a server on loopback into a register's database. The interface
// thread's longest stall is the longest wait between two ticks of a 10 ms timer on it while the
// rebuild runs, and its longest busy stretch the processor time it spent between two ticks; processor time
// counts every thread of this process (the server has its own).
void rebuildFromLoopback(benchmark::State &state, Layout layout)
{
    application();
    const int events = static_cast<int>(state.range(0));
    LoopbackRebuild rebuild(events, layout);
    const long before = peakKilobytes();
    qint64 reports = 0;
    StallWatch::Stall longest;
    double cpuSeconds = 0;
    StallWatch watch;
    SilenceWatch silence;
    for (auto _ : state) {
        state.PauseTiming();
        rebuild.freshLive();
        const double cpuBefore = processCpuSeconds();
        state.ResumeTiming();
        watch.start();
        silence.start();
        const Rebuilt rebuilt =
            QCoro::waitFor(rebuildCatching(rebuild.path, rebuild.recovery(), rebuild.clock,
                                           [&reports, &silence](const CloudRecoveryProgress &progress) {
                                               ++reports;
                                               silence.report(progress);
                                           }));
        silence.end();
        longest = watch.stop();
        cpuSeconds = processCpuSeconds() - cpuBefore;
        if (!rebuilt.failure.isEmpty()) {
            qWarning() << "rebuild failed:" << rebuilt.failure;
            state.SkipWithError("the rebuild failed");
        } else if (rebuilt.report.events != events) {
            state.SkipWithError("not every event came back");
        }
    }
    state.counters["events"] = events;
    state.counters["progressReports"] = static_cast<double>(reports);
    state.counters["longestSilentMs"] = static_cast<double>(silence.longestMs);
    state.counters["silentFromPct"] = silence.longestFrom;
    state.counters["cpuS"] = cpuSeconds;
    state.counters["peakGrowthMB"] = static_cast<double>(peakKilobytes() - before) / 1024.0;
    state.counters["interfaceHoldMs"] = static_cast<double>(longest.holdMs);
    state.counters["interfaceBusyMs"] = longest.busyMs;
    state.counters["stockMoves"] = countIn(rebuild.path, "SELECT COUNT(*) FROM stock_movements");
    state.counters["journal"] = countIn(rebuild.path, "SELECT COUNT(*) FROM cash_journal");
    state.counters["shifts"] = countIn(rebuild.path, "SELECT COUNT(*) FROM shifts");
    keepForComparison(rebuild.path, events);
}

void rebuildABusinessLogFromLoopback(benchmark::State &state)
{
    rebuildFromLoopback(state, Layout::manyShifts);
}
// The whole business's figure, and a tenth of it to profile.
BENCHMARK(rebuildABusinessLogFromLoopback)
    ->Arg(200000)
    ->Arg(20000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// A shift's cash total must not be summed again at each of its sales: the rebuild would grow with
// the square of the shift's length.
void rebuildALongShiftFromLoopback(benchmark::State &state)
{
    rebuildFromLoopback(state, Layout::oneLongShift);
}
BENCHMARK(rebuildALongShiftFromLoopback)->Arg(50000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A cancelled run's stop, in milliseconds after the press (negative: never pressed), under the moment's
// name; a run that went on or replaced the database is an error.
void noteStop(benchmark::State &state, const char *moment, const Rebuilt &rebuilt, double stoppedMs,
              const QString &path, double &slowest)
{
    if (stoppedMs < 0) {
        state.SkipWithError("the moment never came");
    } else if (rebuilt.failure != CloudRecoveryMessages::cancelled()) {
        qWarning() << moment << "did not cancel:" << rebuilt.failure;
        state.SkipWithError("the rebuild was not cancelled");
    } else if (countIn(path, "SELECT COUNT(*) FROM events") != 0) {
        state.SkipWithError("a cancelled rebuild replaced the database");
    }
    state.counters[std::string("stopMs_") + moment] = stoppedMs;
    slowest = std::max(slowest, stoppedMs);
}

// "Cancelar" pressed at moments of a rebuild told by its progress: while pages come, and at shares
// of the rebuild's bar (checking what came, the records, the summaries of the own sales, the ledgers,
// and the check and close of the file take a fifth each) up to its very end. Each counter is how long the
// rebuild took to stop after the press; nothing may take the database's place.
void cancelARebuildFromLoopback(benchmark::State &state)
{
    application();
    const int events = static_cast<int>(state.range(0));
    LoopbackRebuild rebuild(events, Layout::manyShifts);
    struct Moment
    {
        const char *name;
        std::function<bool(const CloudRecoveryProgress &)> when;
    };
    const auto atShare = [](qint64 percent) {
        return [percent](const CloudRecoveryProgress &progress) {
            return progress.phase == CloudRecoveryMessages::rebuilding() && progress.total > 0
                   && progress.events * 100 >= progress.total * percent;
        };
    };
    const Moment moments[] = {
        {"download",
         [](const CloudRecoveryProgress &progress) {
             return progress.phase == CloudRecoveryMessages::downloading() && progress.pages == 10;
         }},
        {"at20", atShare(20)},
        {"at33", atShare(33)},
        {"at50", atShare(50)},
        {"at60", atShare(60)},
        {"at80", atShare(80)},
        {"at95", atShare(95)},
        {"atEnd", atShare(100)},
    };
    double slowest = 0;
    for (auto _ : state) {
        for (const Moment &moment : moments) {
            state.PauseTiming();
            rebuild.freshLive();
            state.ResumeTiming();
            auto stop = std::make_shared<RecoveryStop>();
            QElapsedTimer sinceCancel;
            const Rebuilt rebuilt = QCoro::waitFor(rebuildCatching(
                rebuild.path, rebuild.recovery(), rebuild.clock,
                [&moment, &stop, &sinceCancel](const CloudRecoveryProgress &progress) {
                    if (!stop->isRequested() && moment.when(progress)) {
                        sinceCancel.start();
                        stop->request();
                    }
                },
                stop));
            const double stoppedMs =
                sinceCancel.isValid() ? static_cast<double>(sinceCancel.nsecsElapsed()) / 1e6 : -1;
            noteStop(state, moment.name, rebuilt, stoppedMs, rebuild.path, slowest);
        }
    }
    state.counters["events"] = events;
    state.counters["slowestStopMs"] = slowest;
}
BENCHMARK(cancelARebuildFromLoopback)->Arg(50000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// When the rebuild's thread began a statement that starts with `start`, in milliseconds of `clock`;
// -1 before. Watches the connections to the file a rebuild writes, opened while it lives.
class StatementMark final
{
public:
    StatementMark(std::string start, const QElapsedTimer &clock)
        : _start(std::move(start))
        , _clock(clock)
    {
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementMark::watch));
    }
    ~StatementMark()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StatementMark::watch));
        current() = nullptr;
    }
    StatementMark(const StatementMark &) = delete;
    StatementMark &operator=(const StatementMark &) = delete;

    qint64 at() const { return _at.load(); }

private:
    static StatementMark *&current()
    {
        // SQLite calls the watch on every connection it opens, with no pointer of ours.
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
        static StatementMark *mark = nullptr;
        return mark;
    }
    static int watch(sqlite3 *handle, char **, const void *)
    {
        const char *name = sqlite3_db_filename(handle, "main");
        if (name != nullptr && std::string_view(name).find("nube") != std::string_view::npos) {
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementMark::trace, current());
        }
        return SQLITE_OK;
    }
    static int trace(unsigned, void *self, void *, void *sql)
    {
        auto &mark = *static_cast<StatementMark *>(self);
        if (mark._at.load() < 0
            && std::string_view(static_cast<const char *>(sql)).substr(0, mark._start.size())
                   == mark._start) {
            mark._at = mark._clock.elapsed();
        }
        return 0;
    }

    std::string _start;
    const QElapsedTimer &_clock;
    std::atomic<qint64> _at{-1};
};

// "Cancelar" pressed at times inside the two stretches a rebuild once went through without a word:
// after it began checking what came (its first own event written into the log) and after it began
// its last steps (the staging table dropped: the file's check and its close follow). Each counter is
// how long the rebuild took to stop after the press; nothing may take the database's place.
void cancelInsideTheQuietStretches(benchmark::State &state)
{
    application();
    const int events = static_cast<int>(state.range(0));
    LoopbackRebuild rebuild(events, Layout::manyShifts);
    struct Moment
    {
        const char *name;
        const char *after;
        qint64 delayMs;
    };
    const Moment moments[] = {
        {"checking1s", "INSERT OR IGNORE INTO events", 1000},
        {"checking3s", "INSERT OR IGNORE INTO events", 3000},
        {"finishing0_5s", "DROP TABLE recovery_staging", 500},
        {"finishing1_5s", "DROP TABLE recovery_staging", 1500},
        {"finishing2_5s", "DROP TABLE recovery_staging", 2500},
    };
    double slowest = 0;
    for (auto _ : state) {
        for (const Moment &moment : moments) {
            state.PauseTiming();
            rebuild.freshLive();
            state.ResumeTiming();
            QElapsedTimer clock;
            clock.start();
            const StatementMark mark(moment.after, clock);
            auto stop = std::make_shared<RecoveryStop>();
            qint64 pressedAt = -1;
            QTimer owner;
            QObject::connect(&owner, &QTimer::timeout, [&] {
                if (pressedAt < 0 && mark.at() >= 0 && clock.elapsed() >= mark.at() + moment.delayMs) {
                    pressedAt = clock.elapsed();
                    stop->request();
                }
            });
            owner.start(1);
            const Rebuilt rebuilt =
                QCoro::waitFor(rebuildCatching(rebuild.path, rebuild.recovery(), rebuild.clock, {}, stop));
            const double stoppedMs = pressedAt >= 0 ? static_cast<double>(clock.elapsed() - pressedAt) : -1;
            qInfo("%s: step began at %lld ms, pressed at %lld ms, stopped %.0f ms later, ended %lld ms: %s",
                  moment.name, mark.at(), pressedAt, stoppedMs, clock.elapsed(), qPrintable(rebuilt.failure));
            noteStop(state, moment.name, rebuilt, stoppedMs, rebuild.path, slowest);
        }
    }
    state.counters["events"] = events;
    state.counters["slowestStopMs"] = slowest;
}
BENCHMARK(cancelInsideTheQuietStretches)->Arg(200000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
