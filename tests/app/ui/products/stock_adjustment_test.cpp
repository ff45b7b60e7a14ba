#include "ui/products/stock_adjustment.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/event.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ui/access/permission_gate.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// An open register over a file with one product that has 10 pieces in stock.
class StockAdjustment : public ::testing::Test
{
protected:
    StockAdjustment()
        : ids(clock, random)
        , open(Register::open(root.filePath(QStringLiteral("caja.db")),
                              std::make_unique<NoServerSyncClient>(), identity,
                              RegisterContext{clock, ids, currencies, random}))
    {
        soap.id = QStringLiteral("p-jabon");
        soap.code = QStringLiteral("750111");
        soap.description = QStringLiteral("Jabón de barra");
        soap.price = 2500;
        soap.cost = 1800;
        const Json payload{{"productId", "p-jabon"},
                           {"code", "750111"},
                           {"description", "Jabón de barra"},
                           {"price", 2500},
                           {"cost", 1800}};
        open->record(EventType::productSaved, payload,
                     [this](const Event &event) { open->catalog().applyProductEvent(event); });
        open->stock().record(soap.id, InventoryMovementType::inbound, 10);
    }

    qint64 count(const std::string &sql)
    {
        SQLite::Statement query(open->database().connection(), sql);
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    qint64 movementsOfSoap()
    {
        return count("SELECT COUNT(*) FROM stock_movements WHERE product_id = 'p-jabon'");
    }
    qint64 movementEvents() { return count("SELECT COUNT(*) FROM events WHERE type = 'inventory.movement'"); }

    QTemporaryDir root;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                      QStringLiteral("user"), QStringLiteral("A")};
    std::unique_ptr<Register> open;
    Product soap;
};

TEST_F(StockAdjustment, recordsTheMovementAndItsEventTiedTogether)
{
    open->shifts().open(QStringLiteral("c-1"), QStringLiteral("Lucía"), 0);
    const qint64 before = movementsOfSoap();
    const InventoryMovement movement =
        recordStockAdjustment(productsStoresOf(*open), soap.id,
                              StockAdjustResult{.type = InventoryMovementType::adjustment,
                                                .quantity = -3,
                                                .reason = InventoryReason::physicalCount});
    EXPECT_EQ(movement.delta, -3);
    EXPECT_EQ(movement.balance, 7);
    EXPECT_EQ(movement.userName, QStringLiteral("Lucía"));
    EXPECT_EQ(open->stock().quantity(soap.id), 7);
    EXPECT_EQ(movementsOfSoap(), before + 1);

    SQLite::Statement event(
        open->database().connection(),
        "SELECT id, payload FROM events WHERE type = 'inventory.movement' ORDER BY sequence DESC");
    ASSERT_TRUE(event.executeStep());
    const std::string eventId = event.getColumn(0).getString();
    const Json payload = Json::parse(event.getColumn(1).getString());
    EXPECT_EQ(payload, StockSqlite::payloadFor(movement));
    SQLite::Statement stored(open->database().connection(),
                             "SELECT event_id FROM stock_movements WHERE id = ?");
    stored.bind(1, movement.id.toStdString());
    ASSERT_TRUE(stored.executeStep());
    EXPECT_EQ(stored.getColumn(0).getString(), eventId) << "the movement names the event that carries it";
}

TEST_F(StockAdjustment, aRefusedEventLeavesNoMovement)
{
    const qint64 movements = movementsOfSoap();
    const qint64 events = movementEvents();
    open->database().connection().exec(
        "CREATE TRIGGER no_events BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    EXPECT_ANY_THROW(recordStockAdjustment(productsStoresOf(*open), soap.id,
                                           StockAdjustResult{.type = InventoryMovementType::outbound,
                                                             .quantity = 4,
                                                             .reason = InventoryReason::ownUse}));
    EXPECT_EQ(movementsOfSoap(), movements);
    EXPECT_EQ(movementEvents(), events);
    EXPECT_EQ(open->stock().quantity(soap.id), 10) << "the stock did not move either";
}

// Drives the dialog the way a person does and returns what `adjustStock` recorded.
class StockAdjustDialogDriven : public StockAdjustment
{
protected:
    StockAdjustDialogDriven()
    {
        window.resize(900, 760);
        NobodySignedInYet::install(&window);
        window.show();
    }

    template <typename T = QWidget> T *find(const QString &key)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (T *found : window.findChildren<T *>(key)) {
            if (found->isVisibleTo(&window)) {
                return found;
            }
        }
        return nullptr;
    }

    std::optional<InventoryMovement> run(InventoryMovementType initial, const std::function<void()> &steps)
    {
        QTimer::singleShot(0, &window, [this, steps] {
            // The dialog opens once the permission check has answered.
            EXPECT_TRUE(
                QTest::qWaitFor([this] { return find(QStringLiteral("registrar")) != nullptr; }, 5000));
            steps();
        });
        return waitForTask(adjustStock(QPointer<QWidget>(&window), productsStoresOf(*open), soap, initial));
    }

    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    void press(const QString &key)
    {
        // Pills placed by a wrapping layout show once it has laid them out.
        QWidget *control = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (control = find(key)) != nullptr; }, 3000));
        ASSERT_NE(control, nullptr) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
    }

    QString shown(const QString &key)
    {
        auto *label = find<LTextLabel>(key);
        return label ? label->text() : QString();
    }

    QWidget window;
};

TEST_F(StockAdjustDialogDriven, aCountRecordsTheDifferenceFromTheSystem)
{
    const std::optional<InventoryMovement> movement = run(InventoryMovementType::adjustment, [this] {
        type(QStringLiteral("cantidad"), QStringLiteral("10"));
        EXPECT_EQ(shown(QStringLiteral("diferencia")), QStringLiteral("Cuadra con el sistema"));
        press(QStringLiteral("registrar"));
        EXPECT_EQ(shown(QStringLiteral("ajuste-error")),
                  QStringLiteral("El conteo cuadra con el sistema: no hay nada que ajustar"));
        type(QStringLiteral("cantidad"), QStringLiteral("7"));
        EXPECT_EQ(shown(QStringLiteral("ajuste-error")), QString()) << "typing clears the message";
        EXPECT_EQ(shown(QStringLiteral("diferencia")), QStringLiteral("Diferencia: -3 pz"));
        saveSheet(window, QStringLiteral("stock_adjust_count"));
        press(QStringLiteral("registrar"));
    });
    ASSERT_TRUE(movement);
    EXPECT_EQ(movement->type, InventoryMovementType::adjustment);
    EXPECT_EQ(movement->delta, -3);
    EXPECT_EQ(movement->reference, inventoryReasonKey(InventoryReason::physicalCount));
    EXPECT_EQ(open->stock().quantity(soap.id), 7);
    EXPECT_EQ(movementEvents(), 1);
}

TEST_F(StockAdjustDialogDriven, goodsInCarryTheirCostLotAndReason)
{
    const std::optional<InventoryMovement> movement = run(InventoryMovementType::outbound, [this] {
        press(QStringLiteral("tipo-inbound"));
        type(QStringLiteral("cantidad"), QStringLiteral("6"));
        type(QStringLiteral("costo"), QStringLiteral("19.50"));
        type(QStringLiteral("lote"), QStringLiteral(" L-77 "));
        saveSheet(window, QStringLiteral("stock_adjust_inbound"));
        press(QStringLiteral("registrar"));
    });
    ASSERT_TRUE(movement);
    EXPECT_EQ(movement->type, InventoryMovementType::inbound);
    EXPECT_EQ(movement->delta, 6);
    EXPECT_EQ(movement->unitCost, 1950);
    EXPECT_EQ(movement->lot, QStringLiteral("L-77"));
    EXPECT_EQ(movement->reference, inventoryReasonKey(InventoryReason::purchase));
    EXPECT_EQ(open->stock().quantity(soap.id), 16);
}

TEST_F(StockAdjustDialogDriven, cancellingRecordsNothing)
{
    const std::optional<InventoryMovement> movement = run(InventoryMovementType::inbound, [this] {
        type(QStringLiteral("cantidad"), QStringLiteral("3"));
        press(QStringLiteral("cancelar"));
    });
    EXPECT_FALSE(movement);
    EXPECT_EQ(open->stock().quantity(soap.id), 10);
    EXPECT_EQ(movementEvents(), 0);
}

} // namespace
