#include "domain/events/sale_recorded.h"

#include "domain/errors.h"

#include <gtest/gtest.h>

TEST(SaleRecorded, writesBackExactlyWhatItRead)
{
    // Key order, a whole double, an integer and keys this build does not know all survive.
    const std::string written =
        R"({"receiptNumber":"A1-7","zeta":{"n":1},"lines":[{"productId":"p1",)"
        R"("quantity":4.0,"unitPrice":250,"futureKey":[1,2]}],"payments":[{"method":"cash",)"
        R"("amount":1000}],"total":1000,"alpha":true})";

    const SaleRecorded sale = SaleRecorded::fromJson(parseJson(written));

    EXPECT_EQ(dumpJson(sale.toJson()), written);
}

TEST(SaleRecorded, readsEveryFieldByOneRule)
{
    struct Row
    {
        const char *name;
        const char *payload;
        std::optional<QString> shiftId;
        qint64 total;
        std::size_t payments;
        qint64 firstAmount;
        std::optional<QString> firstMethod;
    };
    const Row rows[] = {
        {"well formed", R"({"shiftId":"s1","total":1200,"payments":[{"method":"card","amount":1200}]})",
         QStringLiteral("s1"), 1200, 1, 1200, QStringLiteral("card")},
        {"a double total truncates", R"({"total":99.9,"payments":[{"amount":-3.7}]})", std::nullopt, 99, 1,
         -3, std::nullopt},
        {"text of another type reads as its JSON text, a number of another type as zero",
         R"({"shiftId":7,"total":"mucho","payments":[{"method":1,"amount":"x"}]})", QStringLiteral("7"), 0, 1,
         0, QStringLiteral("1")},
        {"text is trimmed and blank text is absent",
         R"({"shiftId":"  ","payments":[{"method":" card ","amount":5}]})", std::nullopt, 0, 1, 5,
         QStringLiteral("card")},
        {"only object payments count", R"({"payments":[3,"cash",null,{"amount":5}]})", std::nullopt, 0, 1, 5,
         std::nullopt},
        {"payments not an array", R"({"payments":{"amount":5}})", std::nullopt, 0, 0, 0, std::nullopt},
        {"null is absent", R"({"shiftId":null,"total":null})", std::nullopt, 0, 0, 0, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaleRecorded sale = SaleRecorded::fromJson(parseJson(row.payload));
        EXPECT_EQ(sale.shiftId(), row.shiftId);
        EXPECT_EQ(sale.total(), row.total);
        const std::vector<SaleRecordedPayment> payments = sale.payments();
        ASSERT_EQ(payments.size(), row.payments);
        if (!payments.empty()) {
            EXPECT_EQ(payments.front().amount, row.firstAmount);
            EXPECT_EQ(payments.front().method, row.firstMethod);
        }
    }
}

TEST(SaleRecorded, readsForeignCashOnlyWhereItsNumbersAre)
{
    const SaleRecorded sale = SaleRecorded::fromJson(parseJson(
        R"({"payments":[{"method":"cash","currency":"USD","amountInCurrency":1000.7,"exchangeRate":1700,)"
        R"("amount":15000},{"method":"cash","currency":"USD","amountInCurrency":"10","exchangeRate":null}]})"));

    const std::vector<SaleRecordedPayment> payments = sale.payments();

    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].currency, QStringLiteral("USD"));
    EXPECT_EQ(payments[0].amountInCurrency, 1000);
    EXPECT_EQ(payments[0].exchangeRate, 1700);
    EXPECT_EQ(payments[1].amountInCurrency, std::nullopt);
    EXPECT_EQ(payments[1].exchangeRate, std::nullopt);
}

TEST(SaleRecorded, readsItsLines)
{
    const SaleRecorded sale = SaleRecorded::fromJson(
        parseJson(R"({"lines":[{"productId":"p1","quantity":1.5,"unitPrice":300},"roto",{"quantity":2}]})"));

    const std::vector<SaleRecordedLine> lines = sale.lines();

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].productId, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(lines[0].quantity, 1.5);
    EXPECT_EQ(lines[0].unitPrice, 300);
    EXPECT_EQ(lines[1].productId, std::nullopt);
    EXPECT_DOUBLE_EQ(lines[1].quantity, 2.0);
}

TEST(SaleRecorded, refusesAPayloadThatIsNotAnObject)
{
    for (const char *payload : {"[]", "3", "\"venta\"", "null"}) {
        SCOPED_TRACE(payload);
        EXPECT_THROW(SaleRecorded::fromJson(parseJson(payload)), TypeError);
    }
}
