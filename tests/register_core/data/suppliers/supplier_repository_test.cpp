/*
 * Checks the supplier store: saving and deactivating suppliers, what is owed to them, and the
 * effects of deliveries and payments on drawer and stock. Results are judged by the values and
 * balances read back and by the events left in the log. A delivery can touch cash, its own tables
 * and stock in one unit, so the tests look at the order of these steps and at a failure part way.
 * Pulled events take another path, through applyEvent, where timestamp, source and repetition
 * decide whether anything changes.
 */
#include "domain/base/errors.h"
#include "purchasing_fixture.h"

namespace {

using Suppliers = Purchasing;

} // namespace

TEST_F(Suppliers, aSaveStoresTrimmedValuesEachProductOnceAndRecordsTheEvent)
{
    Supplier draft;
    draft.id = QStringLiteral("s1");
    draft.name = QStringLiteral("  Abarrotes Díaz ");
    // Blank after trimming, so it is stored as absent rather than as an empty string.
    draft.contact = QStringLiteral("   ");
    draft.phone = QStringLiteral(" 55 1234 5678 ");
    // p2 appears twice and out of order; the saved list comes back as p1, p2.
    draft.productIds = {QStringLiteral("p2"), QStringLiteral("p1"), QStringLiteral("p2")};
    const Supplier saved = suppliers.save(draft);

    EXPECT_EQ(saved.name, QStringLiteral("Abarrotes Díaz"));
    EXPECT_FALSE(saved.contact.has_value());
    EXPECT_EQ(saved.phone, QStringLiteral("55 1234 5678"));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(saved.productIds, (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(eventTypes(), std::vector<std::string>{"supplier.saved"});
}

TEST_F(Suppliers, deactivatedSuppliersLeaveTheListsButKeepTheirAccount)
{
    supplier("s1", "Zeta", {QStringLiteral("p1")});
    supplier("s2", "alfa", {QStringLiteral("p1")});
    deliver("s1", {line("p1", 2, 500)});
    suppliers.deactivate(QStringLiteral("s1"));

    // Both suppliers are linked to p1, yet only s2 remains in the general list and in the list for
    // that product.
    ASSERT_EQ(suppliers.list().size(), 1u);
    EXPECT_EQ(suppliers.list()[0].id, QStringLiteral("s2"));
    ASSERT_EQ(suppliers.suppliersOf(QStringLiteral("p1")).size(), 1u);
    // Looking it up by id still works, and the debt of 2 x 500 = 1000 outlives the deactivation.
    const std::optional<Supplier> gone = suppliers.findById(QStringLiteral("s1"));
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(gone->active);
    EXPECT_EQ(gone->balance, 1000);
    // An unknown id raises an error that names it, instead of passing silently.
    try {
        suppliers.deactivate(QStringLiteral("nadie"));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("No existe el proveedor nadie"));
    }
}

TEST_F(Suppliers, theBalanceIsWhatDeliveriesLeftOwedLessPayments)
{
    supplier("s1", "Díaz");
    // The total is 10 x 10000 = 100000. Paying 30000 on delivery leaves 70000 owed, and the later
    // payment of 20000 brings that to 50000.
    suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1"), {line("p1", 10, 10000)}), nullptr,
                             std::nullopt,
                             DeliveryPayment{30000, SupplierPaymentMethod::transfer, std::nullopt});
    // Separates the two movements in time, since the history lists the newest first.
    db.clock.advanceSeconds(60);
    const Supplier after =
        suppliers.pay(20000, QStringLiteral("s1"), SupplierPaymentMethod::cash, QString(), std::nullopt);
    EXPECT_EQ(after.balance, 50000);

    const std::vector<SupplierMovement> history = suppliers.history(QStringLiteral("s1"));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, SupplierMovementKind::payment);
    // The payment was given an empty reference, so the history shows the name of its method
    // instead.
    EXPECT_EQ(history[0].reference, QStringLiteral("Efectivo"));
    EXPECT_EQ(history[1].paid, 30000);
}

TEST_F(Suppliers, aPaymentKeepsItsPayloadForm)
{
    supplier("s1", "Díaz");
    suppliers.pay(1500, QStringLiteral("s1"), SupplierPaymentMethod::transfer, QStringLiteral(" F-9 "),
                  std::nullopt);
    // Compared as text, so a renamed or added key, or another order of keys, fails. The reference
    // arrives trimmed.
    EXPECT_EQ(lastPayload("supplier.payment").dump(),
              R"({"supplierId":"s1","amount":1500,"method":"transfer","reference":"F-9"})");
    suppliers.pay(700, QStringLiteral("s1"), SupplierPaymentMethod::check, QStringLiteral("  "),
                  std::nullopt);
    // A blank reference leaves the key out instead of writing an empty string.
    EXPECT_EQ(lastPayload("supplier.payment").dump(), R"({"supplierId":"s1","amount":700,"method":"check"})");
}

TEST_F(Suppliers, badAmountsAreRefusedBeforeAnythingIsRecorded)
{
    supplier("s1", "Díaz");
    // Counted after the supplier is saved; the refused calls must not add to it.
    const auto events = eventTypes().size();
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QString message;
    };
    // In the two rows about the paid amount the total is 1 x 100 = 100, so 101 and -1 lie just
    // outside the accepted range of 0 to 100.
    const Case cases[] = {
        {"empty delivery",
         [&] {
             suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1")), nullptr, std::nullopt,
                                      DeliveryPayment{});
         },
         QStringLiteral("Una entrega sin renglones no es una entrega")},
        {"paid above the total",
         [&] {
             suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1"), {line("p1", 1, 100)}), nullptr,
                                      std::nullopt, DeliveryPayment{101});
         },
         QStringLiteral("Se paga entre cero y el total")},
        {"paid below zero",
         [&] {
             suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1"), {line("p1", 1, 100)}), nullptr,
                                      std::nullopt, DeliveryPayment{-1});
         },
         QStringLiteral("Se paga entre cero y el total")},
        {"payment of nothing",
         [&] {
             suppliers.pay(0, QStringLiteral("s1"), SupplierPaymentMethod::cash, QString(), std::nullopt);
         },
         QStringLiteral("Un pago mueve más que cero")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            // Reports the row and goes on to the next. An exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.userMessage(), row.message);
        }
    }
    EXPECT_EQ(eventTypes().size(), events);
}

TEST_F(Suppliers, aCashDeliveryDuringAShiftTakesTheCashOutFirstThenBooksTheStock)
{
    product("p1", "Arroz", 0, 0);
    product("p2", "Frijol", 0, 0);
    supplier("s1", "Díaz");
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 100000);
    // 3 x 1000 + 2 x 500 = 4000, so the payment below covers the delivery in full.
    DeliveryDraft draft(QStringLiteral("s1"), {line("p1", 3, 1000), line("p2", 2, 500)});
    draft.setReference(QStringLiteral("F-77"));
    suppliers.recordDelivery(draft, &stock, shift.id,
                             DeliveryPayment{4000, SupplierPaymentMethod::cash, QStringLiteral("recibo 9")});

    // The cash movement comes first because the delivery payload carries the id of its event. Each
    // of the two lines then books an inventory movement of its own.
    EXPECT_EQ(eventTypes(),
              (std::vector<std::string>{"supplier.saved", "register.cash_movement", "supplier.delivery",
                                        "inventory.movement", "inventory.movement"}));
    const Json delivery = lastPayload("supplier.delivery");
    EXPECT_EQ(delivery["paymentMethod"], "cash");
    EXPECT_EQ(delivery["paymentReference"], "recibo 9");
    EXPECT_EQ(delivery["reference"], "F-77");
    // 100000 in the drawer less the 4000 paid.
    EXPECT_EQ(shifts.balance(shift.id), 96000);
    EXPECT_DOUBLE_EQ(stock.quantity(QStringLiteral("p1")), 3);
    // Each stock movement has to carry the id of an event.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM stock_movements WHERE event_id IS NULL"), 0);
    SQLite::Statement cashEvent(db.db(), "SELECT id FROM events WHERE type = 'register.cash_movement'");
    // getColumn reads the current row, so the query has to be stepped first.
    cashEvent.executeStep();
    EXPECT_EQ(delivery["cashMovementEventId"], cashEvent.getColumn(0).getString());
}

TEST_F(Suppliers, whatIsNotPaidInCashDuringAShiftLeavesTheDrawerAlone)
{
    supplier("s1", "Díaz");
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 100000);
    struct Case
    {
        const char *name;
        std::optional<QString> shiftId;
        DeliveryPayment payment;
    };
    // The drawer is touched only when an amount is paid, in cash, during a shift. Each row breaks
    // one of these three conditions.
    const Case cases[] = {
        {"nothing paid", shift.id, DeliveryPayment{0, SupplierPaymentMethod::cash, QStringLiteral("x")}},
        {"cash without a shift", std::nullopt,
         DeliveryPayment{500, SupplierPaymentMethod::cash, std::nullopt}},
        {"by transfer", shift.id,
         DeliveryPayment{500, SupplierPaymentMethod::transfer, QStringLiteral("SPEI")}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        suppliers.recordDelivery(DeliveryDraft(QStringLiteral("s1"), {line("p1", 1, 1000)}), nullptr,
                                 row.shiftId, row.payment);
        const Json payload = lastPayload("supplier.delivery");
        EXPECT_FALSE(payload.contains("cashMovementEventId"));
        // Method and reference describe a payment, so at an amount of 0 both are left out although
        // the first row sets them.
        EXPECT_EQ(payload.contains("paymentMethod"), row.payment.amount > 0);
        EXPECT_EQ(payload.contains("paymentReference"),
                  row.payment.amount > 0 && row.payment.reference.has_value());
    }
    // Only the first case paid nothing, so a single delivery is stored without a method.
    EXPECT_EQ(
        db.scalar(
            "SELECT count(*) FROM supplier_deliveries WHERE payment_method IS NULL AND paid_amount = 0"),
        1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM events WHERE type = 'register.cash_movement'"), 0);
    // No stock store was passed, so the deliveries moved no inventory.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM events WHERE type = 'inventory.movement'"), 0);
    EXPECT_EQ(shifts.balance(shift.id), 100000);
}

TEST_F(Suppliers, aDeliveryThatFailsPartWayLeavesNothingBehind)
{
    product("p1", "Arroz", 0, 0);
    product("p2", "Frijol", 0, 0);
    supplier("s1", "Díaz");
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 100000);
    // The total below is 1 x 1000 + 0 x 10 = 1000, so paying 1000 is within the allowed range and
    // the call gets as far as the stock lines.
    const auto events = eventTypes().size();
    // A quantity of zero is refused by the stock store after the cash and the delivery were written.
    EXPECT_THROW(suppliers.recordDelivery(
                     DeliveryDraft(QStringLiteral("s1"), {line("p1", 1, 1000), line("p2", 0, 10)}), &stock,
                     shift.id, DeliveryPayment{1000}),
                 ArgumentError);
    EXPECT_EQ(eventTypes().size(), events);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM supplier_deliveries"), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM cash_movements"), 0);
    EXPECT_EQ(shifts.balance(shift.id), 100000);
    // p1 is the valid line of the two, and its stock must not stay booked on its own.
    EXPECT_DOUBLE_EQ(stock.quantity(QStringLiteral("p1")), 0);
}

TEST_F(Suppliers, pulledEventsApplyOnceAndOnlyWhenNewer)
{
    supplier("s1", "Díaz");
    // The clock is not advanced after the save, so this matches the supplier's own timestamp and
    // the same-instant rows are true ties.
    const Timestamp stored = db.clock.now();
    const Json renamed{{"supplierId", "s1"}, {"name", "Díaz Hnos"}, {"productIds", Json::array({"p9"})}};
    struct Case
    {
        const char *name;
        Timestamp at;
        const char *source;
        const char *expected;
    };
    // The losing rows run first because the last one changes the stored name. In a tie, cloud
    // replaces the stored supplier and register does not.
    const Case cases[] = {
        {"older", stored.plusSeconds(-1), "cloud", "Díaz"},
        {"same instant from a register", stored, "register", "Díaz"},
        {"same instant from the server", stored, "cloud", "Díaz Hnos"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        suppliers.applyEvent(foreign(EventType::supplierSaved, renamed, row.at, row.source));
        EXPECT_EQ(suppliers.findById(QStringLiteral("s1"))->name, QString::fromUtf8(row.expected));
    }
    // The product list comes from the winning event as well, not only the name.
    EXPECT_EQ(suppliers.findById(QStringLiteral("s1"))->productIds, QStringList{QStringLiteral("p9")});

    const Json delivery{{"deliveryId", "d1"},
                        {"supplierId", "s1"},
                        {"total", 3000},
                        {"paidAmount", 1000},
                        {"lines", Json::array({line("p1", 3, 1000).toJson()})}};
    // One Event object applied twice keeps its id, so the second call must change nothing.
    const Event pulled = foreign(EventType::supplierDelivery, delivery, stored);
    suppliers.applyEvent(pulled);
    suppliers.applyEvent(pulled);
    suppliers.applyEvent(foreign(EventType::supplierPayment,
                                 Json{{"supplierId", "s1"}, {"amount", 500}, {"method", "check"}}, stored));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM supplier_delivery_lines"), 1);
    // 3000 less 1000 paid on delivery leaves 2000, and the payment of 500 brings it to 1500. Had
    // the delivery counted twice, 3500 would be owed.
    EXPECT_EQ(suppliers.balanceOf(QStringLiteral("s1")), 1500);
    // The pulled delivery changes the account with the supplier but does not move stock here.
    EXPECT_DOUBLE_EQ(stock.quantity(QStringLiteral("p1")), 0);
}

TEST_F(Suppliers, deliveredByLooksAMinuteEitherWay)
{
    supplier("s1", "Díaz");
    const Timestamp at = db.clock.now();
    deliver("s1", {line("p1", 1, 100)});
    struct Case
    {
        qint64 offsetSeconds;
        bool found;
    };
    // The window includes its ends: 60 seconds before or after still finds the delivery, 61 does
    // not.
    for (const Case row : {Case{60, true}, Case{-60, true}, Case{61, false}, Case{-61, false}}) {
        SCOPED_TRACE(row.offsetSeconds);
        EXPECT_EQ(suppliers.deliveredBy(QStringLiteral("p1"), at.plusSeconds(row.offsetSeconds)).has_value(),
                  row.found);
    }
    ASSERT_EQ(suppliers.deliveries().size(), 1u);
    // In this listing lines is the number of lines in the delivery, not the lines themselves.
    EXPECT_EQ(suppliers.deliveries()[0].lines, 1);
    EXPECT_EQ(suppliers.lastCost(QStringLiteral("s1"), QStringLiteral("p1")), 100);
}

TEST_F(Suppliers, aDeliveryOfAnUnknownSupplierShowsItAsGone)
{
    // The payload names a supplier that was not saved here and has no paidAmount; the delivery is
    // kept all the same.
    suppliers.applyEvent(foreign(EventType::supplierDelivery,
                                 Json{{"deliveryId", "d1"},
                                      {"supplierId", "x"},
                                      {"total", 100},
                                      {"lines", Json::array({line("p1", 1, 100).toJson()})}},
                                 db.clock.now()));
    ASSERT_EQ(suppliers.deliveries().size(), 1u);
    // A fixed text takes the place of the missing name, so the delivery still shows up in the
    // list.
    EXPECT_EQ(suppliers.deliveries()[0].supplierName, QStringLiteral("Proveedor dado de baja"));
}

TEST_F(Suppliers, migratingTwiceKeepsEveryRow)
{
    supplier("s1", "Díaz");
    // The fixture's constructor has already migrated once, so this is the second run, now with a
    // supplier stored.
    suppliers.migrate();
    EXPECT_EQ(suppliers.list().size(), 1u);
}
