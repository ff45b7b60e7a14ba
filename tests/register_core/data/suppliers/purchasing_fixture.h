/*
 * Provides the stores and helpers that the purchasing tests share, all working on one test
 * register database. Some helpers go through the repositories, which also records events; others
 * insert rows directly where a test needs a starting state without them. Tests then read the event
 * table back, or hand a repository a made-up event of another register. The stores are passed to
 * one another at construction, so the order of the data members matters.
 */
#pragma once

#include "data/cash/cash_movement_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "support/test_business_settings.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A register database with the supplier, purchase-order, stock and cash stores over it.
class Purchasing : public ::testing::Test
{
protected:
    // The member initialisers have run by now, so the stores exist and are migrated before the
    // test body uses them.
    Purchasing()
    {
        stock.migrate();
        suppliers.migrate();
        orders.migrate();
    }

    // Goes through the repository and so adds a supplier.saved event; tests that count events take
    // their baseline afterwards. The name is read as UTF-8 because the tests use accented letters.
    Supplier supplier(const char *id, const char *name, QStringList productIds = {})
    {
        Supplier value;
        value.id = QString::fromLatin1(id);
        value.name = QString::fromUtf8(name);
        value.productIds = std::move(productIds);
        return suppliers.save(value);
    }

    // Writes the catalogue and stock rows directly. No event and no stock movement is recorded, so
    // onHand can be any starting value, even a negative one, and is not mistaken for sales.
    void product(const char *id, const char *description, double minStock, double onHand, qint64 cost = 1000,
                 const char *unit = "unit")
    {
        SQLite::Statement insert(db.db(),
                                 "INSERT INTO products (id, code, description, normalized_description, "
                                 "price, cost, unit, min_stock, updated_at) "
                                 "VALUES (?, ?, ?, ?, 2000, ?, ?, ?, '2025-01-01T00:00:00.000Z')");
        insert.bind(1, id);
        insert.bind(2, std::string("code-") + id);
        insert.bind(3, description);
        insert.bind(4, description);
        // qint64 is long long, which on some platforms is a different type from int64_t; the cast
        // selects the matching bind overload.
        insert.bind(5, static_cast<int64_t>(cost));
        insert.bind(6, unit);
        insert.bind(7, minStock);
        insert.exec();
        SQLite::Statement stockRow(db.db(), "INSERT INTO stock (product_id, quantity) VALUES (?, ?)");
        stockRow.bind(1, id);
        stockRow.bind(2, onHand);
        stockRow.exec();
    }

    static SupplierDeliveryLine line(const char *productId, double quantity, qint64 unitCost)
    {
        SupplierDeliveryLine value;
        value.productId = QString::fromLatin1(productId);
        value.description = QStringLiteral("Producto ") + value.productId;
        value.quantity = quantity;
        value.unitCost = unitCost;
        return value;
    }

    // A delivery received now, nothing paid.
    Supplier deliver(const char *supplierId, std::vector<SupplierDeliveryLine> lines,
                     const std::optional<QString> &orderId = std::nullopt)
    {
        // The null stock store and the absent shift leave inventory and drawer untouched. With
        // nothing paid, the full total is owed to the supplier. An orderId makes the lines count
        // as received on that order.
        return suppliers.recordDelivery(DeliveryDraft(QString::fromLatin1(supplierId), std::move(lines)),
                                        nullptr, std::nullopt, DeliveryPayment{}, orderId);
    }

    std::vector<std::string> eventTypes()
    {
        std::vector<std::string> types;
        SQLite::Statement query(db.db(), "SELECT type FROM events ORDER BY sequence");
        while (query.executeStep()) {
            types.push_back(query.getColumn(0).getString());
        }
        return types;
    }

    Json lastPayload(const char *type)
    {
        SQLite::Statement query(db.db(),
                                "SELECT payload FROM events WHERE type = ? ORDER BY sequence DESC LIMIT 1");
        query.bind(1, type);
        // Yields a default Json when no event of the type exists.
        return query.executeStep() ? Json::parse(query.getColumn(0).getString()) : Json();
    }

    // An event of another register, as a pull hands it over.
    Event foreign(EventType type, Json payload, Timestamp at, const char *source = "register")
    {
        // Static, so ids stay distinct within the test process and each call makes an event not
        // seen before. To test a repeat, the same Event object has to be applied twice.
        static int counter = 0;
        return Event(QStringLiteral("foreign-%1").arg(++counter), type, QStringLiteral("org"),
                     QStringLiteral("branch"), QStringLiteral("other"), QStringLiteral("user"),
                     QString::fromLatin1(source), 1, at, std::move(payload));
    }

    // Members are initialised in declaration order: db comes first, shifts and business feed cash,
    // cash feeds suppliers, and suppliers feeds orders.
    TestRegisterDatabase db;
    ShiftRepository shifts{db.database, db.clock, db.ids};
    TestBusinessSettings business{db};
    CashMovementRepository cash{db.database, shifts, business.settings, db.clock, db.ids};
    StockSqlite stock{db.db(), db.clock, db.ids};
    SupplierRepository suppliers{db.database, db.recorder(), db.unit(), cash, db.clock, db.ids};
    // C1 becomes part of the order numbers, as in OC-C1-0001.
    PurchaseOrderRepository orders{db.database, suppliers, db.recorder(),
                                   db.clock,    db.ids,    QStringLiteral("C1")};
};
