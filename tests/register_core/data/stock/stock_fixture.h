/*
 * Opens a new database file in a temporary directory for a test and builds the catalogue and stock
 * stores over its one connection. Helpers save products through catalogue events and run raw SQL
 * on that same connection, so a test can compare stored rows with what the stores report. Times
 * and ids come from the fake clock and random source.
 */
#pragma once

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/ulid.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/test_events.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

// A register database with its catalogue and migrated stock store, on a clock the test moves.
class StockTest : public ::testing::Test
{
protected:
    StockTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _catalog(_database.connection())
        , _ids(_clock, _random)
        , _stock(_database.connection(), _clock, _ids)
    {
        _stock.migrate();
    }

    SQLite::Database &db() { return _database.connection(); }

    void addProduct(const QString &id, qint64 cost = 600, Json extra = Json::object())
    {
        Json payload =
            productPayload(id, QStringLiteral("code-") + id, QStringLiteral("Producto ") + id, 1000, cost);
        // Keys in extra replace the defaults above, which is how a test sets minStock or unit.
        payload.update(extra);
        _catalog.applyProductEvent(_events.make(EventType::productSaved, std::move(payload), _clock.now()));
    }

    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    std::vector<std::vector<std::string>> table(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        std::vector<std::vector<std::string>> found;
        while (query.executeStep()) {
            std::vector<std::string> row;
            for (int column = 0; column < query.getColumnCount(); ++column) {
                // SQLite gives the value as text, so a REAL 6 reads "6.0" and an INTEGER 100 reads
                // "100".
                row.push_back(query.getColumn(column).isNull() ? "NULL"
                                                               : query.getColumn(column).getString());
            }
            found.push_back(row);
        }
        return found;
    }

    // Declaration order is construction order: the directory must exist before the database opens
    // in it, and the clock and random source come before the stores that use them.
    QTemporaryDir _dir;
    AppDatabase _database;
    CatalogSqlite _catalog;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    StockSqlite _stock;
    TestEvents _events;
};
