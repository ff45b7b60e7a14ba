/*
 * Runs sample sale payloads through the calculation of what a sale adds to the primary-currency
 * cash in the drawer, both as the free function and through ShiftRepository, which must agree.
 */
#include "data/shifts/sale_cash_effect.h"

#include "data/shifts/shift_repository.h"

#include <gtest/gtest.h>

TEST(SaleCashEffect, countsPrimaryCashAndTakesBackChangeGivenForForeignCash)
{
    struct Row
    {
        const char *name;
        const char *payload;
        qint64 expected;
    };
    // Foreign cash counts as the change that left the drawer: amount minus amountInCurrency times
    // exchangeRate over 100. For the dollars, 1000 * 1700 / 100 = 17000, and 15000 - 17000 =
    // -2000. In the rounding row, 150 * 1733 / 100 = 2599.5 becomes 2600, which leaves -600. A
    // payment without a method is taken as cash, but one whose method isn't text is not. Payloads
    // with no usable list of payments give 0 instead of an error.
    const Row rows[] = {
        {"dollars with change in pesos",
         R"({"payments":[{"method":"cash","currency":"USD","amountInCurrency":1000,"exchangeRate":1700,"amount":15000}]})",
         -2000},
        {"card only", R"({"payments":[{"method":"card","amount":5000}]})", 0},
        {"no method counts as cash", R"({"payments":[{"amount":1234}]})", 1234},
        {"primary currency named",
         R"({"payments":[{"method":"cash","currency":"MXN","amountInCurrency":900,"exchangeRate":1,"amount":900}]})",
         900},
        {"foreign without amount in currency counts whole",
         R"({"payments":[{"method":"cash","currency":"USD","amount":700}]})", 700},
        {"foreign without a rate adds nothing",
         R"({"payments":[{"method":"cash","currency":"USD","amountInCurrency":1000,"amount":15000}]})", 0},
        {"half a cent rounds away from zero",
         R"({"payments":[{"method":"cash","currency":"USD","amountInCurrency":150,"exchangeRate":1733,"amount":2000}]})",
         2000 - 2600},
        {"fractional amount truncated", R"({"payments":[{"method":"cash","amount":99.9}]})", 99},
        {"cash and card together",
         R"({"payments":[{"method":"cash","amount":3000},{"method":"card","amount":2000},{"method":"credit","amount":100}]})",
         3000},
        {"no payments", R"({"total":500})", 0},
        {"payments not a list", R"({"payments":"cash"})", 0},
        {"method of another type is not cash", R"({"payments":[{"method":7,"amount":100}]})", 0},
        {"blank method counts as cash", R"({"payments":[{"method":" ","amount":100}]})", 100},
        {"blank currency is the primary one",
         R"({"payments":[{"method":"cash","currency":"","amountInCurrency":5,"exchangeRate":1700,"amount":100}]})",
         100},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Json payload = Json::parse(row.payload);
        EXPECT_EQ(saleCashEffect(payload, QStringLiteral("MXN")), row.expected);
        EXPECT_EQ(ShiftRepository::saleCashEffect(payload, QStringLiteral("MXN")), row.expected);
    }
}
