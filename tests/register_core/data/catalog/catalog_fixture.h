/*
 * Gives each test a catalogue of its own: a register database in a temporary directory, migrated
 * before the test body runs, with a change announcer passed to the catalogue. Tests build product
 * events, apply them through the catalogue, and read the outcome through its finders or by SQL on
 * the same connection.
 */
#pragma once

#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "support/test_events.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

// A register database file with its catalogue, and a clock of event times to write with.
class CatalogTest : public ::testing::Test
{
protected:
    CatalogTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _catalog(_database.connection(), &_changes)
    {
        CatalogSqlite::migrate(_database.connection());
    }

    SQLite::Database &db() { return _database.connection(); }

    // Second 0 is 2025-03-07T18:04:05Z; negative seconds give events older than the default one.
    static Timestamp at(qint64 second) { return Timestamp::fromMicros(1741370645000000 + second * 1000000); }

    Event saved(Json payload, qint64 second = 0, const QString &source = QStringLiteral("register"))
    {
        return _events.make(EventType::productSaved, std::move(payload), at(second), source);
    }

    void save(Json payload, qint64 second = 0, const QString &source = QStringLiteral("register"))
    {
        _catalog.applyProductEvent(saved(std::move(payload), second, source));
    }

    // Binds the parameter only when the SQL has a placeholder. The step's result is not checked,
    // so the query must yield a row, as a count does.
    qint64 scalar(const std::string &sql, const std::string &parameter = {})
    {
        SQLite::Statement query(db(), sql);
        if (query.getBindParameterCount() > 0) {
            query.bind(1, parameter);
        }
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    // No row and a NULL column both come back as nullopt.
    std::optional<std::string> text(const std::string &sql, const std::string &parameter)
    {
        SQLite::Statement query(db(), sql);
        query.bind(1, parameter);
        if (!query.executeStep() || query.getColumn(0).isNull()) {
            return std::nullopt;
        }
        return query.getColumn(0).getString();
    }

    QStringList wordsOf(const QString &productId)
    {
        SQLite::Statement query(db(), "SELECT word FROM product_word WHERE product_id = ? ORDER BY word");
        query.bind(1, productId.toStdString());
        QStringList words;
        while (query.executeStep()) {
            words.append(QString::fromStdString(query.getColumn(0).getString()));
        }
        return words;
    }

    static QStringList idsOf(const std::vector<Product> &products)
    {
        QStringList ids;
        for (const Product &product : products) {
            ids.append(product.id);
        }
        return ids;
    }

    // Declaration order matters: the catalogue is built on the connection and the announcer, and
    // destruction runs in reverse, so the database goes before its directory.
    QTemporaryDir _dir;
    AppDatabase _database;
    CatalogChanges _changes;
    CatalogSqlite _catalog;
    TestEvents _events;
};
