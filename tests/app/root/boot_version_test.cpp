/*
 * Checks the shortening of a version text to its three leading numbers.
 */
#include "boot_version.h"

#include <gtest/gtest.h>

TEST(BootVersion, takesTheFirstThreeNumbersOfTheProductVersion)
{
    struct Row
    {
        const char *input;
        std::optional<QString> expected;
    };
    // A fourth number or a suffix is cut off; a leading letter or fewer than three numbers gives
    // no version.
    const Row rows[] = {{"0.6.1.0", QStringLiteral("0.6.1")},
                        {"0.6.1", QStringLiteral("0.6.1")},
                        {"12.30.4-beta", QStringLiteral("12.30.4")},
                        {"v0.6.1", std::nullopt},
                        {"0.6", std::nullopt},
                        {"", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(bootVersionFrom(QString::fromLatin1(row.input)), row.expected);
    }
}
