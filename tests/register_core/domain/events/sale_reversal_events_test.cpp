/*
 * Covers the payloads that undo a sale, by voiding it or by refunding lines of it. Writing is
 * compared as exact text. A refund is then read in three ways: SaleRefundedRecord is strict,
 * SaleRefundedReading is lenient and takes the sale id and the amounts, and the line views check a
 * value when it is asked for.
 */
#include "domain/events/sale_reversal_events.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

TEST(SaleVoided, writesItsKeysInOrder)
{
    const SaleVoided voided{QStringLiteral("e1"), QStringLiteral("c1"), QStringLiteral("Ana"),
                            QStringLiteral("Error de captura")};
    EXPECT_EQ(voided.toJson().dump(),
              R"({"saleEventId":"e1","cashierId":"c1","cashierName":"Ana","reason":"Error de captura"})");
    EXPECT_EQ(reversedSaleEventId(voided.toJson()), QStringLiteral("e1"));
}

TEST(SaleRefunded, writesItsKeysInOrderWithTheAuthoriserLast)
{
    // The refunded 1200 is split into 200 of credit and 1000 in cash. No cashier is set, so the
    // first text has neither cashier key.
    SaleRefunded refund{
        QStringLiteral("e1"), {{QStringLiteral("p1"), 1.5, 1200}}, QStringLiteral("Roto"), 200, 1000};
    EXPECT_EQ(refund.toJson().dump(),
              R"({"saleEventId":"e1","lines":[{"productId":"p1","quantity":1.5,"amount":1200}],)"
              R"("reason":"Roto","creditAmount":200,"cashAmount":1000})");
    // Setting the cashier adds both keys at the end and leaves the text before them as it was.
    refund.cashierId = QStringLiteral("c1");
    refund.cashierName = QStringLiteral("Ana");
    EXPECT_EQ(
        refund.toJson().dump(),
        R"({"saleEventId":"e1","lines":[{"productId":"p1","quantity":1.5,"amount":1200}],)"
        R"("reason":"Roto","creditAmount":200,"cashAmount":1000,"cashierId":"c1","cashierName":"Ana"})");
}

TEST(SaleRefunded, readsBackWhatItWrote)
{
    SaleRefunded refund{QStringLiteral("e1"),
                        {{QStringLiteral("p1"), 2.0, 500}, {QStringLiteral("p2"), 0.25, 80}},
                        QStringLiteral("Caducado"),
                        80,
                        500};
    // The name is set without the id, to show that each is written and read on its own.
    refund.cashierName = QStringLiteral("Ana");
    const Json payload = refund.toJson();

    const SaleRefundedRecord record = SaleRefundedRecord::fromJson(payload);
    EXPECT_EQ(record.lines, refund.lines);
    EXPECT_EQ(record.reason, refund.reason);
    EXPECT_EQ(record.cashierName, refund.cashierName);
    EXPECT_FALSE(record.cashierId);
    EXPECT_EQ(record.creditAmount, 80);
    EXPECT_EQ(record.cashAmount, 500);

    const SaleRefundedReading reading = SaleRefundedReading::fromJson(payload);
    EXPECT_EQ(reading.saleEventId, QStringLiteral("e1"));
    EXPECT_EQ(reading.creditAmount, 80);
    EXPECT_EQ(reading.cashAmount, 500);

    const std::vector<SaleRefundedLineView> views = saleRefundedLineViews(payload);
    ASSERT_EQ(views.size(), 2U);
    EXPECT_EQ(views[1].productId(), QStringLiteral("p2"));
    EXPECT_EQ(views[1].quantity(), 0.25);
}

TEST(SaleRefunded, readsAnOlderOrOddRefundAsToday)
{
    struct Row
    {
        const char *name;
        const char *payload;
        std::optional<QString> saleEventId;
        qint64 creditAmount;
        // Absent and zero are kept apart: a refund without the key gives no value, one with
        // cashAmount 0 gives 0. creditAmount has no such distinction and reads as 0 when missing.
        std::optional<qint64> cashAmount;
    };
    // The lenient reading trims " e2 " to "e2" and cuts 10.9 to 10; an empty object is accepted
    // too.
    const Row rows[] = {
        {"without the cash key", R"({"saleEventId":"e1","creditAmount":300})", QStringLiteral("e1"), 300,
         std::nullopt},
        {"padded id and a fraction", R"({"saleEventId":" e2 ","creditAmount":10.9,"cashAmount":0})",
         QStringLiteral("e2"), 10, 0},
        {"nothing", "{}", std::nullopt, 0, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaleRefundedReading read = SaleRefundedReading::fromJson(parseJson(row.payload));
        EXPECT_EQ(read.saleEventId, row.saleEventId);
        EXPECT_EQ(read.creditAmount, row.creditAmount);
        EXPECT_EQ(read.cashAmount, row.cashAmount);
    }
}

TEST(SaleRefunded, theStrictReadingsRefuseAValueOfAnotherType)
{
    EXPECT_THROW(SaleRefundedRecord::fromJson(parseJson(R"({"lines":[{"productId":"p1","quantity":1}]})")),
                 TypeError)
        << "a line without its amount";
    EXPECT_THROW(SaleRefundedRecord::fromJson(parseJson(R"({"lines":"p1"})")), TypeError);
    // Null counts as no lines, unlike the text in the check before it.
    EXPECT_TRUE(SaleRefundedRecord::fromJson(parseJson(R"({"lines":null})")).lines.empty());
    // The same payload goes through both id readers: the checked one refuses the number, the other
    // turns it into the text "7".
    EXPECT_THROW(checkedReversedSaleEventId(parseJson(R"({"saleEventId":7})")), TypeError);
    EXPECT_EQ(reversedSaleEventId(parseJson(R"({"saleEventId":7})")), QStringLiteral("7"));

    const std::vector<SaleRefundedLineView> views =
        saleRefundedLineViews(parseJson(R"({"lines":["p1",{"productId":3},{"productId":"p2"}]})"));
    ASSERT_EQ(views.size(), 2U) << "an element that is not an object is passed over";
    // Creating the views did not fail on the numeric productId; the error comes from asking for
    // it. Likewise, the second view has a usable id and throws just for its missing quantity.
    EXPECT_THROW(views[0].productId(), TypeError);
    EXPECT_THROW(views[1].quantity(), TypeError);
}
