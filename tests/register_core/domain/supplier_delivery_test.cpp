/*
 * Exercises the lines of a supplier delivery and the draft that collects them, from merging and
 * editing to the JSON payload. Each test builds its lines through one helper, puts them in a draft
 * or converts them directly, and checks the resulting quantities, amounts and text. No state is
 * shared between tests, but within a test the steps build on each other, so their order matters.
 */
#include "domain/suppliers/supplier_delivery.h"

#include "domain/events/supplier_events.h"

#include <gtest/gtest.h>

namespace {

// Expiry and lot start absent, and the description derives from the id: "p1" becomes "Producto
// p1", which the JSON expectations below spell out.
SupplierDeliveryLine received(const char *productId, double quantity, qint64 unitCost)
{
    return {QString::fromUtf8(productId),
            QStringLiteral("Producto %1").arg(QString::fromUtf8(productId)),
            quantity,
            unitCost,
            std::nullopt,
            std::nullopt};
}

} // namespace

TEST(DeliveryDraft, sameProductAtSameCostGrowsOneLine)
{
    DeliveryDraft draft(QStringLiteral("s1"));
    draft.add(received("p1", 2, 1000));
    SupplierDeliveryLine more = received("p1", 3, 1000);
    more.expiresAt = QDate(2026, 1, 1);
    more.lot = QStringLiteral("L9");
    // The merge goes by product and unit cost; the surviving line keeps its own empty expiry and
    // lot, so those of the added line are dropped.
    draft.add(more);
    ASSERT_EQ(draft.lines().size(), 1U);
    EXPECT_EQ(draft.lines()[0].quantity, 5);
    EXPECT_FALSE(draft.lines()[0].expiresAt.has_value());
    EXPECT_FALSE(draft.lines()[0].lot.has_value());

    // A different cost or a different product opens a new line, which leaves 5 x 1000, 1 x 1100
    // and 1 x 1000.
    draft.add(received("p1", 1, 1100));
    draft.add(received("p2", 1, 1000));
    ASSERT_EQ(draft.lines().size(), 3U);
    EXPECT_EQ(draft.lines()[1].unitCost, 1100);
    EXPECT_EQ(draft.total(), 5000 + 1100 + 1000);
}

TEST(DeliveryDraft, editsLinesByIndex)
{
    DeliveryDraft draft(QStringLiteral("s1"), {received("p1", 1, 500), received("p2", 2, 250)});
    // 2.5 x 999 is 2497.5, so the amount has to round up to a whole 2498.
    draft.updateAt(0, 2.5, 999);
    EXPECT_EQ(draft.lines()[0].quantity, 2.5);
    EXPECT_EQ(draft.lines()[0].amount(), 2498);

    draft.setExpiryAt(1, QDate(2025, 9, 30), QStringLiteral("A-1"));
    EXPECT_EQ(draft.lines()[1].expiresAt, QDate(2025, 9, 30));
    EXPECT_EQ(draft.lines()[1].lot, QStringLiteral("A-1"));

    draft.setExpiryAt(1, std::nullopt, std::nullopt);
    EXPECT_FALSE(draft.lines()[1].expiresAt.has_value());
    // Comparing an optional with a value fails when it is empty, so clearing leaves a lot that is
    // present but blank; toJson then leaves the key out.
    EXPECT_EQ(draft.lines()[1].lot, QString());
    EXPECT_FALSE(draft.lines()[1].toJson().contains("lot"));

    draft.removeAt(0);
    ASSERT_EQ(draft.lines().size(), 1U);
    EXPECT_EQ(draft.lines()[0].productId, QStringLiteral("p2"));
}

TEST(SupplierDeliveryLine, copyWithClearsOrReplacesTheExpiry)
{
    SupplierDeliveryLine line = received("p1", 1, 100);
    line.expiresAt = QDate(2025, 5, 1);
    line.lot = QStringLiteral("L1");
    EXPECT_EQ(line.copyWith({.expiresAt = QDate(2025, 6, 1)}).expiresAt, QDate(2025, 6, 1));
    // When both are given, clearExpiry wins over a new date.
    EXPECT_FALSE(line.copyWith({.expiresAt = QDate(2025, 6, 1), .clearExpiry = true}).expiresAt.has_value());
    const SupplierDeliveryLine unchanged = line.copyWith({});
    EXPECT_EQ(unchanged.expiresAt, QDate(2025, 5, 1));
    EXPECT_EQ(unchanged.lot, QStringLiteral("L1"));
    EXPECT_EQ(line.copyWith({.lotCode = QStringLiteral("L2")}).lot, QStringLiteral("L2"));
}

TEST(SupplierDeliveryLine, jsonWritesExpiryAndTrimmedLotOnlyWhenPresent)
{
    SupplierDeliveryLine line = received("p1", 12, 850);
    line.expiresAt = QDate(2025, 11, 2);
    line.lot = QStringLiteral("  L-77 ");
    // The text is compared whole, so key order counts, and so does the quantity written as 12.0
    // beside an integer cost.
    EXPECT_EQ(line.toJson().dump(), R"({"productId":"p1","description":"Producto p1","quantity":12.0,)"
                                    R"("unitCost":850,"expiresAt":"2025-11-02","lot":"L-77"})");
    line.lot = QStringLiteral("   ");
    EXPECT_FALSE(line.toJson().contains("lot"));

    // Reading is lenient: a cost of 1250.9 loses its fraction and an unreadable date becomes no
    // expiry instead of an error.
    const SupplierDeliveryLine read = SupplierDeliveryLine::fromJson(Json::parse(
        R"({"productId":"p1","description":"Leche","quantity":3,"unitCost":1250.9,"expiresAt":"pronto","lot":"B2"})"));
    EXPECT_EQ(read.quantity, 3.0);
    EXPECT_EQ(read.unitCost, 1250);
    EXPECT_FALSE(read.expiresAt.has_value());
    EXPECT_EQ(read.lot, QStringLiteral("B2"));
    EXPECT_EQ(SupplierDeliveryLine::fromJson(line.toJson()).expiresAt, QDate(2025, 11, 2));
}

TEST(DeliveryDraft, payloadNamesThePaymentMethodOnlyWhenPaid)
{
    DeliveryDraft draft(QStringLiteral("s1"), {received("p1", 2, 1000)});
    // A reference of blanks is left out of the payload, as is the payment method while the paid
    // amount is 0.
    draft.setReference(QStringLiteral("  "));
    EXPECT_EQ(
        supplierDeliveryPayload(draft, QStringLiteral("d1"), SupplierPaymentMethod::transfer, 0).dump(),
        R"({"deliveryId":"d1","supplierId":"s1","lines":[{"productId":"p1","description":"Producto p1",)"
        R"("quantity":2.0,"unitCost":1000}],"total":2000,"paidAmount":0})");

    draft.setReference(QStringLiteral(" F-123 "));
    const Json paid =
        supplierDeliveryPayload(draft, QStringLiteral("d1"), SupplierPaymentMethod::transfer, 1500);
    EXPECT_EQ(paid["paidAmount"], 1500);
    EXPECT_EQ(paid["paymentMethod"], "transfer");
    // Unlike the lot, a reference with content is written with its outer spaces intact.
    EXPECT_EQ(paid["reference"], " F-123 ");
}
