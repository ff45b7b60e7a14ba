#include "domain/events/supplier_events.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(SupplierPayment, writesAndReadsBackEachForm)
{
    struct Row
    {
        const char *name;
        SupplierPayment payment;
        const char *written;
    };
    const Row rows[] = {
        {"plain",
         {QStringLiteral("s1"), 700, QStringLiteral("check"), std::nullopt, std::nullopt},
         R"({"supplierId":"s1","amount":700,"method":"check"})"},
        {"from the drawer, with its reference",
         {QStringLiteral("s1"), 1500, QStringLiteral("cash"), QStringLiteral("F-9"), QStringLiteral("e7")},
         R"({"supplierId":"s1","amount":1500,"method":"cash","reference":"F-9","cashMovementEventId":"e7"})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dumpJson(row.payment.toJson()), row.written);
        const SupplierPayment read = SupplierPayment::fromJson(parseJson(row.written));
        EXPECT_EQ(read.supplierId, row.payment.supplierId);
        EXPECT_EQ(read.amount, row.payment.amount);
        EXPECT_EQ(read.method, row.payment.method);
        EXPECT_EQ(read.reference, row.payment.reference);
        EXPECT_EQ(read.cashMovementEventId, row.payment.cashMovementEventId);
    }
}

TEST(SupplierPayment, readsPayloadsOfOtherVersionsLeniently)
{
    const SupplierPayment older =
        SupplierPayment::fromJson(parseJson(R"({"supplierId":"s1","amount":499.9,"reference":12})"));
    EXPECT_EQ(older.amount, 499);
    EXPECT_EQ(older.method, QString());
    EXPECT_FALSE(older.reference);
    EXPECT_FALSE(older.cashMovementEventId);
    EXPECT_THROW(SupplierPayment::fromJson(parseJson(R"({"amount":500,"method":"cash"})")), TypeError);
}

} // namespace
