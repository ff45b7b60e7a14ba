// The bulk roads into the catalogue (seeding a starter catalogue, a pull of many product saves, the
// indexes built at the first start after an update) end exactly where the one-at-a-time roads do.

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "data/sync/pull_client.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/sync_network_error.h"
#include "support/fake_sync_server.h"
#include "support/pulled_event.h"
#include "support/sql_rows.h"
#include "support/sync_test_register.h"
#include "support/test_events.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Every row the catalogue keeps, with each full-text row named by its product, and what a few
// searches answer.
struct CatalogueState
{
    std::vector<std::string> products;
    std::vector<std::string> words;
    std::vector<std::string> search;
    std::vector<QStringList> answers;

    bool operator==(const CatalogueState &) const = default;
};

const char *const searches[] = {"le", "leche ent", "pan", "café", "cafe mol", "ñandú", "zz", "a", "7501"};

CatalogueState stateOf(SQLite::Database &connection, const CatalogSqlite &catalog)
{
    CatalogueState state{rowsOf(connection, "SELECT * FROM products ORDER BY id"),
                         rowsOf(connection, "SELECT * FROM product_word ORDER BY product_id, word"),
                         rowsOf(connection, "SELECT coalesce(p.id, 'huérfana'), s.words FROM product_search s"
                                            " LEFT JOIN products p ON p.rowid = s.rowid ORDER BY 1, 2"),
                         {}};
    for (const char *text : searches) {
        QStringList ids;
        for (const Product &product : catalog.findByDescription(QString::fromUtf8(text), 50)) {
            ids.append(product.id);
        }
        for (const Product &product :
             catalog.list({QString::fromUtf8(text), CatalogFilter::all, std::nullopt, 50})) {
            ids.append(QStringLiteral("list:") + product.id);
        }
        state.answers.push_back(ids);
    }
    return state;
}

// A register database file of its own with the catalogue's indexes.
struct CatalogueFile
{
    CatalogueFile()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , catalog(database.connection())
    {
        CatalogSqlite::migrate(database.connection());
    }

    CatalogueState state() { return stateOf(database.connection(), catalog); }

    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
};

BaseCatalogEntry entry(const char *code, const char *description, const char *department = "")
{
    return {QString::fromUtf8(code), QString::fromUtf8(description), QString::fromUtf8(department),
            QString()};
}

Event saveAt(const QString &id, const QString &code, const char *description, qint64 price, qint64 second)
{
    return pulledEvent(EventType::productSaved,
                       productPayload(id, code, QString::fromUtf8(description), price),
                       Timestamp::fromMicros(1741370645000000 + second * 1000000));
}

struct SeedingCase
{
    const char *name;
    std::vector<Event> before;
    std::vector<BaseCatalogEntry> entries;
};

std::vector<BaseCatalogEntry> manyEntries(int count)
{
    const char *const words[] = {"leche", "pan", "café", "molido", "ñandú", "entera", "arroz", "agua"};
    std::vector<BaseCatalogEntry> entries;
    for (int index = 0; index < count; ++index) {
        const std::string description = std::string(words[index % 8]) + " " + words[(index / 8) % 8] + " "
                                        + words[(index * 7 + 3) % 8] + " " + std::to_string(index % 13);
        entries.push_back({QString::number(7501000 + index), QString::fromStdString(description),
                           index % 3 == 0 ? QString() : QStringLiteral("Abarrotes"), QString()});
    }
    return entries;
}

// The entries in an order of their own, the first few given twice with another description: the
// first of each code wins whatever order the seed writes its rows in.
std::vector<BaseCatalogEntry> shuffledWithRepeats(std::vector<BaseCatalogEntry> entries)
{
    std::reverse(entries.begin(), entries.end());
    std::rotate(entries.begin(), entries.begin() + 217, entries.end());
    for (int index = 0; index < 5; ++index) {
        BaseCatalogEntry repeated = entries[static_cast<std::size_t>(index) * 40];
        repeated.description = QStringLiteral("Repetido %1").arg(index);
        entries.push_back(repeated);
    }
    return entries;
}

const std::string indexesAndTriggers = "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN"
                                       " ('index', 'trigger') ORDER BY type, name";

TEST(CatalogBulk, seedingAllAtOnceEndsAsSeedingOneByOne)
{
    const std::vector<SeedingCase> cases{
        {"empty catalogue",
         {},
         {entry(" 7501 ", "  Leche entera ", "Lácteos"), entry("7502", "Pan blanco"), entry("7504", "   "),
          entry("   ", "Sin código"), entry("7505", "Café café molido")}},
        {"codes and ids already taken",
         {saveAt(QStringLiteral("mio"), QStringLiteral("7503"), "Mi atún", 1200, 0),
          saveAt(QStringLiteral("base-7506"), QStringLiteral("x7506"), "Leche ya guardada", 0, 1)},
         {entry("7503", "Atún en agua"), entry("7506", "Leche otra"), entry("7507", "ÑANDÚ  leche"),
          entry("7507", "Repetido"), entry("7508", "¡Café! molido, 1/2 kg")}},
        {"a larger catalogue",
         {saveAt(QStringLiteral("p"), QStringLiteral("1"), "Pan dulce", 900, 0)},
         manyEntries(600)},
        {"a larger catalogue in no order of codes, with repeats", {}, shuffledWithRepeats(manyEntries(600))},
    };
    for (const SeedingCase &row : cases) {
        SCOPED_TRACE(row.name);
        CatalogueFile whole;
        CatalogueFile oneByOne;
        for (const Event &event : row.before) {
            whole.catalog.applyProductEvent(event);
            oneByOne.catalog.applyProductEvent(event);
        }
        int inserted = 0;
        for (const BaseCatalogEntry &single : row.entries) {
            inserted += oneByOne.catalog.seedUnpriced({single});
        }
        EXPECT_EQ(whole.catalog.seedUnpriced(row.entries), inserted);
        EXPECT_EQ(whole.state(), oneByOne.state());
        // What a large seed sets aside (indexes, order triggers) is all back.
        EXPECT_EQ(rowsOf(whole.database.connection(), indexesAndTriggers),
                  rowsOf(oneByOne.database.connection(), indexesAndTriggers));
        EXPECT_FALSE(whole.state().words.empty());
    }
}

// A register's file holds other stores' tables beside the catalogue's.
const std::string catalogueIndexes = "SELECT type, name, tbl_name, sql FROM sqlite_master"
                                     " WHERE type IN ('index', 'trigger')"
                                     " AND tbl_name IN ('products', 'product_word') ORDER BY type, name";

struct PullCase
{
    const char *name;
    std::vector<Event> events;
    int pageSize = 250;
};

std::vector<Event> manySaves(int count)
{
    std::vector<Event> events;
    for (const BaseCatalogEntry &seed : manyEntries(count)) {
        events.push_back(saveAt(QStringLiteral("id-") + seed.code, seed.code,
                                seed.description.toUtf8().constData(), seed.code.toLongLong() % 4 * 500,
                                seed.code.toLongLong() % 50));
    }
    return events;
}

TEST(CatalogBulk, aPulledCatalogueEndsAsEachSaveAppliedAlone)
{
    std::vector<PullCase> cases{
        {"saves that change, lose and take codes",
         {saveAt(QStringLiteral("a"), QStringLiteral("7501"), "Leche entera", 2000, 5),
          saveAt(QStringLiteral("b"), QStringLiteral("7502"), "Pan blanco", 0, 5),
          saveAt(QStringLiteral("a"), QStringLiteral("7501"), "Leche deslactosada leche", 2100, 6),
          saveAt(QStringLiteral("b"), QStringLiteral("7502"), "Pan viejo", 0, 1),
          saveAt(QStringLiteral("c"), QStringLiteral("7502"), "Café molido", 3000, 9),
          saveAt(QStringLiteral("d"), QStringLiteral("7504"), "Ñandú", 100, 9),
          saveAt(QStringLiteral("d"), QStringLiteral("7504"), "Agua", 100, 10),
          saveAt(QStringLiteral("e"), QStringLiteral("7505"), "Café café", 0, 10)}},
        {"many new products", manySaves(700)},
        // One event a page: the full-text rows are written before the next event. The last product,
        // new here, takes the code of the one before it and with it the highest rowid, whose
        // full-text row must go with the older product.
        {"new products reusing the rowid of a product that lost its code",
         {saveAt(QStringLiteral("a"), QStringLiteral("7501"), "Leche entera", 2000, 5),
          saveAt(QStringLiteral("b"), QStringLiteral("7502"), "Pan blanco", 0, 5),
          saveAt(QStringLiteral("c"), QStringLiteral("7502"), "Café molido", 3000, 9),
          saveAt(QStringLiteral("d"), QStringLiteral("7503"), "Agua", 100, 9),
          saveAt(QStringLiteral("e"), QStringLiteral("7503"), "", 100, 10),
          saveAt(QStringLiteral("a"), QStringLiteral("7501"), "Leche deslactosada", 2100, 11)},
         1},
    };
    Event inactive = saveAt(QStringLiteral("f"), QStringLiteral("7506"), "Leche vieja", 900, 11);
    Json payload = inactive.payload();
    payload["active"] = false;
    cases[0].events.push_back(pulledEvent(EventType::productSaved, payload, inactive.occurredAt()));
    for (const PullCase &row : cases) {
        SCOPED_TRACE(row.name);
        CatalogueFile alone;
        for (const Event &event : row.events) {
            alone.catalog.applyProductEvent(event);
        }
        FakeSyncServer server;
        server.start();
        server.setPageSize(row.pageSize);
        int sequence = 0;
        for (const Event &event : row.events) {
            Json json = event.toJson();
            json["id"] = "01pulled" + std::to_string(100000 + ++sequence);
            server.addEvent(json);
        }
        SyncTestRegister pulling(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
        CatalogSqlite::migrate(pulling.database.connection());
        waitForTask(pulling.pull.sync());

        EXPECT_EQ(stateOf(pulling.database.connection(), pulling.catalog), alone.state());
        // The search indexes a first pull sets aside are all back, as a register that never pulled has them.
        EXPECT_EQ(rowsOf(pulling.database.connection(), catalogueIndexes),
                  rowsOf(alone.database.connection(), catalogueIndexes));
    }
}

// Serves the events in pages and fails at the page `failAt` (counted from 0) with a network error.
class PagesThenFailure final : public PullClient
{
public:
    PagesThenFailure(std::vector<Event> events, std::size_t pageSize, std::size_t failAt)
        : _events(std::move(events))
        , _pageSize(pageSize)
        , _failAt(failAt)
    {
    }

    QCoro::Task<PullResult> pull(QString cursor) override
    {
        const std::size_t from = cursor.toULongLong();
        if (from / _pageSize == _failAt) {
            throw SyncNetworkError(SyncNetworkError::Kind::connection, QStringLiteral("sin red"));
        }
        const std::size_t to = std::min(_events.size(), from + _pageSize);
        PullResult page;
        for (std::size_t index = from; index < to; ++index) {
            Json json = _events[index].toJson();
            json["id"] = "01cut" + std::to_string(100000 + index);
            page.events.push_back(json);
        }
        page.cursor = QString::number(to);
        page.hasMore = to < _events.size();
        co_return page;
    }

private:
    std::vector<Event> _events;
    std::size_t _pageSize;
    std::size_t _failAt;
};

// A first pull cut short on its second page keeps its first page whole with the cursor after it,
// and the search indexes it set aside are back; the next pass brings the rest.
TEST(CatalogBulk, aFirstPullCutShortKeepsItsWholePagesAndItsIndexes)
{
    const std::vector<Event> saves = manySaves(30);
    CatalogueFile firstPage;
    for (std::size_t index = 0; index < 20; ++index) {
        firstPage.catalog.applyProductEvent(saves[index]);
    }
    CatalogueFile whole;
    for (const Event &event : saves) {
        whole.catalog.applyProductEvent(event);
    }
    FakeSyncServer server;
    server.start();
    SyncTestRegister pulling(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
    CatalogSqlite::migrate(pulling.database.connection());
    PagesThenFailure cutShort(saves, 20, 1);
    PullSynchronizer first(cutShort, pulling.database, pulling.credentials, pulling.clock);
    first.setProjections(&pulling.log.projections());

    EXPECT_THROW(waitForTask(first.sync()), SyncNetworkError);
    EXPECT_EQ(pulling.cursor(), QStringLiteral("20"));
    EXPECT_EQ(stateOf(pulling.database.connection(), pulling.catalog), firstPage.state());
    EXPECT_EQ(rowsOf(pulling.database.connection(), catalogueIndexes),
              rowsOf(whole.database.connection(), catalogueIndexes));

    PagesThenFailure rest(saves, 20, 5);
    PullSynchronizer next(rest, pulling.database, pulling.credentials, pulling.clock);
    next.setProjections(&pulling.log.projections());
    waitForTask(next.sync());
    EXPECT_EQ(stateOf(pulling.database.connection(), pulling.catalog), whole.state());
}

// The connection settings the bulk roads change for their length.
std::vector<std::string> connectionSettings(SQLite::Database &connection)
{
    std::vector<std::string> settings;
    for (const char *name : {"synchronous", "temp_store", "threads", "cache_size", "journal_mode"}) {
        settings.push_back(name + std::string("=")
                           + connection.execAndGet(std::string("PRAGMA ") + name).getString());
    }
    return settings;
}

// A first pull commits its pages without waiting for the disk and builds its indexes with helper
// threads sorting through temporary files; whether it ends or fails on the network, the connection
// is left as the register set it (the next sale waits for the disk again) with its indexes whole.
TEST(CatalogBulk, aFirstPullLeavesTheConnectionsSettingsAsItFoundThem)
{
    const std::vector<Event> saves = manySaves(30);
    const std::size_t failNever = 99;
    const std::size_t failSecondPage = 1;
    for (const std::size_t failAt : {failNever, failSecondPage}) {
        SCOPED_TRACE(failAt);
        FakeSyncServer server;
        server.start();
        SyncTestRegister pulling(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
        SQLite::Database &connection = pulling.database.connection();
        CatalogSqlite::migrate(connection);
        const std::vector<std::string> before = connectionSettings(connection);
        const std::vector<std::string> indexes = rowsOf(connection, catalogueIndexes);
        ASSERT_EQ(before.front(), "synchronous=2");
        PagesThenFailure pages(saves, 20, failAt);
        PullSynchronizer first(pages, pulling.database, pulling.credentials, pulling.clock);
        first.setProjections(&pulling.log.projections());
        std::vector<std::string> duringPages;
        QObject::connect(&first, &PullSynchronizer::progressChanged, [&] {
            if (first.progress() && first.progress()->events > 0 && !first.progress()->catalogueIndexes) {
                duringPages = connectionSettings(connection);
            }
        });

        if (failAt == failNever) {
            waitForTask(first.sync());
        } else {
            EXPECT_THROW(waitForTask(first.sync()), SyncNetworkError);
        }

        EXPECT_EQ(duringPages, before) << "each page's own setting ends with its transaction";
        EXPECT_EQ(connectionSettings(connection), before);
        EXPECT_EQ(rowsOf(connection, catalogueIndexes), indexes);
    }
}

// The catalogue tables as a register wrote them before the order columns, the full-text rows and
// the catalogue's indexes existed.
void writeOldCatalogue(const QString &path)
{
    SQLite::Database old(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec("CREATE TABLE products (id TEXT PRIMARY KEY, code TEXT NOT NULL, description TEXT NOT NULL,"
             " normalized_description TEXT NOT NULL, price INTEGER NOT NULL, cost INTEGER NOT NULL,"
             " wholesale_price INTEGER, unit TEXT NOT NULL DEFAULT 'unit', updated_at TEXT NOT NULL,"
             " source TEXT NOT NULL DEFAULT 'register')");
    old.exec("CREATE UNIQUE INDEX idx_products_code ON products (code)");
    old.exec("CREATE TABLE product_word (product_id TEXT NOT NULL REFERENCES products (id) ON DELETE CASCADE,"
             " word TEXT NOT NULL, PRIMARY KEY (product_id, word))");
    old.exec("INSERT INTO products VALUES ('a', '7501', 'Leche entera', 'leche entera', 2000, 1000, NULL,"
             " 'unit', '2025-03-07T18:04:05.000Z', 'register'),"
             " ('b', '7502', 'Pan pan', 'pan pan', 0, 0, NULL, 'unit', '2025-03-07T18:04:05.000Z', 'base')");
    old.exec("INSERT INTO product_word VALUES ('a', 'leche'), ('a', 'entera'), ('b', 'pan')");
}

// An old catalogue's file opened by this version, as at the first start after an update.
struct OpenedOldCatalogue
{
    QTemporaryDir dir;
    AppDatabase database = openedOldCatalogue(dir.filePath(QStringLiteral("vieja.db")));

    SQLite::Database &connection() { return database.connection(); }

    static AppDatabase openedOldCatalogue(const QString &path)
    {
        writeOldCatalogue(path);
        return AppDatabase::open(path);
    }
};

TEST(CatalogBulk, aStartAfterAnUpdateEndsWithTheIndexesOfANewFile)
{
    OpenedOldCatalogue updated;
    CatalogSqlite::migrate(updated.connection());
    CatalogSqlite updatedCatalog(updated.connection());

    CatalogueFile fresh;
    fresh.catalog.applyProductEvent(
        saveAt(QStringLiteral("a"), QStringLiteral("7501"), "Leche entera", 2000, 0));
    fresh.database.connection().exec("INSERT INTO products (id, code, description, normalized_description,"
                                     " price, cost, updated_at, source) VALUES ('b', '7502', 'Pan pan',"
                                     " 'pan pan', 0, 0, '2025-03-07T18:04:05.000Z', 'base')");
    fresh.database.connection().exec("INSERT INTO product_word (product_id, word) VALUES ('b', 'pan')");
    fresh.database.connection().exec("INSERT INTO product_search (rowid, words)"
                                     " SELECT rowid, hex('pan') FROM products WHERE id = 'b'");

    const std::string &schema = indexesAndTriggers;
    EXPECT_EQ(rowsOf(updated.connection(), schema), rowsOf(fresh.database.connection(), schema));
    const CatalogueState updatedState = stateOf(updated.connection(), updatedCatalog);
    const CatalogueState freshState = fresh.state();
    EXPECT_EQ(updatedState.words, freshState.words);
    EXPECT_EQ(updatedState.answers, freshState.answers);
    EXPECT_EQ(updatedState.search.size(), 2U);

    // A second start finds nothing left to build and changes nothing.
    const std::vector<std::string> before = rowsOf(updated.connection(), schema);
    CatalogSqlite::migrate(updated.connection());
    EXPECT_EQ(rowsOf(updated.connection(), schema), before);
}

// A build on a connection that holds temporary objects of its own (a caller's table, a trigger) keeps
// them: SQLite drops them all when the temporary storage changes, so the build sorts on its own thread.
TEST(CatalogBulk, anIndexBuildKeepsTheConnectionsTemporaryObjects)
{
    OpenedOldCatalogue updated;
    SQLite::Database &connection = updated.connection();
    connection.exec("CREATE TEMP TABLE kept (n INTEGER)");
    connection.exec("INSERT INTO kept VALUES (7)");
    connection.exec("CREATE TEMP TRIGGER no_new_products BEFORE INSERT ON products"
                    " BEGIN SELECT RAISE(ABORT, 'sin productos nuevos'); END");

    CatalogSqlite::migrate(connection);

    EXPECT_EQ(connection.execAndGet("SELECT n FROM temp.kept").getInt(), 7);
    EXPECT_EQ(
        connection.execAndGet("SELECT count(*) FROM temp.sqlite_master WHERE type = 'trigger'").getInt(), 1);
    EXPECT_EQ(
        rowsOf(connection, "SELECT name FROM sqlite_master WHERE name = 'idx_product_word_grid'").size(), 1U);
}

// A statement of the caller still reading keeps the file in write-ahead mode, which the build then
// writes through instead of refusing to build.
TEST(CatalogBulk, anIndexBuildBesideAStatementStillReadingBuildsEveryIndex)
{
    OpenedOldCatalogue updated;
    SQLite::Database &connection = updated.connection();
    SQLite::Statement reading(connection, "SELECT id FROM products ORDER BY id");
    ASSERT_TRUE(reading.executeStep());

    CatalogSqlite::migrate(connection);

    ASSERT_TRUE(reading.executeStep());
    EXPECT_EQ(reading.getColumn(0).getString(), "b");
    reading.reset();
    EXPECT_EQ(connection.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(
        rowsOf(connection, "SELECT name FROM sqlite_master WHERE name = 'idx_product_word_grid'").size(), 1U);
}

// The first start after an update builds the indexes over the whole catalogue and says how far it got;
// a later start has nothing to build and says nothing.
TEST(CatalogBulk, theIndexBuildAfterAnUpdateReportsItsProgressInOrderUpToAHundred)
{
    OpenedOldCatalogue updated;
    std::vector<int> reported;
    const std::vector<std::string> settings = connectionSettings(updated.connection());
    CatalogSqlite::migrate(updated.connection(), [&reported](int percent) { reported.push_back(percent); });
    EXPECT_EQ(connectionSettings(updated.connection()), settings) << "the build's own settings end with it";

    ASSERT_EQ(reported.size(), 7U) << "the start, then one report per index built";
    EXPECT_EQ(reported.front(), 0);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_GT(reported[1], 0);
    EXPECT_LT(reported[1], 100);
    EXPECT_EQ(reported.back(), 100);

    reported.clear();
    CatalogSqlite::migrate(updated.connection(), [&reported](int percent) { reported.push_back(percent); });
    EXPECT_TRUE(reported.empty());
}

} // namespace
