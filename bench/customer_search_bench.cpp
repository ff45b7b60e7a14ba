// The customer picker's search, run on every keystroke, over a shop with 10,000 credit customers.
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "domain/events/event.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int customerCount = 10000;
constexpr int pickerLimit = 30;

const char *const givenNames[] = {"José", "María", "Ana", "Luis", "Sofía", "Jorge", "Lucía", "Pedro"};
const char *const surnames[] = {"Núñez", "López", "García", "Hernández", "Martínez", "Pérez", "Ruiz"};

struct Shop
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    CustomerRepository customers{database};

    Shop()
    {
        customers.migrate();
        SQLite::Transaction batch(database.connection());
        const Timestamp at = Timestamp::parseIso(QStringLiteral("2025-01-01T08:00:00.000Z"));
        for (int index = 0; index < customerCount; ++index) {
            const std::string name = std::string(givenNames[index % 8]) + " " + surnames[(index / 8) % 7]
                                     + " " + std::to_string(index);
            const Json payload{{"customerId", "c" + std::to_string(index)},
                               {"name", name},
                               {"phone", "55" + std::to_string(10000000 + index * 7)}};
            customers.applyEvent(Event(QStringLiteral("e%1").arg(index), EventType::customerSaved,
                                       QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("reg"),
                                       QStringLiteral("user"), QStringLiteral("register"), index + 1, at,
                                       payload));
        }
        batch.commit();
    }
};

Shop &shop()
{
    static Shop built;
    return built;
}

// Each keystroke of "josé núñez" reads the list again, as the picker does.
void typingAName(benchmark::State &state)
{
    const QString typed = QStringLiteral("josé núñez");
    CustomerRepository &customers = shop().customers; // built before the timing starts
    int keystroke = 0;
    for (auto _ : state) {
        const QString sofar = typed.left(1 + keystroke % typed.size());
        benchmark::DoNotOptimize(customers.list(pickerLimit, sofar));
        ++keystroke;
    }
}
BENCHMARK(typingAName)->Unit(benchmark::kMillisecond);

void typingAPhone(benchmark::State &state)
{
    const QString typed = QStringLiteral("5510034");
    int keystroke = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            shop().customers.list(pickerLimit, typed.left(1 + keystroke % typed.size())));
        ++keystroke;
    }
}
BENCHMARK(typingAPhone)->Unit(benchmark::kMillisecond);

void nobodyMatches(benchmark::State &state)
{
    CustomerRepository &customers = shop().customers;
    for (auto _ : state) {
        benchmark::DoNotOptimize(customers.list(pickerLimit, QStringLiteral("zzzz")));
    }
}
BENCHMARK(nobodyMatches)->Unit(benchmark::kMillisecond);

} // namespace
