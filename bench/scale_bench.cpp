// The scale at the counter: a scanned code tried as a weight label over a catalogue of 100,000
// products (settings read, the whole-code check, decode, up to three lookups), and a reading from
// a scale on a pseudo-terminal from the moment the scale sends its line to the moment the weight
// dialog's reading returns.
#include "bench_register.h"
#include "data/database/app_database.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/ean13.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "hardware/scale.h"
#include "session/register.h"
#include "support/pty_scale.h"
#include "support/wait_for_task.h"
#include "ui/shell/sale_services.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int productCount = 100000;
// Products 0 to 1999 get the five-digit codes 10000 to 11999, which a label's key can match; the
// rest get thirteen-digit codes.
constexpr int weighedCount = 2000;

QCoreApplication &benchApplication()
{
    // `QCoreApplication` holds on to `argc` by reference and to `argv`, so they are static like
    // the application itself and are set up before it.
    static int argc = 1;
    static char name[] = "scale_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A thirteen-digit label: prefix, key, five value digits and the check digit.
QString labelCode(const QString &prefix, const QString &key, int value)
{
    // `arg` pads to five digits but doesn't cut, so a value must stay below 100,000, and prefix
    // and key must make seven digits together, for the code to come out at thirteen.
    const QString twelve = prefix + key + QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
    int sum = 0;
    for (qsizetype index = 0; index < twelve.size(); ++index) {
        sum += twelve.at(index).digitValue() * (index % 2 == 0 ? 1 : 3);
    }
    // Prefix 20, key 10000 and value 1234 give 201000001234, whose weighted sum is 7 + 3 * 6 = 25,
    // so the check digit is 5. The outer remainder turns the 10 of a sum ending in zero into 0.
    return twelve + QString::number((10 - sum % 10) % 10);
}

struct LabelShop : BenchRegister
{
    LabelShop()
    {
        SQLite::Database &db = reg->database().connection();
        // One transaction around all the rows; otherwise SQLite would commit each of the 100,000
        // inserts by itself.
        SQLite::Transaction filling(db);
        SQLite::Statement product(db, "INSERT INTO products (id, code, description, "
                                      "normalized_description, price, cost, updated_at) "
                                      "VALUES (?, ?, 'Producto de prueba', 'producto de prueba', 2000, "
                                      "1200, '2025-01-01T00:00:00.000Z')");
        for (int index = 0; index < productCount; ++index) {
            // The deli's weighed goods are coded by the key their labels print.
            product.bind(1, "p" + std::to_string(index));
            product.bind(2, index < weighedCount ? std::to_string(10000 + index)
                                                 : std::to_string(7500000000000 + index));
            product.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            product.reset();
        }
        filling.commit();
        ScaleSettingsRepository(reg->database()).save(ScaleSettings{});
    }
};

// What the cashier scans: labels found by their first candidate, labels of keys nobody has (all
// three candidates asked), and ordinary product codes (found whole, no label read).
std::vector<QString> scannedCodes()
{
    std::vector<QString> codes;
    for (int index = 0; index < 300; ++index) {
        // The remainder applies to `index * 7`, before the addition, so keys stay within 10000 to
        // 11999: index 286 gives 2002 % 2000 = 2 and key 10002.
        codes.push_back(
            labelCode(QStringLiteral("20"), QString::number(10000 + index * 7 % weighedCount), 1234));
        codes.push_back(labelCode(QStringLiteral("21"), QStringLiteral("%1").arg(90000 + index), 500));
        codes.push_back(QString::number(7500000000000 + weighedCount + static_cast<qint64>(index) * 331));
    }
    return codes;
}

void scannedCodeThroughScaleLabels(benchmark::State &state)
{
    LabelShop shop;
    const ScaleSettingsRepository settings(shop.reg->database());
    const std::vector<QString> codes = scannedCodes();
    std::vector<double> millis;
    std::size_t next = 0;
    int found = 0;
    for (auto _ : state) {
        // The list has 900 codes with the three kinds taking turns, so 9000 iterations go through
        // it ten times and weigh each kind equally.
        const QString &code = codes[next++ % codes.size()];
        const auto started = std::chrono::steady_clock::now();
        const std::optional<CapturedProduct> label = resolveScaleLabelIn(*shop.reg, settings, code);
        const auto ended = std::chrono::steady_clock::now();
        found += label ? 1 : 0;
        const double spent = std::chrono::duration<double, std::milli>(ended - started).count();
        millis.push_back(spent);
        // Manual time is given in seconds, hence the division. Only the lookup between the two
        // stamps counts, not the bookkeeping around it.
        state.SetIterationTime(spent / 1000.0);
    }
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    state.counters["labels_found"] = found;
}
BENCHMARK(scannedCodeThroughScaleLabels)->UseManualTime()->Iterations(9000)->Unit(benchmark::kMicrosecond);

// Stamps the time inside the coroutine as soon as the reading resumes it, so what `waitForTask`
// does to return is left out. The settings come by value because the coroutine's frame must own
// them while it is suspended.
QCoro::Task<std::chrono::steady_clock::time_point> readAndStamp(ScaleSettings settings)
{
    co_await readConfiguredScale(std::move(settings));
    co_return std::chrono::steady_clock::now();
}

void scaleLineToWeightDialog(benchmark::State &state)
{
    benchApplication();
    PtyScale scale;
    ScaleSettings settings;
    settings.port = scale.portName();
    std::vector<double> millis;
    for (auto _ : state) {
        std::atomic<std::int64_t> sentAt{0};
        // The scale answers from its own thread because this one is busy waiting for the reading.
        // The stamp is taken after the request arrives and just before sending, so neither
        // starting the thread nor waiting for the request is measured.
        std::jthread device([&scale, &sentAt] {
            scale.awaitRequest();
            sentAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
            scale.send(" 1.234 kg\r\n");
        });
        const auto returned = waitForTask(readAndStamp(settings));
        // Joined before `sentAt` is read and goes out of scope, since the thread holds a reference
        // to it.
        device.join();
        // `sentAt` holds a bare count of the steady clock's own ticks, so it is turned back into a
        // time point of that clock before subtracting.
        const double spent =
            std::chrono::duration<double, std::milli>(
                returned
                - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(sentAt.load())))
                .count();
        millis.push_back(spent);
        state.SetIterationTime(spent / 1000.0);
    }
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    // The last value is the slowest reading only because the times were sorted above.
    state.counters["max_ms"] = millis.back();
}
BENCHMARK(scaleLineToWeightDialog)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
