// The starter catalogue dialog's missing list: one lookup by code for each of 4,000 entries over a
// shop that already has 1,500 of them among 20,000 products. It runs once per opening of the dialog.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "ui/starter_catalog/base_catalog_dialog_logic.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int entryCount = 4000;
// The first 1,500 starter entries are the ones in the shop, which leaves 4,000 - 1,500 = 2,500
// missing; with the other 18,500 the shop holds 20,000 products.
constexpr int present = 1500;
constexpr int otherProducts = 18500;

// Gives the same list at each call, so the entries seeded and those looked up later agree by code:
// entry 42 is 7500000000042 in both.
std::vector<BaseCatalogEntry> starterEntries()
{
    std::vector<BaseCatalogEntry> entries;
    for (int index = 0; index < entryCount; ++index) {
        entries.push_back({QStringLiteral("7500000%1").arg(index, 6, 10, QLatin1Char('0')),
                           QStringLiteral("Producto %1 600 ml").arg(index), QStringLiteral("Abarrotes"),
                           QStringLiteral("600 ml")});
    }
    return entries;
}

struct StarterShop
{
    StarterShop()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , catalog((CatalogSqlite::migrate(database.connection()), database.connection()))
    {
        const std::vector<BaseCatalogEntry> all = starterEntries();
        catalog.seedUnpriced({all.begin(), all.begin() + present});
        std::vector<BaseCatalogEntry> others;
        // The 2900000 prefix keeps these codes apart from the starter ones, so none of them can
        // hide a missing entry.
        for (int index = 0; index < otherProducts; ++index) {
            others.push_back({QStringLiteral("2900000%1").arg(index, 6, 10, QLatin1Char('0')),
                              QStringLiteral("Otro %1").arg(index), QStringLiteral("Varios"), QString()});
        }
        catalog.seedUnpriced(others);
    }

    // Declaration order matters: the folder exists before the database opens in it, and is removed
    // only after the catalogue and the database are gone.
    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
};

void missingOfFourThousand(benchmark::State &state)
{
    StarterShop shop;
    const std::vector<BaseCatalogEntry> entries = starterEntries();
    std::size_t missing = 0;
    for (auto _ : state) {
        missing = missingEntries(entries, shop.catalog).size();
        benchmark::DoNotOptimize(missing);
    }
    // A wrong count marks the benchmark as failed, so a lookup that finds too much or too little
    // cannot pass as a timing.
    if (missing != entryCount - present) {
        state.SkipWithError("wrong missing count");
    }
}

BENCHMARK(missingOfFourThousand)->Unit(benchmark::kMillisecond);

} // namespace
