#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "power_cut_vfs.h"
#include "support/sql_rows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int productsBeforeTheUpdate = 300;

const std::string schemaObjects = "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN "
                                  "('index', 'trigger') ORDER BY type, name";

// What the shop had recorded before the update: its products, their words and its sales.
struct ShopRecords
{
    std::vector<std::string> products;
    std::vector<std::string> words;
    std::vector<std::string> events;

    explicit ShopRecords(SQLite::Database &connection)
        : products(rowsOf(connection, "SELECT id, code, description, price FROM products ORDER BY id"))
        , words(rowsOf(connection, "SELECT product_id, word FROM product_word ORDER BY product_id, word"))
        , events(rowsOf(connection, "SELECT id, payload FROM events ORDER BY id"))
    {
    }
};

// A file as a version without the catalogue's indexes left it, with a few hundred products and
// sales: large enough that building the indexes writes pages of its own.
void writeFileBeforeTheUpdate(const QString &path)
{
    AppDatabase database = AppDatabase::open(path);
    SQLite::Database &db = database.connection();
    db.exec("BEGIN");
    SQLite::Statement product(db,
                              "INSERT INTO products (id, code, description, normalized_description, price,"
                              " cost, updated_at) VALUES (?, ?, ?, ?, ?, 0, '2025-05-01T10:00:00.000Z')");
    SQLite::Statement word(db, "INSERT INTO product_word (product_id, word) VALUES (?, ?)");
    SQLite::Statement sale(db,
                           "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id,"
                           " sequence, occurred_at, payload, sent, failed) VALUES (?, 'sale.recorded', 'o',"
                           " 'b', 'r', 'u', ?, '2025-05-01T10:00:00.000Z', ?, 0, 0)");
    for (int index = 0; index < productsBeforeTheUpdate; ++index) {
        const std::string id = "p" + std::to_string(100000 + index);
        const std::string description = "Producto numero " + std::to_string(index) + " de la tienda";
        product.bind(1, id);
        product.bind(2, std::to_string(7500000000000LL + index));
        product.bind(3, description);
        product.bind(4, "producto numero " + std::to_string(index) + " de la tienda");
        product.bind(5, index % 3 == 0 ? 0 : 1000 + index);
        product.exec();
        product.reset();
        for (const std::string &text :
             {std::string("producto"), std::to_string(index), std::string("tienda")}) {
            word.bind(1, id);
            word.bind(2, text);
            word.exec();
            word.reset();
        }
        sale.bind(1, "e" + std::to_string(100000 + index));
        sale.bind(2, index + 1);
        sale.bind(3, R"({"total":)" + std::to_string(1000 + index) + "}");
        sale.exec();
        sale.reset();
    }
    db.exec("COMMIT");
}

QString copyOf(const QString &file, const QString &folder)
{
    QDir().mkpath(folder);
    const QString copy = folder + QStringLiteral("/caja.db");
    QFile::copy(file, copy);
    return copy;
}

// The index build's writes, truncations and syncs, from the start of the build to its end.
long long operationsOfTheBuild(const QString &file, const QString &folder)
{
    PowerCutVfs vfs;
    AppDatabase database = AppDatabase::open(copyOf(file, folder));
    const long long before = vfs.operations();
    CatalogSqlite::migrate(database.connection());
    EXPECT_TRUE(vfs.openedJournal()) << "the build writes its pages through a rollback journal";
    return vfs.operations() - before;
}

// Cuts the power at `moment` of the build on a copy of `old` in `folder`, and starts again from
// what the disk held.
void checkRestartAfterTheBuildIsCut(const QString &old, const QString &folder, long long moment,
                                    PowerCutVfs::UnsyncedWrites unsynced,
                                    const std::vector<std::string> &builtWhole)
{
    std::optional<ShopRecords> before;
    {
        PowerCutVfs vfs;
        {
            AppDatabase database = AppDatabase::open(copyOf(old, folder));
            before.emplace(database.connection());
            vfs.cutAfter(moment, unsynced);
            try {
                CatalogSqlite::migrate(database.connection());
            } catch (const std::exception &) {
                // The power went during the build.
            }
            ASSERT_TRUE(vfs.isCut());
        }
        vfs.writeAfterTheCut(folder + QStringLiteral("/restart"));
    }

    AppDatabase restarted = AppDatabase::open(folder + QStringLiteral("/restart/caja.db"));
    SQLite::Database &db = restarted.connection();
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    const ShopRecords after(db);
    EXPECT_EQ(after.products, before->products);
    EXPECT_EQ(after.words, before->words);
    EXPECT_EQ(after.events, before->events);
    CatalogSqlite::migrate(db);
    EXPECT_EQ(rowsOf(db, schemaObjects), builtWhole);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

} // namespace

// The power may go at any moment of the first start after an update, which builds the catalogue's
// indexes: the restart finds every product, word and sale, a whole file in write-ahead mode, and
// ends with the same indexes as a build that was never cut.
TEST(PowerCut, anIndexBuildCutAtAnyMomentLosesNothingAndIsBuiltWholeAtTheNextStart)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("vieja.db"));
    writeFileBeforeTheUpdate(old);
    std::vector<std::string> builtWhole;
    {
        AppDatabase uncut = AppDatabase::open(copyOf(old, dir.filePath(QStringLiteral("sin-corte"))));
        CatalogSqlite::migrate(uncut.connection());
        builtWhole = rowsOf(uncut.connection(), schemaObjects);
    }
    const long long operations = operationsOfTheBuild(old, dir.filePath(QStringLiteral("cuenta")));
    ASSERT_GT(operations, 6);

    using Unsynced = PowerCutVfs::UnsyncedWrites;
    for (long long moment = 1; moment <= operations; ++moment) {
        for (const Unsynced unsynced : {Unsynced::lost, Unsynced::written}) {
            SCOPED_TRACE(moment);
            SCOPED_TRACE(unsynced == Unsynced::lost ? "unsynced writes lost" : "unsynced writes written");
            const QString folder =
                dir.filePath(QStringLiteral("corte-%1-%2").arg(moment).arg(static_cast<int>(unsynced)));
            checkRestartAfterTheBuildIsCut(old, folder, moment, unsynced, builtWhole);
            if (HasFailure()) {
                return;
            }
        }
    }
}
