/*
 * Checks how the assistant's permissions are read from JSON: what it may do by itself, within
 * which limits, and whether data is shared. Automatic approval supplies levels for families the
 * policy says nothing about, and missing limits take defaults. Unknown names and some odd values
 * are passed over, whereas a member of the wrong type throws. What is written can be read back to
 * an equal policy.
 */
#include "intelligence/si_access.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using AccessJson = nlohmann::ordered_json;

SiAccess accessOf(const char *text)
{
    return SiAccess::fromJson(AccessJson::parse(text));
}

} // namespace

TEST(SiAccess, withoutAMapKeepsTheDefaultsAndWritesThemExactly)
{
    // A default-constructed JSON value is null, which reads the same as an empty object.
    const SiAccess access = SiAccess::fromJson(AccessJson());
    EXPECT_FALSE(access.autoPromotions);
    EXPECT_FALSE(access.autoOrders);
    EXPECT_TRUE(access.sharesData());
    EXPECT_TRUE(access.policy.levels.empty());
    EXPECT_EQ(access.policy.levelOf(SiFamily::inventory), SiLevel::draft);
    EXPECT_EQ(access.policy.levelOf(SiFamily::customers), SiLevel::notify);
    // The whole text is compared, so the order of the members counts too. The weekly order budget
    // is left out as long as none is set.
    EXPECT_EQ(access.policy.toJson().dump(),
              R"({"levels":{},"limits":{"maxPriceChangePct":8,"maxMarkdownPct":40,"minCertainty":90,)"
              R"("clearanceBelowCost":true}})");
    EXPECT_EQ(accessOf("{}"), access);
}

TEST(SiAccess, sharesDataUnlessToldFalse)
{
    // Only the literal false switches sharing off. Null, a text and even 0 leave it on, so a check
    // for truthiness would break the third row.
    const std::pair<const char *, bool> rows[] = {{R"({"shareAnonymousData": null})", true},
                                                  {R"({"shareAnonymousData": "no"})", true},
                                                  {R"({"shareAnonymousData": 0})", true},
                                                  {R"({"shareAnonymousData": false})", false}};
    for (const auto &[text, shares] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(accessOf(text).sharesData(), shares);
    }
}

TEST(SiAccess, autoApprovalSetsTheLevelsThePolicyLeavesOpen)
{
    // Approving orders raises the order family from draft to automatic and leaves the promotion
    // and operation families at their defaults.
    const SiAccess orders = accessOf(R"({"autoApprove": {"orders": true}})");
    EXPECT_TRUE(orders.autoOrders);
    EXPECT_FALSE(orders.autoPromotions);
    EXPECT_EQ(orders.policy.levelOf(SiFamily::order), SiLevel::autoLevel);
    EXPECT_EQ(orders.policy.levelOf(SiFamily::promotion), SiLevel::draft);
    EXPECT_EQ(orders.policy.levelOf(SiFamily::operation), SiLevel::notify);

    // A level written in the policy wins over the approval: orders stay at draft although the
    // approval flag itself still reads as true.
    const SiAccess drafted =
        accessOf(R"({"autoApprove": {"orders": true}, "policy": {"levels": {"order": "draft"}}})");
    EXPECT_TRUE(drafted.autoOrders);
    EXPECT_EQ(drafted.policy.levelOf(SiFamily::order), SiLevel::draft);

    // The text "true" is not the value true, so it approves nothing; it is not refused either.
    EXPECT_TRUE(accessOf(R"({"autoApprove": {"promotions": "true"}})").policy.levels.empty());
    // Names are compared exactly.
    EXPECT_TRUE(accessOf(R"({"policy": {"levels": {"order": "Auto", "prices": "auto", "price": 2}}})")
                    .policy.levels.empty());
}

TEST(SiAccess, cutsAndClampsTheLimits)
{
    struct Row
    {
        const char *limits;
        int maxPriceChangePct;
        int maxMarkdownPct;
        int minCertainty;
    };
    // Values outside a range move to its nearest end: 75 becomes 50, 95 becomes 90, a certainty of
    // 30 becomes 50 and -5 becomes 0. Fractions are cut, not rounded, so 12.9 gives 12 and 99.99
    // gives 99. A null limit keeps its default.
    const Row rows[] = {
        {R"({"maxPriceChangePct": 75, "maxMarkdownPct": 95, "minCertainty": 30})", 50, 90, 50},
        {R"({"maxPriceChangePct": -5})", 0, 40, 90},
        {R"({"maxPriceChangePct": 12.9, "minCertainty": 99.99})", 12, 40, 99},
        {R"({"maxMarkdownPct": null})", 8, 40, 90},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.limits);
        const SiPolicy policy =
            SiPolicy::fromJson(AccessJson{{"limits", AccessJson::parse(row.limits)}}, AccessJson());
        EXPECT_EQ(policy.maxPriceChangePct, row.maxPriceChangePct);
        EXPECT_EQ(policy.maxMarkdownPct, row.maxMarkdownPct);
        EXPECT_EQ(policy.minCertainty, row.minCertainty);
    }
    const SiPolicy budget = SiPolicy::fromJson(
        AccessJson::parse(R"({"limits": {"weeklyOrderBudget": 0, "clearanceBelowCost": false}})"),
        AccessJson());
    EXPECT_EQ(budget.weeklyOrderBudget, 0);
    EXPECT_FALSE(budget.clearanceBelowCost);
}

TEST(SiAccess, readsBackWhatItWrites)
{
    const SiPolicy policy =
        SiPolicy::fromJson(AccessJson::parse(R"({"levels": {"promotion": "auto", "order": "notify"},
                              "limits": {"weeklyOrderBudget": 250000, "clearanceBelowCost": false}})"),
                           AccessJson());
    // The two limits that were given appear among the three defaults, in the same fixed places. A
    // budget that is set is written between the certainty and the clearance flag.
    EXPECT_EQ(
        policy.toJson().dump(),
        R"({"levels":{"promotion":"auto","order":"notify"},"limits":{"maxPriceChangePct":8,)"
        R"("maxMarkdownPct":40,"minCertainty":90,"weeklyOrderBudget":250000,"clearanceBelowCost":false}})");
    // The written text spells out the defaults, so reading it back must give an equal policy and
    // not only equal given values.
    EXPECT_EQ(SiPolicy::fromJson(policy.toJson(), AccessJson()), policy);
}

TEST(SiAccess, refusesMembersOfTheWrongType)
{
    // A container of the wrong kind is refused at each depth, from the whole value down to the
    // limits, and so is a number written as text. This is stricter than for level names, where an
    // unknown one is skipped.
    const char *rows[] = {R"({"autoApprove": true})",
                          R"({"policy": []})",
                          R"({"policy": {"levels": "auto"}})",
                          R"({"policy": {"limits": 5}})",
                          R"({"policy": {"limits": {"maxMarkdownPct": "30"}}})",
                          R"([])"};
    for (const char *text : rows) {
        SCOPED_TRACE(text);
        // Each row is valid JSON, so the exception comes from reading the members and not from the
        // parser, whose errors are of another type.
        EXPECT_THROW(accessOf(text), std::invalid_argument);
    }
}
