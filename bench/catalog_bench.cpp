// The catalogue at the size of a large shop (100,000 products on a WAL file database): finding by
// code, searching descriptions by two word prefixes, seeding the starter catalogue and taking its
// unpriced products out again over a long event log.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "domain/base/clock.h"
#include "domain/events/event.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

constexpr int productCount = 100000;
constexpr int starterCount = 20000;

const char *const syllables[] = {"la", "le", "li", "lo", "ma", "me", "mi", "mo", "pa",
                                 "pe", "po", "ra", "re", "ro", "sa", "se", "so", "ta",
                                 "te", "to", "ca", "co", "cu", "na", "ne", "no"};
const char *const sizes[] = {"600 ml", "1 l", "500 g", "1 kg", "355 ml", "12 pz", "200 g", "2 l"};

// A vocabulary of 2,000 made-up words of two to four syllables, like a grocery catalogue's.
std::vector<std::string> vocabulary()
{
    std::mt19937 random(7);
    std::vector<std::string> words;
    while (words.size() < 2000) {
        std::string word;
        const int length = 2 + static_cast<int>(random() % 3);
        for (int index = 0; index < length; ++index) {
            word += syllables[random() % std::size(syllables)];
        }
        if (std::find(words.begin(), words.end(), word) == words.end()) {
            words.push_back(word);
        }
    }
    return words;
}

// A product description of three words of the vocabulary and a size.
std::string threeWordsAndSize(const std::vector<std::string> &words, std::mt19937 &random)
{
    std::string description;
    for (int word = 0; word < 3; ++word) {
        description.append(words[random() % words.size()]).append(" ");
    }
    description.append(sizes[random() % std::size(sizes)]);
    return description;
}

class FixedClock final : public Clock
{
public:
    Timestamp now() const override { return Timestamp::fromMicros(1741370645120000); }
};

Event productEvent(int index, const std::string &description)
{
    Json payload{{"productId", QStringLiteral("p%1").arg(index).toStdString()},
                 {"code", std::to_string(7500000000000LL + index)},
                 {"description", description},
                 {"price", 1000 + index % 5000},
                 {"cost", 700}};
    return Event(QStringLiteral("e%1").arg(index), EventType::productSaved, QStringLiteral("o"),
                 QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("u"), QStringLiteral("register"),
                 index, Timestamp::fromMicros(1741370645120000), std::move(payload));
}

// One catalogue of 100,000 products shared by the look-up benchmarks. It is filled through a
// connection with a large page cache and then opened afresh, as a register opens it.
struct LargeCatalogue
{
    LargeCatalogue()
        : database(filled(dir.filePath(QStringLiteral("caja.db"))))
        , catalog(database.connection())
    {
    }

    static AppDatabase filled(const QString &path)
    {
        AppDatabase filling = AppDatabase::open(path);
        SQLite::Database &connection = filling.connection();
        CatalogSqlite::migrate(connection);
        connection.exec("PRAGMA cache_size = -262144");
        {
            // The catalogue keeps prepared statements: they must be gone before the connection closes.
            CatalogSqlite catalog(connection);
            const std::vector<std::string> words = vocabulary();
            std::mt19937 random(11);
            connection.exec("BEGIN");
            for (int index = 0; index < productCount; ++index) {
                catalog.applyProductEvent(productEvent(index, threeWordsAndSize(words, random)));
            }
            connection.exec("COMMIT");
        }
        filling.close();
        return AppDatabase::open(path);
    }

    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
};

LargeCatalogue &largeCatalogue()
{
    static LargeCatalogue catalogue;
    return catalogue;
}

void findByCode(benchmark::State &state)
{
    CatalogSqlite &catalog = largeCatalogue().catalog;
    std::mt19937 random(3);
    for (auto _ : state) {
        const QString code = QString::number(7500000000000LL + random() % productCount);
        benchmark::DoNotOptimize(catalog.findByCode(code));
    }
}
BENCHMARK(findByCode)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Two prefixes of three letters of words that appear in the catalogue: each matches hundreds of
// products, their intersection a handful.
void findByTwoWordPrefixes(benchmark::State &state)
{
    CatalogSqlite &catalog = largeCatalogue().catalog;
    const std::vector<std::string> words = vocabulary();
    std::mt19937 random(5);
    std::size_t found = 0;
    for (auto _ : state) {
        const QString first = QString::fromStdString(words[random() % words.size()]).left(3);
        const QString second = QString::fromStdString(words[random() % words.size()]).left(3);
        const QString text = first + QLatin1Char(' ') + second;
        found += catalog.findByDescription(text, 50).size();
    }
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(findByTwoWordPrefixes)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same look-up on a connection with a 64 MB page cache, twice the register's own: what a
// still larger cache would buy.
void findByCodeWithLargerPageCache(benchmark::State &state)
{
    LargeCatalogue &catalogue = largeCatalogue();
    catalogue.database.connection().exec("PRAGMA cache_size = -65536");
    std::mt19937 random(3);
    for (auto _ : state) {
        const QString code = QString::number(7500000000000LL + random() % productCount);
        benchmark::DoNotOptimize(catalogue.catalog.findByCode(code));
    }
}
BENCHMARK(findByCodeWithLargerPageCache)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

std::vector<BaseCatalogEntry> starterEntries(int count = starterCount)
{
    const std::vector<std::string> words = vocabulary();
    std::mt19937 random(13);
    std::vector<BaseCatalogEntry> entries;
    for (int index = 0; index < count; ++index) {
        std::string description;
        description.append(words[random() % words.size()]).append(" ");
        description.append(words[random() % words.size()]).append(" ");
        description.append(sizes[random() % std::size(sizes)]);
        entries.push_back({QString::number(7501000000000LL + index), QString::fromStdString(description),
                           QStringLiteral("Abarrotes"), QStringLiteral("Pieza")});
    }
    return entries;
}

// A register database file of its own with an empty catalogue.
struct EmptyCatalogue
{
    EmptyCatalogue()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , catalog(database.connection())
    {
        CatalogSqlite::migrate(database.connection());
    }

    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
};

void seedStarterCatalogue(benchmark::State &state)
{
    const std::vector<BaseCatalogEntry> entries = starterEntries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto empty = std::make_unique<EmptyCatalogue>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(empty->catalog.seedUnpriced(entries));
        // Closing the file and removing the folder is no part of the seed.
        state.PauseTiming();
        empty.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(seedStarterCatalogue)
    ->Arg(starterCount)
    ->Arg(productCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

// A new register pulling a large shop's catalogue: 100,000 product saves reach the catalogue as its
// first pull brings them, with its search indexes set aside, in pages of 500 that each commit with
// their full-text rows and without waiting for the disk, and the indexes built again at the end.
void applyPulledProductSaves(benchmark::State &state)
{
    constexpr std::size_t pageSize = 500;
    const std::vector<std::string> words = vocabulary();
    std::mt19937 random(17);
    std::vector<Event> saves;
    saves.reserve(productCount);
    for (int index = 0; index < productCount; ++index) {
        saves.push_back(productEvent(index, threeWordsAndSize(words, random)));
    }
    for (auto _ : state) {
        state.PauseTiming();
        EmptyCatalogue empty;
        state.ResumeTiming();
        SQLite::Database &connection = empty.database.connection();
        empty.catalog.setSearchIndexesAside();
        connection.exec("PRAGMA synchronous = NORMAL");
        for (std::size_t from = 0; from < saves.size(); from += pageSize) {
            connection.exec("BEGIN");
            for (std::size_t index = from; index < std::min(saves.size(), from + pageSize); ++index) {
                empty.catalog.applyPulledEvent(saves[index]);
            }
            empty.catalog.finishPulledPage();
            connection.exec("COMMIT");
        }
        connection.exec("PRAGMA synchronous = FULL");
        empty.catalog.buildMissingIndexes();
        state.PauseTiming();
        if (empty.catalog.count() != productCount) {
            state.SkipWithError("the pulled catalogue was not applied whole");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(applyPulledProductSaves)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// What the products page and the product form ask as they open, over 100,000 unpriced starter
// products: whether any remains, and how many.
void askAboutUnpricedStarterProducts(benchmark::State &state)
{
    EmptyCatalogue seeded;
    seeded.catalog.seedUnpriced(starterEntries(productCount));
    for (auto _ : state) {
        benchmark::DoNotOptimize(seeded.catalog.hasUnpricedBase());
        benchmark::DoNotOptimize(seeded.catalog.unpricedBaseCount());
    }
}
BENCHMARK(askAboutUnpricedStarterProducts)->Unit(benchmark::kMillisecond)->Repetitions(5);

// 20,000 seeded products, 200 of them named by saves, behind a log of 50,000 events.
void removeUnpricedStarterProducts(benchmark::State &state)
{
    const std::vector<BaseCatalogEntry> entries = starterEntries();
    FixedClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyCatalogue seeded;
        AppDatabase &database = seeded.database;
        seeded.catalog.seedUnpriced(entries);
        EventStoreSqlite events(database, clock);
        database.connection().exec("BEGIN");
        for (int index = 0; index < 50000; ++index) {
            const bool save = index % 250 == 0;
            const QString id =
                save ? QStringLiteral("base-") + entries[static_cast<std::size_t>(index / 250)].code
                     : QStringLiteral("p%1").arg(index);
            events.enqueue(Event(
                QStringLiteral("e%1").arg(index), save ? EventType::productSaved : EventType::saleRecorded,
                QStringLiteral("o"), QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("u"),
                QStringLiteral("register"), index, clock.now(), Json{{"productId", id.toStdString()}}));
        }
        database.connection().exec("COMMIT");
        state.ResumeTiming();
        benchmark::DoNotOptimize(seeded.catalog.removeUnpricedBase());
    }
}
BENCHMARK(removeUnpricedStarterProducts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
