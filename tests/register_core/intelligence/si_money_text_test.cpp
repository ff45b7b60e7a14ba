#include "intelligence/si_money_text.h"

#include <gtest/gtest.h>

TEST(SiMoneyText, writesPesosWithTwoDecimalsAndTheCode)
{
    EXPECT_EQ(siMoneyText(1250, "MXN"), "$12.50 MXN");
    EXPECT_EQ(siMoneyText(5, "MXN"), "$0.05 MXN");
    EXPECT_EQ(siMoneyText(123456789, "USD"), "$1234567.89 USD");
    EXPECT_EQ(siMoneyText(-1250, "MXN"), "$-12.50 MXN");
    EXPECT_EQ(oneDecimalText(2.5), "2.5");
    EXPECT_EQ(oneDecimalText(12.36), "12.4");
}
