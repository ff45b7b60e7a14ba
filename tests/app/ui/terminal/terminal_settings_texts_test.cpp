/*
 * Checks the two readers that turn text typed in the terminal settings into whole hundredths,
 * commissions into basis points and test amounts into cents, and the text a commission is shown
 * as.
 */
#include "ui/terminal/terminal_settings_texts.h"

#include <gtest/gtest.h>

TEST(TerminalSettingsTexts, readsTheCommissionAsTyped)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> basisPoints;
    };
    // Comma and point both mark decimals, so "4,5 %" gives 450. A third decimal is refused, not
    // rounded, and so is 100.
    const Row rows[] = {{"4.06", 406},           {"4,5 %", 450},        {"12", 1200},
                        {" 3,5", 350},           {"0.5%", 50},          {"100", std::nullopt},
                        {"4.065", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                        {"-1", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(commissionBasisPoints(QString::fromUtf8(row.typed)), row.basisPoints);
    }
    EXPECT_EQ(commissionText(406), QStringLiteral("4.06"));
    EXPECT_EQ(commissionText(1200), QStringLiteral("12.00"));
    EXPECT_EQ(commissionBasisPoints(commissionText(450)), 450);
}

TEST(TerminalSettingsTexts, readsTheTestAmountAsTyped)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> cents;
    };
    // Zero is a valid amount, not an empty one. "1,000.00" is refused: the comma never groups
    // thousands.
    const Row rows[] = {{"1.00", 100},
                        {"$ 25,5", 2550},
                        {"$7", 700},
                        {"0", 0},
                        {"abc", std::nullopt},
                        {"1234567", std::nullopt},
                        {"1.005", std::nullopt},
                        {"1,000.00", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(testAmountCents(QString::fromUtf8(row.typed)), row.cents);
    }
}
