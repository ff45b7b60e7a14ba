#pragma once

#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/settings/business_settings_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>

// A shop's register as start-up hands it to the shell: opened without a server in a temporary
// folder, the grocery "Abarrotes Lupita" set up, its owner Ana Ruiz (PIN 4821) and a litre of milk,
// code 7501, at $25.00.
struct ShopRegister
{
    ShopRegister()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
    {
        reg->settings().save(
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Lupita")));
        reg->settings().markOnboardingDone();
        owner = waitForTask(
            reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));
        ProductDraft milk;
        milk.id = QStringLiteral("p-leche");
        milk.code = QStringLiteral("7501");
        milk.description = QStringLiteral("Leche entera 1 L");
        milk.price = 2500;
        milk.cost = 1800;
        addProduct(milk);
    }

    // Saves a new product to the catalogue as the products screen does.
    void addProduct(const ProductDraft &draft)
    {
        saveProduct(reg->eventLog(), draft, std::nullopt, reg->recorder(),
                    [this](const Event &event) { reg->catalog().applyProductEvent(event); });
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    CurrencyCatalog currencies;
    UlidGenerator ids;
    std::unique_ptr<Register> reg;
    Cashier owner;
};
