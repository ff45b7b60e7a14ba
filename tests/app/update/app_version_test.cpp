/*
 * Pins how AppVersion reads, orders, hashes and prints three-number versions, with std::nullopt as
 * the answer for text it can't read.
 */
#include "update/app_version.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

TEST(AppVersion, readsTheFirstThreeNumbersAndIgnoresTheRest)
{
    struct Row
    {
        const char *text;
        std::optional<AppVersion> expected;
    };
    const Row rows[] = {
        {"0.6.1", AppVersion(0, 6, 1)},
        {"1.4.2+17", AppVersion(1, 4, 2)},
        {"1.4.2-beta", AppVersion(1, 4, 2)},
        {"  2.0.0-rc1", AppVersion(2, 0, 0)},
        {"0.6.1.0", AppVersion(0, 6, 1)},
        {"10.20.30", AppVersion(10, 20, 30)},
        {"1.4", std::nullopt},
        {"v1.4.2", std::nullopt},
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {"99999999999999999999.0.0", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(AppVersion::tryParse(QString::fromUtf8(row.text)), row.expected);
    }
    EXPECT_EQ(AppVersion::tryParse(std::nullopt), std::nullopt);
}

TEST(AppVersion, ordersByMajorThenMinorThenPatch)
{
    EXPECT_LT(AppVersion(0, 5, 9), AppVersion(0, 6, 0));
    EXPECT_LT(AppVersion(0, 9, 9), AppVersion(1, 0, 0));
    // Parts compare as numbers: as text, "10" would sort before "9".
    EXPECT_GT(AppVersion(1, 0, 10), AppVersion(1, 0, 9));
    EXPECT_EQ(AppVersion(0, 6, 1).compareTo(AppVersion(0, 6, 1)), 0);
    EXPECT_EQ(AppVersion(0, 6, 1).compareTo(AppVersion(0, 6, 2)), -1);
    EXPECT_EQ(AppVersion(2, 0, 0).compareTo(AppVersion(1, 9, 9)), 1);
    EXPECT_EQ(qHash(AppVersion(1, 2, 3)), qHash(AppVersion(1, 2, 3)));
}

TEST(AppVersion, writesPlainDecimals)
{
    EXPECT_EQ(AppVersion(0, 6, 1).toString(), QStringLiteral("0.6.1"));
    EXPECT_EQ(AppVersion().toString(), QStringLiteral("0.0.0"));
    // Leading zeros are read as decimal; in octal, "08" would not be a number.
    EXPECT_EQ(AppVersion::tryParse(QStringLiteral("007.08.09"))->toString(), QStringLiteral("7.8.9"));
}
