/*
 * Checks cashOptions, which proposes the amounts a customer may hand over for a total in cents,
 * against the bills and coins that denominationsOf supplies. The first test feeds the peso list
 * into a table of totals, and the second pins the lists themselves.
 */
#include "data/intelligence/cash_options.h"

#include <gtest/gtest.h>

TEST(CashOptions, offersWhatACustomerMayHandOver)
{
    struct Row
    {
        const char *name;
        qint64 amount;
        int count;
        std::vector<qint64> expected;
    };
    const std::vector<qint64> &pesos = denominationsOf(QStringLiteral("MXN"));
    // The totals offered are the amount rounded up to multiples of the bills: 8550 gives 9000 by
    // 1000, then 10000 by 2000 or 5000, and the repeat is dropped.
    const Row rows[] = {
        {"nothing below a cent", 0, 8, {}},
        {"coins dropped from 20.01 on", 8550, 8, {8550, 9000, 10000, 20000, 50000}},
        {"coins kept up to 20.00", 2000, 8, {2000, 5000, 10000, 20000, 50000}},
        {"small amount keeps coins, far bills dropped",
         1230,
         8,
         {1230, 1250, 1300, 1400, 1500, 2000, 5000, 10000}},
        {"cut to the count, the amount itself first", 8550, 2, {8550, 9000}},
        {"an exact bill is offered once", 10000, 8, {10000, 20000, 50000}},
        {"far above every bill", 250050, 8, {250050, 251000, 252000, 255000, 260000, 300000}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cashOptions(row.amount, pesos, row.count), row.expected);
    }
}

TEST(CashOptions, knowsTheBuiltInBillsOfPesosAndDollars)
{
    EXPECT_EQ(denominationsOf(QStringLiteral("USD")),
              (std::vector<qint64>{100, 500, 1000, 2000, 5000, 10000}));
    EXPECT_EQ(denominationsOf(QStringLiteral("EUR")), denominationsOf(QStringLiteral("MXN")));
    EXPECT_EQ(denominationsOf(QStringLiteral("MXN")).front(), 50);
    EXPECT_EQ(denominationsOf(QStringLiteral("MXN")).back(), 100000);
}
