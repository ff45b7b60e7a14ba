/*
 * Runs sale tests against a real register over a database file in a temporary folder. The
 * constructor opens the register, then saves grocery settings with inventory on. Tests add
 * products through recorded events and read results back by SQL or from the unsent events. The
 * clock, random source, ids and currencies belong to the struct and are handed to each register it
 * opens, so they carry on across a reopen.
 */
#pragma once

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/business/business_settings.h"
#include "domain/business/cashier.h"
#include "domain/cash/currency_catalog.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/test_events.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// A register opened without a server in a temporary folder, as a shop that sells from stock has it:
// inventory on, a few products with stock, and helpers to read back what a sale left behind.
struct SaleTestRegister
{
    SaleTestRegister()
        : SaleTestRegister(QStringLiteral("register"), QStringLiteral("A"))
    {
    }

    // Another register of the same branch.
    SaleTestRegister(const QString &registerId, const QString &receiptPrefix)
        : identity{QStringLiteral("org"), QStringLiteral("branch"), registerId, QStringLiteral("user"),
                   receiptPrefix}
        , ids(clock, random)
    {
        open();
        BusinessSettings settings =
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Lupita"));
        // Set outright, so the tests do not depend on what the grocery defaults say about
        // inventory.
        settings.inventoryEnabled = true;
        reg->settings().save(settings);
    }

    void open()
    {
        reg = Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             identity, RegisterContext{clock, ids, currencies, random});
    }

    // Closes and opens the same file again, as the next start of the program does.
    void reopen()
    {
        // The old register must be gone first: open() alone would build the new one on the same
        // file before the assignment destroyed the old. References taken from reg before this call
        // dangle afterwards.
        reg->close();
        reg.reset();
        open();
    }

    // The id doubles as the product code. Only a positive stock records an inbound movement, so 0
    // leaves the product with none.
    Product addProduct(const QString &id, const QString &description, qint64 price, qint64 cost, double stock,
                       const char *unit = "unit")
    {
        Json payload = productPayload(id, id, description, price, cost);
        payload["unit"] = unit;
        reg->record(EventType::productSaved, payload,
                    [this](const Event &event) { reg->catalog().applyProductEvent(event); });
        if (stock > 0) {
            reg->stock().record(id, InventoryMovementType::inbound, stock);
        }
        return *reg->catalog().findById(id);
    }

    // A query without rows gives -1, which keeps it apart from a count of 0; a NULL column reads
    // as 0.
    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(reg->database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    std::vector<Event> sales()
    {
        std::vector<Event> found;
        for (const Event &event : reg->events().unsent()) {
            if (event.type() == EventType::saleRecorded) {
                found.push_back(event);
            }
        }
        return found;
    }

    const Identity identity;
    const Cashier owner = [] {
        Cashier cashier;
        cashier.id = QStringLiteral("cajero-1");
        cashier.name = QStringLiteral("Lupita Núñez");
        cashier.role = CashierRole::owner;
        return cashier;
    }();
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    // Declared last and so destroyed first, while the folder, clock and ids it was opened with
    // still exist.
    std::unique_ptr<Register> reg;
};
