/*
 * Checks how shiftSales turns recorded events into the totals of one shift. Each test writes its
 * events as JSON into a fresh test database, asks for shift s1 and compares the amounts by method,
 * the number of sales and the merged tax groups.
 */
#include "data/shifts/shift_sales.h"

#include "support/test_register_database.h"

#include <gtest/gtest.h>

TEST(ShiftSales, sumsTheShiftsLiveSalesByMethodAndRate)
{
    TestRegisterDatabase registerDb;
    const auto sale = [&](const char *payload) {
        return registerDb.record(EventType::saleRecorded, Json::parse(payload));
    };
    sale(R"({"shiftId":"s1","payments":[{"method":"card","amount":1160},{"amount":500}],
             "taxBreakdown":[{"rate":1600,"base":1000,"tax":160}]})");
    sale(R"({"shiftId":"s1","payments":[{"method":"cash","amount":300},{"method":"cash","amount":0},
             {"method":"transfer","amount":-50}],"taxBreakdown":[{"rate":1600,"base":500,"tax":80}]})");
    const Event voided = sale(R"({"shiftId":"s1","payments":[{"method":"voucher","amount":9999}]})");
    sale(R"({"shiftId":"s2","payments":[{"method":"cash","amount":7000}]})");
    // The void points at the sale by its event id, so the 9999 voucher must drop out of both the
    // amounts and the count.
    registerDb.record(EventType::saleVoided, Json{{"saleEventId", voided.id().toStdString()}});
    registerDb.record(EventType::saleRefunded, Json{{"saleEventId", "x"}, {"cashAmount", 100}});

    const ShiftSales sales = shiftSales(registerDb.database, QStringLiteral("s1"));

    // Cash is 500 from the payment without a method plus 300 from the second sale, so 800. The
    // transfer of -50 gets no entry.
    const std::vector<std::pair<QString, qint64>> byMethod{{QStringLiteral("card"), 1160},
                                                           {QStringLiteral("cash"), 800}};
    EXPECT_EQ(sales.amountByMethod, byMethod);
    EXPECT_EQ(sales.saleCount, 2);
    ASSERT_EQ(sales.taxBreakdown.groups().size(), 1U);
    // Both live sales use rate 1600 and merge into one group: base 1000 + 500, tax 160 + 80.
    EXPECT_EQ(sales.taxBreakdown.groups().front().base, 1500);
    EXPECT_EQ(sales.taxBreakdown.groups().front().tax, 240);
}

TEST(ShiftSales, aShiftWithoutSalesIsEmpty)
{
    TestRegisterDatabase registerDb;
    const ShiftSales sales = shiftSales(registerDb.database, QStringLiteral("s1"));
    EXPECT_TRUE(sales.amountByMethod.empty());
    EXPECT_EQ(sales.saleCount, 0);
    EXPECT_TRUE(sales.taxBreakdown.groups().empty());
}

TEST(ShiftSales, aMethodWrittenAsAnotherTypeIsShownAsWrittenNotAsCash)
{
    TestRegisterDatabase registerDb;
    registerDb.record(
        EventType::saleRecorded,
        Json::parse(R"({"shiftId":"s1","payments":[{"method":7,"amount":400},{"amount":100}]})"));

    const ShiftSales sales = shiftSales(registerDb.database, QStringLiteral("s1"));

    // The number 7 becomes the text "7"; only the payment with no method counts as cash.
    const std::vector<std::pair<QString, qint64>> byMethod{{QStringLiteral("7"), 400},
                                                           {QStringLiteral("cash"), 100}};
    EXPECT_EQ(sales.amountByMethod, byMethod);
}
