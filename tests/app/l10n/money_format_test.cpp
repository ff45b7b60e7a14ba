/*
 * Checks that amounts in whole cents become text with the symbol and, on request, the code of the
 * catalogue's primary currency. The catalogue is passed at each call, so a change of currency
 * shows in the next text.
 */
#include "l10n/money_format.h"

#include "domain/cash/currency_catalog.h"

#include <gtest/gtest.h>

TEST(FormatMoney, writesSignSymbolGroupedUnitsAndTwoCentDigits)
{
    struct Row
    {
        qint64 cents;
        const char *money;
        const char *withCode;
    };
    // The sign goes before the symbol and must survive when there are no whole units: -5 cents is
    // -$0.05, although -5 / 100 is zero in integer division.
    const Row rows[] = {{0, "$0.00", "$0.00 MXN"},
                        {5, "$0.05", "$0.05 MXN"},
                        {-5, "-$0.05", "-$0.05 MXN"},
                        {-150, "-$1.50", "-$1.50 MXN"},
                        {99999, "$999.99", "$999.99 MXN"},
                        {100000, "$1,000.00", "$1,000.00 MXN"},
                        {123456789, "$1,234,567.89", "$1,234,567.89 MXN"},
                        {-123456789, "-$1,234,567.89", "-$1,234,567.89 MXN"},
                        {100000000000, "$1,000,000,000.00", "$1,000,000,000.00 MXN"}};
    const CurrencyCatalog currencies;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cents);
        EXPECT_EQ(formatMoney(row.cents, currencies), QString::fromUtf8(row.money));
        EXPECT_EQ(formatMoneyCode(row.cents, currencies), QString::fromUtf8(row.withCode));
    }
}

TEST(FormatMoney, followsThePrimaryCurrencyAtEachCall)
{
    CurrencyCatalog currencies;
    EXPECT_EQ(primaryCurrencyCode(currencies), QStringLiteral("MXN"));
    // The code is accepted in lower case and reported as USD, and the symbol changes with it.
    currencies.usePrimary(QStringLiteral("usd"));
    EXPECT_EQ(formatMoney(250, currencies), QStringLiteral("US$2.50"));
    EXPECT_EQ(formatMoneyCode(250, currencies), QStringLiteral("US$2.50 USD"));
    EXPECT_EQ(formatMoney(-250, currencies), QStringLiteral("-US$2.50"));
    EXPECT_EQ(primaryCurrencyCode(currencies), QStringLiteral("USD"));
}

TEST(FormatMoney, setsTheCurrencyCodeSmallButNeverUnderNine)
{
    EXPECT_EQ(qRound(currencyCodeSize(std::nullopt)), 9);
    EXPECT_EQ(qRound(currencyCodeSize(16.0)), 9);
    // A base of 20 gives 11, while 10 stops at the floor of 9.
    EXPECT_DOUBLE_EQ(currencyCodeSize(20.0), 11.0);
    EXPECT_DOUBLE_EQ(currencyCodeSize(10.0), 9.0);
}
