/*
 * Checks how purchase orders are numbered, sent, cancelled, listed and merged with orders pulled
 * from elsewhere. The tests create an order through a small helper, change it through the
 * repository or through deliveries, and read it back where the stored state matters, since
 * received quantities are derived from deliveries. Sending is a coroutine that the send helper
 * waits for, with a fake sender in the place of real e-mail. The fixture saves supplier s1 before
 * each test, so an event count is compared with one taken inside the test.
 */
#include "data/suppliers/purchase_order_sender.h"
#include "domain/base/errors.h"
#include "domain/events/supplier_events.h"
#include "purchasing_fixture.h"
#include "support/wait_for_task.h"

namespace {

// Records what would have been e-mailed; refuses when told to.
class FakeSender final : public PurchaseOrderSender
{
public:
    // The message is recorded before the refusal, so a refused attempt appears in sent as well.
    // The exception is kept by the coroutine and surfaces when the task is awaited.
    QCoro::Task<> sendEmail(PurchaseOrder order, QString to) override
    {
        sent.emplace_back(order.number, to);
        if (refuse) {
            throw PurchaseOrderSendError(QStringLiteral("el servidor contestó 502"));
        }
        // Makes the body a coroutine although it awaits nothing; a throw alone would not.
        co_return;
    }

    std::vector<std::pair<QString, QString>> sent;
    bool refuse = false;
};

class PurchaseOrders : public Purchasing
{
protected:
    PurchaseOrders() { supplier("s1", "Díaz", {QStringLiteral("p1")}); }

    PurchaseOrder order(const std::vector<SupplierDeliveryLine> &lines = {line("p1", 10, 1000)})
    {
        return orders.create(QStringLiteral("s1"), lines);
    }

    // Waits until the coroutine ends and lets its exception reach the test, so callers can use
    // EXPECT_THROW. The default null sender is enough for the channels other than e-mail.
    PurchaseOrder send(const PurchaseOrder &value, PurchaseOrderChannel channel,
                       std::optional<QString> recipient = std::nullopt, PurchaseOrderSender *sender = nullptr)
    {
        return waitForTask(orders.send(value, sender, std::move(recipient), channel));
    }

    FakeSender sender;
};

} // namespace

TEST_F(PurchaseOrders, numbersCountEveryOrderOfTheTable)
{
    EXPECT_EQ(order().number, QStringLiteral("OC-C1-0001"));
    // Eight more orders take 0002 to 0009, so the next one is 0010.
    for (int index = 0; index < 8; ++index) {
        order();
    }
    EXPECT_EQ(order().number, QStringLiteral("OC-C1-0010"));
    // The filler rows bring the table from 10 to 9999 orders. Their numbers have another prefix
    // but still count, so the next order is 10000, which also shows that four digits are a minimum
    // width and not a limit.
    db.db().exec("WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                 "INSERT INTO purchase_orders (id, supplier_id, number, updated_at) "
                 "SELECT 'x' || i, 's1', 'OTRA-' || i, '2025-01-01T00:00:00.000Z' FROM n");
    EXPECT_EQ(order().number, QStringLiteral("OC-C1-10000"));
}

TEST_F(PurchaseOrders, aNumberAlreadyTakenIsNeverGivenTwice)
{
    // An order restored under this prefix holds the number the count would give next.
    orders.applyEvent(foreign(EventType::purchaseOrderSaved,
                              Json{{"purchaseOrderId", "old"},
                                   {"supplierId", "s1"},
                                   {"number", "OC-C1-0002"},
                                   {"lines", Json::array()}},
                              db.clock.now()));
    // One order is stored, so the count gives 0002, which is taken, and the order gets 0003. With
    // two stored the count gives 0003, taken again, so the second order gets 0004.
    const QString first = order().number;
    const QString second = order().number;
    EXPECT_EQ(first, QStringLiteral("OC-C1-0003"));
    EXPECT_EQ(second, QStringLiteral("OC-C1-0004"));
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT number) FROM purchase_orders"), 3);
}

TEST_F(PurchaseOrders, anOrderWithoutLinesIsRefused)
{
    // Caught by hand rather than with EXPECT_THROW because the message for the user is checked
    // too.
    try {
        orders.create(QStringLiteral("s1"), {});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("Una orden sin renglones no es una orden"));
    }
}

TEST_F(PurchaseOrders, receivedQuantitiesComeFromDeliveriesAgainstTheOrder)
{
    const PurchaseOrder placed = order({line("p1", 10, 1000), line("p2", 4, 500)});
    // p1 stands at 3 of 10 and p2 at 5 of 4, so the order stays partial although one product
    // arrived in excess.
    deliver("s1", {line("p1", 3, 1000), line("p2", 5, 500)}, placed.id);
    deliver("s1", {line("p1", 50, 1000)}); // not against the order

    const PurchaseOrder read = *orders.findById(placed.id);
    EXPECT_DOUBLE_EQ(read.lines[0].received, 3);
    EXPECT_EQ(read.receiptStatus(), ReceiptStatus::partial);
    // The draft holds only what is still missing: 10 - 3 = 7 of p1. p2 is over-received by 1 and
    // gets no line, rather than a negative one.
    const DeliveryDraft draft = orders.draftFor(read);
    ASSERT_EQ(draft.lines().size(), 1u);
    EXPECT_EQ(draft.lines()[0].productId, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(draft.lines()[0].quantity, 7);
    EXPECT_EQ(draft.supplierId(), QStringLiteral("s1"));
}

TEST_F(PurchaseOrders, sendingByMessageOrPaperOnlyRecordsIt)
{
    // Succeeds with a null sender, because this channel only stores how and to whom the order
    // went.
    const PurchaseOrder sent = send(order(), PurchaseOrderChannel::whatsapp, QStringLiteral("5215512345678"));
    EXPECT_EQ(sent.status, PurchaseOrderStatus::sent);
    EXPECT_EQ(sent.sentVia, PurchaseOrderChannel::whatsapp);
    EXPECT_EQ(sent.sentTo, QStringLiteral("5215512345678"));

    // Sent again on paper without a recipient: the previous one stays.
    const PurchaseOrder again = send(sent, PurchaseOrderChannel::printed);
    EXPECT_EQ(again.sentVia, PurchaseOrderChannel::printed);
    EXPECT_EQ(again.sentTo, QStringLiteral("5215512345678"));
}

TEST_F(PurchaseOrders, anEmailIsSentBeforeTheOrderIsMarkedAndAFailureChangesNothing)
{
    const PurchaseOrder placed = order();
    // Taken once the order exists, so the events of the supplier and of the order itself are
    // already in the count.
    const auto events = eventTypes().size();
    struct Case
    {
        const char *name;
        PurchaseOrderSender *sender;
        std::optional<QString> recipient;
        QString message;
    };
    const Case cases[] = {
        {"no sender", nullptr, QStringLiteral("a@b.mx"),
         QStringLiteral("El envío por correo no está disponible en esta caja")},
        {"no recipient", &sender, std::nullopt, QStringLiteral("Falta el correo del proveedor")},
        {"recipient without @", &sender, QStringLiteral("ventas.diaz.mx"),
         QStringLiteral("Falta el correo del proveedor")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        try {
            send(placed, PurchaseOrderChannel::email, row.recipient, row.sender);
            // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test.
            ADD_FAILURE() << "sent";
        } catch (const UserError &error) {
            EXPECT_EQ(error.userMessage(), row.message);
        }
    }
    // The rows with a sender were refused before it was called; the fake would have recorded even
    // a message it refuses.
    EXPECT_TRUE(sender.sent.empty());

    // Now the recipient is valid and the sender itself fails. No event may be added and the order
    // must stay a draft, or it would look sent without an e-mail.
    sender.refuse = true;
    EXPECT_THROW(send(placed, PurchaseOrderChannel::email, QStringLiteral("a@b.mx"), &sender),
                 PurchaseOrderSendError);
    EXPECT_EQ(eventTypes().size(), events);
    EXPECT_EQ(orders.findById(placed.id)->status, PurchaseOrderStatus::draft);

    sender.refuse = false;
    // The same draft value can be sent again, since the failure left the stored order unchanged.
    const PurchaseOrder sent = send(placed, PurchaseOrderChannel::email, QStringLiteral("a@b.mx"), &sender);
    EXPECT_EQ(sent.status, PurchaseOrderStatus::sent);
    // The last entry is read because the refused attempt is still the first one in the list.
    EXPECT_EQ(sender.sent.back(), std::make_pair(QStringLiteral("OC-C1-0001"), QStringLiteral("a@b.mx")));
}

TEST_F(PurchaseOrders, cancellingStopsAtAFullyReceivedOrder)
{
    const PurchaseOrder partly = order();
    deliver("s1", {line("p1", 3, 1000)}, partly.id);
    // Read again so that the value passed in carries the 3 units received; 3 of 10 still allows
    // cancelling.
    const PurchaseOrder cancelled = orders.cancel(*orders.findById(partly.id));
    EXPECT_EQ(cancelled.status, PurchaseOrderStatus::cancelled);
    // A cancelled order can no longer be sent, not even on paper.
    EXPECT_THROW(send(cancelled, PurchaseOrderChannel::printed), StateError);

    const PurchaseOrder full = order();
    deliver("s1", {line("p1", 10, 1000)}, full.id);
    try {
        orders.cancel(*orders.findById(full.id));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("La orden ya se recibió completa"));
    }
}

TEST_F(PurchaseOrders, pulledOrdersFollowTheLaterWriterAndReplaceTheLines)
{
    const PurchaseOrder placed = order({line("p1", 10, 1000), line("p2", 1, 100)});
    const Timestamp stored = orders.findById(placed.id)->updatedAt;
    // The copy keeps the id of the stored order, so the payload updates that order instead of
    // adding another.
    PurchaseOrder replaced = placed;
    const SupplierDeliveryLine arriving = line("p3", 2, 300);
    replaced.lines = {
        PurchaseOrderLine{arriving.productId, arriving.description, arriving.quantity, arriving.unitCost}};
    const Json payload = purchaseOrderSavedPayload(replaced, PurchaseOrderStatus::sent);
    struct Case
    {
        const char *name;
        Timestamp at;
        const char *source;
        PurchaseOrderStatus expected;
    };
    // The order of the rows matters: the first two must lose and leave the draft as it is, while
    // the last one changes the stored order. At an equal timestamp the source decides: cloud
    // replaces the stored row, register does not.
    const Case cases[] = {
        {"older", stored.plusSeconds(-5), "cloud", PurchaseOrderStatus::draft},
        {"same instant from a register", stored, "register", PurchaseOrderStatus::draft},
        {"same instant from the server", stored, "cloud", PurchaseOrderStatus::sent},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        orders.applyEvent(foreign(EventType::purchaseOrderSaved, payload, row.at, row.source));
        EXPECT_EQ(orders.findById(placed.id)->status, row.expected);
    }
    const PurchaseOrder read = *orders.findById(placed.id);
    // The pulled lines replace p1 and p2 as a whole; merging them would leave three.
    ASSERT_EQ(read.lines.size(), 1u);
    EXPECT_EQ(read.lines[0].productId, QStringLiteral("p3"));
}

TEST_F(PurchaseOrders, listsNewestFirstAndOpenOnesOnly)
{
    const PurchaseOrder first = order();
    // Gives each write its own timestamp, so the expected order does not rest on a tie.
    db.clock.advanceSeconds(1);
    const PurchaseOrder second = order();
    db.clock.advanceSeconds(1);
    orders.cancel(first);
    const std::vector<PurchaseOrder> all = orders.list();
    ASSERT_EQ(all.size(), 2u);
    // The first order leads because its cancellation is the latest change: newest means last
    // updated, not last created.
    EXPECT_EQ(all[0].id, first.id);
    const std::vector<PurchaseOrder> open = orders.list(true);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, second.id);
    EXPECT_TRUE(orders.list(false, QStringLiteral("otro")).empty());
}
