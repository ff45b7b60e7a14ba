/*
 * Checks a purchase order from its line amounts to the message sent to the supplier. The line()
 * and order() helpers build a draft with two lines, which the tests then adjust. Receipt progress
 * is worked out from the received quantities, while the stored status separately says whether the
 * order was sent or cancelled; being open depends on both. The saved payload and the message are
 * compared as full text, so key order, number format and blank lines all count.
 */
#include "domain/suppliers/purchase_order.h"

#include "domain/events/supplier_events.h"

#include <gtest/gtest.h>

namespace {

// The text goes through fromUtf8 so that descriptions may hold accented characters. Received
// defaults to 0, as on an order nobody has delivered yet.
PurchaseOrderLine line(const char *productId, const char *description, double quantity, qint64 unitCost,
                       double received = 0)
{
    return {QString::fromUtf8(productId), QString::fromUtf8(description), quantity, unitCost, received};
}

PurchaseOrder order()
{
    PurchaseOrder order;
    order.id = QStringLiteral("po1");
    order.supplierId = QStringLiteral("s1");
    order.number = QStringLiteral("OC-0007");
    order.status = PurchaseOrderStatus::draft;
    order.lines = {line("p1", "Pan blanco", 3, 4550), line("p2", "Queso Oaxaca kg", 1.5, 12000)};
    return order;
}

} // namespace

TEST(PurchaseOrderLine, amountRoundsHalfAwayFromZero)
{
    // 2.5 × 1999 = 4997.5 becomes 4998, and 0.333 × 100 = 33.3 becomes 33. The total adds amounts
    // that are already rounded per line.
    EXPECT_EQ(line("p", "x", 2.5, 1999).amount(), 4998);
    EXPECT_EQ(line("p", "x", 0.333, 100).amount(), 33);
    EXPECT_EQ(line("p", "x", 3, 4550).amount(), 13650);
    EXPECT_EQ(order().total(), 13650 + 18000);
}

TEST(PurchaseOrder, receiptStatusFollowsTheReceivedQuantities)
{
    struct Row
    {
        const char *name;
        std::vector<PurchaseOrderLine> lines;
        PurchaseOrderStatus status;
        ReceiptStatus expected;
        bool open;
    };
    // Receiving 3 of 1 ordered still counts as full. An order without lines has nothing
    // outstanding, so it reads as received and is not open. A cancelled order keeps its pending
    // receipt status, but cancelling alone closes it.
    const Row rows[] = {{"nothing received",
                         {line("a", "A", 2, 1), line("b", "B", 1, 1)},
                         PurchaseOrderStatus::sent,
                         ReceiptStatus::pending,
                         true},
                        {"one line half received",
                         {line("a", "A", 2, 1, 1), line("b", "B", 1, 1)},
                         PurchaseOrderStatus::sent,
                         ReceiptStatus::partial,
                         true},
                        {"all in full or more",
                         {line("a", "A", 2, 1, 2), line("b", "B", 1, 1, 3)},
                         PurchaseOrderStatus::sent,
                         ReceiptStatus::received,
                         false},
                        {"no lines", {}, PurchaseOrderStatus::draft, ReceiptStatus::received, false},
                        {"cancelled before receiving",
                         {line("a", "A", 2, 1)},
                         PurchaseOrderStatus::cancelled,
                         ReceiptStatus::pending,
                         false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // This local hides the order() helper, so each row starts from an empty order rather than
        // the two sample lines.
        PurchaseOrder order;
        order.lines = row.lines;
        order.status = row.status;
        EXPECT_EQ(order.receiptStatus(), row.expected);
        EXPECT_EQ(order.isOpen(), row.open);
    }
    EXPECT_EQ(receiptStatusLabel(ReceiptStatus::partial), QStringLiteral("Recibida en parte"));
}

TEST(PurchaseOrder, keysReadWithTheirOwnFallbacks)
{
    // An unknown channel gives no value, while an unknown status falls back to draft, so a caller
    // cannot tell a misspelt status from a real draft.
    EXPECT_EQ(purchaseOrderChannelFromKey(QStringLiteral("sms")), std::nullopt);
    EXPECT_EQ(purchaseOrderChannelFromKey(QStringLiteral("whatsapp")), PurchaseOrderChannel::whatsapp);
    EXPECT_EQ(purchaseOrderStatusFromKey(QStringLiteral("closed")), PurchaseOrderStatus::draft);
    EXPECT_EQ(purchaseOrderStatusFromKey(QStringLiteral("cancelled")), PurchaseOrderStatus::cancelled);
    EXPECT_EQ(purchaseOrderStatusLabel(PurchaseOrderStatus::sent), QStringLiteral("Enviada"));
    EXPECT_EQ(purchaseOrderChannelLabel(PurchaseOrderChannel::printed), QStringLiteral("Impresa"));
}

TEST(PurchaseOrder, payloadUsesGivenValuesOverTheOrdersOwn)
{
    PurchaseOrder draft = order();
    // Fields that are not set leave no key behind. Quantities are written as doubles, hence 3.0,
    // and costs as integers.
    EXPECT_EQ(purchaseOrderSavedPayload(draft).dump(),
              R"({"purchaseOrderId":"po1","supplierId":"s1","number":"OC-0007","lines":[)"
              R"({"productId":"p1","description":"Pan blanco","quantity":3.0,"unitCost":4550},)"
              R"({"productId":"p2","description":"Queso Oaxaca kg","quantity":1.5,"unitCost":12000}],)"
              R"("status":"draft"})");

    draft.lines.resize(1);
    draft.expectedOn = QDate(2025, 3, 7);
    draft.note = QStringLiteral("Traer factura");
    draft.sentVia = PurchaseOrderChannel::printed;
    draft.sentTo = QStringLiteral("impresora");
    // The given status and channel replace the order's own without changing the order. An empty
    // recipient is a given value as well: it suppresses sentTo instead of falling back to
    // "impresora". Passing nothing, as in the checks below, brings the order's own values back.
    const Json sent = purchaseOrderSavedPayload(draft, PurchaseOrderStatus::sent, PurchaseOrderChannel::email,
                                                QStringLiteral(""));
    EXPECT_EQ(sent.dump(),
              R"({"purchaseOrderId":"po1","supplierId":"s1","number":"OC-0007","lines":[)"
              R"({"productId":"p1","description":"Pan blanco","quantity":3.0,"unitCost":4550}],)"
              R"("status":"sent","sentVia":"email","expectedOn":"2025-03-07","note":"Traer factura"})");
    EXPECT_EQ(purchaseOrderSavedPayload(draft)["sentTo"], "impresora");
    EXPECT_EQ(purchaseOrderSavedPayload(draft)["sentVia"], "printed");
}

TEST(PurchaseOrder, rendersTheMessageForTheSupplier)
{
    PurchaseOrder full = order();
    full.expectedOn = QDate(2025, 3, 7);
    full.note = QStringLiteral("Sin chile, por favor");
    // Quantities drop needless decimals, so 3.0 reads as 3. The date and note lines sit between
    // the items and the closing.
    EXPECT_EQ(full.render(QStringLiteral("Abarrotes Lupita"), QStringLiteral("Don Beto")),
              QStringLiteral("Hola, Don Beto:\n"
                             "\n"
                             "Abarrotes Lupita te hace el siguiente pedido (orden OC-0007):\n"
                             "\n"
                             "- 3 × Pan blanco\n"
                             "- 1.5 × Queso Oaxaca kg\n"
                             "\n"
                             "Lo esperamos para el 2025-03-07.\n"
                             "Nota: Sin chile, por favor\n"
                             "\n"
                             "Gracias."));

    PurchaseOrder plain = order();
    plain.lines = {line("p3", "Agua 1 L", 0.1, 100)};
    // With neither a date nor a note their whole block disappears, including its blank line, so
    // one empty line separates the items from "Gracias."
    plain.note = QString();
    EXPECT_EQ(plain.render(QStringLiteral("Tienda"), QStringLiteral("Ana")),
              QStringLiteral("Hola, Ana:\n\nTienda te hace el siguiente pedido (orden OC-0007):\n\n"
                             "- 0.1 × Agua 1 L\n\nGracias."));
}
