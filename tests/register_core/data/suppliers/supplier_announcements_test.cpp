/*
 * Checks that supplier payments and deliveries paid in cash are recorded and announced as a whole
 * or not at all. The fixture puts the supplier store on a real event log and collects the type of
 * each event the log announces. Each case runs an action that must throw, compares announcements,
 * stored events and drawer balance with the state before it, and then runs a valid retry. The
 * cases share one database and one shift, so the baselines are read again for each.
 */
#include "data/cash/cash_movement_repository.h"
#include "data/events/event_log.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/supplier_repository.h"
#include "support/test_business_settings.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

// The supplier store on the register's real log, so that what the log announces can be watched: an
// announced event goes to the outbox and the screens, so it must be one that stayed.
class SupplierAnnouncements : public ::testing::Test
{
protected:
    SupplierAnnouncements()
    {
        stock.migrate();
        suppliers.migrate();
        // The rice lines below refer to this product. It is inserted directly, so it leaves no
        // event behind.
        SQLite::Statement insert(db.db(),
                                 "INSERT INTO products (id, code, description, normalized_description, "
                                 "price, cost, unit, min_stock, updated_at) "
                                 "VALUES ('p1', 'p1', 'Arroz', 'arroz', 2000, 1000, 'unit', 0, ?)");
        insert.bind(1, db.clock.now().toIso().toStdString());
        insert.exec();
        Supplier diaz;
        diaz.id = QStringLiteral("s1");
        diaz.name = QStringLiteral("Díaz");
        suppliers.save(diaz);
        // Connected after the supplier is saved, so that event is not collected. A functor without
        // a context object is called directly in the emitting thread, so announced is filled
        // during the emission itself.
        QObject::connect(&log, &EventLog::recorded,
                         [this](const Event &event) { announced.push_back(event.type()); });
        announced.clear();
    }

    // Declaration order is initialisation order: the stores need db, and suppliers also needs cash
    // and log.
    TestRegisterDatabase db;
    ShiftRepository shifts{db.database, db.clock, db.ids};
    TestBusinessSettings business{db};
    CashMovementRepository cash{db.database, shifts, business.settings, db.clock, db.ids};
    StockSqlite stock{db.db(), db.clock, db.ids};
    EventLog log{db.events, db.clock, db.ids};
    // The store records through the log's own recorder, and its unit of work is recordTogether.
    // That grouping is what lets a failure take back the cash movement together with the event
    // that should have followed it.
    SupplierRepository suppliers{db.database,
                                 log.recorderFor(db.identity),
                                 [this](const std::function<void()> &work) { log.recordTogether(work); },
                                 cash,
                                 db.clock,
                                 db.ids};
    std::vector<EventType> announced;
};

// A cash payment or a cash-paid delivery takes money out of the drawer before its own event; when
// what follows fails, the withdrawal is neither kept nor announced, and a retry announces each once.
TEST_F(SupplierAnnouncements, aCashOutWhoseFactFailsIsNeitherKeptNorAnnounced)
{
    // The drawer starts at 100000, and the shift id ties the cash paid below to it.
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 100000);
    struct Case
    {
        const char *name;
        std::function<void()> failing;
        std::function<void()> retry;
        std::vector<EventType> announcedByRetry;
    };
    const auto rice = [](double quantity) {
        SupplierDeliveryLine line;
        line.productId = QStringLiteral("p1");
        line.quantity = quantity;
        line.unitCost = 1000;
        return line;
    };
    // Shared by both halves of the first case, so the retry is the same payment with only the
    // trigger gone.
    const auto payment = [&] {
        suppliers.pay(4000, QStringLiteral("s1"), SupplierPaymentMethod::cash, QString(), shift.id);
    };
    const std::vector<Case> cases{
        {"payment whose row fails",
         [&] {
             // The trigger aborts the insert of the payment row, by which time the cash has
             // already been taken out. It stays in place until dropped, so the retry has to remove
             // it first.
             db.db().exec("CREATE TEMP TRIGGER fail_payment BEFORE INSERT ON supplier_payments "
                          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
             payment();
         },
         [&] {
             db.db().exec("DROP TRIGGER fail_payment");
             payment();
         },
         {EventType::registerCashMovement, EventType::supplierPayment}},
        {"delivery whose stock line fails",
         [&] {
             suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1"), {rice(0)}), &stock, shift.id,
                                      DeliveryPayment{1000});
         },
         [&] {
             suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1"), {rice(1)}), &stock, shift.id,
                                      DeliveryPayment{1000});
         },
         {EventType::registerCashMovement, EventType::supplierDelivery, EventType::inventoryMovement}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Forgets what the previous case announced. Its events and withdrawals stay in the
        // database, hence the new baselines below.
        announced.clear();
        const qint64 eventsBefore = db.scalar("SELECT COUNT(*) FROM events");
        const qint64 balanceBefore = shifts.balance(shift.id);
        // The kind of exception does not matter here; the case is about what is left behind.
        EXPECT_ANY_THROW(test.failing());
        EXPECT_TRUE(announced.empty());
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM events"), eventsBefore);
        EXPECT_EQ(shifts.balance(shift.id), balanceBefore);

        test.retry();
        // Compares the whole list, so an event that is missing, repeated or out of order fails the
        // case.
        EXPECT_EQ(announced, test.announcedByRetry);
        // One stored event for each announced one, counted from before the failure, so nothing of
        // the failed attempt may turn up late.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM events"),
                  eventsBefore + static_cast<qint64>(test.announcedByRetry.size()));
        // The payment takes the drawer from 100000 to 96000, and the delivery takes it on to
        // 95000.
        EXPECT_LT(shifts.balance(shift.id), balanceBefore);
    }
}

} // namespace
