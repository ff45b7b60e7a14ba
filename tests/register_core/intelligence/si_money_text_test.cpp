/*
 * Pins the text that siMoneyText builds from a count of centavos and a currency code, and the
 * one-decimal text of oneDecimalText.
 */
#include "intelligence/si_money_text.h"

#include <gtest/gtest.h>

TEST(SiMoneyText, writesCentavosWithTwoDecimalsAndTheCodeWithoutGrouping)
{
    struct Row
    {
        std::int64_t centavos;
        const char *code;
        const char *expected;
    };
    // -5 needs its sign written apart from the digits, because -5 / 100 is 0 and loses it.
    // INT64_MIN has no positive counterpart in 64 bits, so plain negation would overflow.
    const Row rows[] = {{1250, "MXN", "$12.50 MXN"},   {0, "MXN", "$0.00 MXN"},
                        {5, "MXN", "$0.05 MXN"},       {123456789, "MXN", "$1234567.89 MXN"},
                        {-1250, "MXN", "$-12.50 MXN"}, {-5, "MXN", "$-0.05 MXN"},
                        {99, "USD", "$0.99 USD"},      {INT64_MIN, "MXN", "$-92233720368547758.08 MXN"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(siMoneyText(row.centavos, row.code), row.expected);
    }
}

TEST(SiMoneyText, writesOneDecimalWithAPointWhateverTheLocale)
{
    EXPECT_EQ(oneDecimalText(2.5), "2.5");
    EXPECT_EQ(oneDecimalText(12.36), "12.4");
}
