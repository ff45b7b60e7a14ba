/*
 * Checks the cash limits kept per currency: how they are read from JSON, written back, looked up
 * and compared with the cash in the drawer. Reading is lenient, so a malformed part is dropped and
 * the rest still counts. Writing leaves out whatever limits nothing, which means a round trip
 * keeps the effect of the rules but not necessarily each entry.
 */
#include "domain/cash/cash_rules.h"

#include "domain/cash/cash_limit.h"

#include <gtest/gtest.h>

TEST(CashRules, readsOnlyWhatIsWellFormed)
{
    const CashRules rules = CashRules::fromJson(Json::parse(R"({
        "blindCut": "true",
        "limits": [
            {"currency": "MXN", "maxInDrawer": 500000, "maxAfterCut": 100000.75},
            {"currency": "USD", "maxInDrawer": 0, "maxAfterCut": -5},
            {"currency": "usd", "maxInDrawer": 0.5, "maxAfterCut": "200"},
            {"maxInDrawer": 1000},
            {"currency": 840, "maxInDrawer": 1000},
            "MXN",
            {"currency": "EUR", "maxAfterCut": 2500}
        ]})"));
    // Only a JSON boolean turns the flag on; the text "true" leaves it false.
    EXPECT_FALSE(rules.blindCut);
    // The fraction is cut off, so 100000.75 reads as 100000.
    EXPECT_EQ(rules.limitFor(QStringLiteral("MXN")), (CashLimitRule{500000, 100000}));
    // Zero and negative numbers mean no limit here, not a limit of zero.
    EXPECT_TRUE(rules.limitFor(QStringLiteral("USD")).isEmpty());
    EXPECT_TRUE(rules.limitFor(QStringLiteral("usd")).isEmpty());
    // Each half of a rule stands alone: EUR lacks maxInDrawer and still keeps 2500. The broken
    // entries before it do not stop the reading.
    EXPECT_EQ(rules.limitFor(QStringLiteral("EUR")), (CashLimitRule{std::nullopt, 2500}));
    EXPECT_TRUE(rules.hasLimits());
}

TEST(CashRules, damagedShapesGiveNoRules)
{
    for (const char *text : {R"({"blindCut": true, "limits": {"currency": "MXN"}})", R"({"blindCut": 1})",
                             "[]", "null", R"("text")"}) {
        SCOPED_TRACE(text);
        const CashRules rules = CashRules::fromJson(Json::parse(text));
        EXPECT_TRUE(rules.limits.empty());
        EXPECT_FALSE(rules.hasLimits());
    }
    EXPECT_TRUE(CashRules::fromJson(Json::parse(R"({"blindCut": true})")).blindCut);
}

TEST(CashRules, writesOnlyCurrenciesThatLimitSomething)
{
    CashRules rules;
    rules.blindCut = true;
    // USD carries an empty rule, so it must vanish from the written list, and MXN must be written
    // without its absent maxInDrawer.
    rules.limits = {{QStringLiteral("MXN"), {std::nullopt, 100000}}, {QStringLiteral("USD"), {}}};
    EXPECT_EQ(rules.toJson().dump(),
              R"({"blindCut":true,"limits":[{"currency":"MXN","maxAfterCut":100000}]})");
    EXPECT_EQ(CashRules::fromJson(rules.toJson()).limitFor(QStringLiteral("MXN")),
              rules.limitFor(QStringLiteral("MXN")));

    rules.limits = {{QStringLiteral("USD"), {}}};
    EXPECT_EQ(rules.toJson().dump(), R"({"blindCut":true,"limits":[]})");
    // The USD entry is still in the list, so hasLimits has to look at what the rules contain and
    // not at the size of the list.
    EXPECT_FALSE(rules.hasLimits());
}

TEST(CashRules, aCurrencyWithoutEntryHasTheEmptyRule)
{
    CashRules rules;
    rules.limits = {{QStringLiteral("MXN"), {300000, std::nullopt}}};
    EXPECT_EQ(rules.limitFor(QStringLiteral("USD")), CashLimitRule());
    EXPECT_TRUE(rules.limitFor(QStringLiteral("USD")).isEmpty());
    EXPECT_EQ(rules.limitFor(QStringLiteral("MXN")).maxInDrawer, 300000);
}

TEST(CashLimitStatus, exceedsOnlyAboveTheLimit)
{
    struct Row
    {
        const char *name;
        std::optional<qint64> maxCash;
        bool block;
        qint64 inDrawer;
        bool exceeded;
        qint64 excess;
        bool blocks;
    };
    // The limit itself is allowed: 100000 passes and 100001 exceeds it by 1. Blocking sales needs
    // both the excess and the block flag, and without a limit the flag has no effect.
    const Row rows[] = {{"at the limit", 100000, true, 100000, false, 0, false},
                        {"one cent over, blocking", 100000, true, 100001, true, 1, true},
                        {"one cent over, not blocking", 100000, false, 100001, true, 1, false},
                        {"no limit", std::nullopt, true, 99999999, false, 0, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CashLimitStatus status{row.inDrawer, CashLimit{row.maxCash, row.block}};
        EXPECT_EQ(status.exceeded(), row.exceeded);
        EXPECT_EQ(status.excess(), row.excess);
        EXPECT_EQ(status.blocksCashSales(), row.blocks);
    }
}
