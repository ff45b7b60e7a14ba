/*
 * Gives tests a database in memory with the tables ready and short helpers to fill them. The
 * constructor migrates the tables; the helpers then insert rows directly, with no repository in
 * between to check or refuse them, so a test can store odd or broken data. Code under test reads
 * the same rows through connection(). GoogleTest builds a new fixture for each test, so no rows,
 * ids or clock changes pass from one to the next.
 */
#pragma once

#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/base/ulid.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// A register of a shop six hours west of UTC with its catalogue, stock, promotion, decision and
// intelligence tables, and helpers that write the branch's history straight into them.
class SiShopHistory : public ::testing::Test
{
protected:
    // The body runs once all members below are built, so the connection, the clock and the id
    // generator are ready for the migrations.
    SiShopHistory()
    {
        StockSqlite(connection(), clock, ids).migrate();
        PromotionRepository(connection(), std::nullopt, std::nullopt, clock).migrate();
    }

    // Static, so the clock's initialiser below can call it while the fixture is still being built.
    static Timestamp at(const char *iso) { return Timestamp::parseIso(QString::fromLatin1(iso)); }
    SQLite::Database &connection() { return database.connection(); }
    // Runs the text as written, with no values bound. An SQL error throws and fails the test.
    void run(const std::string &sql) { connection().exec(sql); }

    // The id serves as the code too, and without a description the product is called after it: id
    // a gives "Producto a". The normalized description is the same text, not normalized.
    void addProduct(const char *id, std::int64_t price, std::int64_t cost, const char *description = nullptr)
    {
        SQLite::Statement insert(connection(),
                                 "INSERT INTO products (id, code, description, normalized_description, price,"
                                 " cost, updated_at) VALUES (?, ?, ?, ?, ?, ?, '2026-01-01T00:00:00.000Z')");
        const std::string text = description != nullptr ? description : std::string("Producto ") + id;
        insert.bind(1, id);
        insert.bind(2, id);
        insert.bind(3, text);
        insert.bind(4, text);
        insert.bind(5, price);
        insert.bind(6, cost);
        insert.exec();
    }
    // The time is stored as given, without being parsed, so a test can record one that is
    // unreadable. The payload is written as JSON text, whatever kind of value it holds.
    void addHistory(const std::string &id, const char *type, const char *when, const Json &payload)
    {
        SQLite::Statement insert(
            connection(), "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                          " VALUES (?, ?, 'r1', 'u1', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, type);
        insert.bind(3, when);
        insert.bind(4, payload.dump());
        insert.exec();
    }
    // One sale of one line; `line` may carry "unitPrice", "unitCost", "discount", "promotion".
    std::string sell(const char *productId, double quantity, const char *when, Json line = Json::object())
    {
        // Set after the caller's members, so the arguments win if the line already names a product
        // or a quantity.
        line["productId"] = productId;
        line["quantity"] = quantity;
        // Numbered per test, sale-1, sale-2 and so on. The id is returned so that voidSale() can
        // name the sale.
        const std::string id = "sale-" + std::to_string(++_sales);
        addHistory(id, "sale.recorded", when, Json{{"lines", Json::array({std::move(line)})}});
        return id;
    }
    // Leaves the sale's own row alone and adds a second event that points to it: voiding sale-1
    // writes void-sale-1.
    void voidSale(const std::string &saleId, const char *when)
    {
        addHistory("void-" + saleId, "sale.voided", when, Json{{"saleEventId", saleId}});
    }
    void decide(const char *key, const char *kind, const char *productId, const char *decidedAt,
                const char *reference = nullptr, const char *decision = "approved")
    {
        SQLite::Statement insert(connection(),
                                 "INSERT INTO si_decisions (key, kind, product_id, decision, reference,"
                                 " decided_at) VALUES (?, ?, ?, ?, ?, ?)");
        insert.bind(1, key);
        insert.bind(2, kind);
        insert.bind(3, productId);
        insert.bind(4, decision);
        // A parameter that is never bound is stored as NULL, so no reference means NULL and not an
        // empty text.
        if (reference != nullptr) {
            insert.bind(5, reference);
        }
        insert.bind(6, decidedAt);
        insert.exec();
    }
    // Only id and productId lack a default. Tests fill it with designated initializers, which must
    // follow the order of declaration, so moving a field breaks them.
    struct Promotion
    {
        const char *id;
        const char *productId;
        const char *kind = "from_quantity";
        double quantity = 1;
        std::int64_t price = 1000;
        // Nothing: open-ended.
        const char *endsAt = nullptr;
        const char *origin = "si";
        int active = 1;
        const char *updatedAt = "2026-01-01T00:00:00.000Z";
    };
    void addPromotion(const Promotion &promotion)
    {
        SQLite::Statement insert(connection(),
                                 "INSERT INTO promotions (id, product_id, kind, quantity, price, active,"
                                 " updated_at, ends_at, origin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, promotion.id);
        insert.bind(2, promotion.productId);
        insert.bind(3, promotion.kind);
        insert.bind(4, promotion.quantity);
        insert.bind(5, promotion.price);
        insert.bind(6, promotion.active);
        insert.bind(7, promotion.updatedAt);
        // Left unbound, and so NULL, for a promotion without an end.
        if (promotion.endsAt != nullptr) {
            insert.bind(8, promotion.endsAt);
        }
        insert.bind(9, promotion.origin);
        insert.exec();
    }
    // One of the register's own promotions: one unit at 10 pesos.
    void addPromotion(const char *id, const char *productId, const char *endsAt,
                      const char *updatedAt = "2026-01-01T00:00:00.000Z")
    {
        addPromotion({.id = id, .productId = productId, .endsAt = endsAt, .updatedAt = updatedAt});
    }

    // Members are built in the order they are declared: the id generator needs the clock and the
    // random source before it, and the repository and the store need the database.
    AppDatabase database = AppDatabase::inMemory();
    FakeClock clock{at("2026-12-15T18:00:00.000Z")};
    FakeRandom random;
    UlidGenerator ids{clock, random};
    SiDecisionRepository decisions{database};
    // Has a zone of its own at the shop's offset. Tests that pass a zone to a view should use the
    // same six hours, or their days will not match the store's.
    SalesIntelligenceStore store{database, clock, std::make_unique<FixedOffsetZone>(std::chrono::hours{-6})};

private:
    int _sales = 0;
};
