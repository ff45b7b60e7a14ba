/*
 * Checks how a saved cashier is read from a payload. A full payload shows the clean-up of names,
 * permissions and id lists; a bare one shows the defaults. Id, name and creation time are
 * required, and a list field of another shape raises TypeError, while odd entries inside a list
 * are dropped.
 */
#include "domain/events/cashier_events.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(CashierSaved, readsTheWholePersonAsItIsSent)
{
    const CashierSaved read = CashierSaved::fromJson(parseJson(
        R"({"cashierId":"c1","name":" Ana Paz ","givenNames":" Ana ","surnames":"Paz ","role":"admin",)"
        R"("permissions":["refund","viewReports","refund","fly",3],"locale":"es-MX","active":false,)"
        R"("createdAt":"2026-12-13T12:00:00.000Z","pinVerifier":"v1","mustChangePin":true,)"
        R"("personNumber":7,"branchIds":["b1",2,"b2"],"registerIds":null})"));
    EXPECT_EQ(read.cashierId, QStringLiteral("c1"));
    EXPECT_EQ(read.name, QStringLiteral("Ana Paz"));
    EXPECT_EQ(read.givenNames, QStringLiteral("Ana"));
    EXPECT_EQ(read.surnames, QStringLiteral("Paz"));
    EXPECT_EQ(read.role, CashierRole::admin);
    // Five entries shrink to two: the repeated refund collapses in the set, and the unknown "fly"
    // and the number 3 are skipped.
    EXPECT_EQ(read.permissions,
              (CashierPermissionSet{CashierPermission::refund, CashierPermission::viewReports}));
    EXPECT_EQ(read.locale, QStringLiteral("es-MX"));
    EXPECT_FALSE(read.active);
    EXPECT_EQ(read.createdAt.toIso(), QStringLiteral("2026-12-13T12:00:00.000Z"));
    EXPECT_EQ(read.pinVerifier, QStringLiteral("v1"));
    EXPECT_TRUE(read.mustChangePin);
    EXPECT_EQ(read.personNumber, 7);
    EXPECT_TRUE(read.branchIds.present);
    EXPECT_EQ(read.branchIds.ids, (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    // Three cases stay distinct for the id lists: a key not sent (present is false), a key sent as
    // null (present, but no ids) and a list of ids. Merging the first two would lose the
    // difference between "not mentioned" and "explicitly null".
    EXPECT_TRUE(read.registerIds.present);
    EXPECT_EQ(read.registerIds.ids, std::nullopt);
}

TEST(CashierSaved, readsAnOlderSenderWithDefaultsAndRefusesOtherShapes)
{
    const CashierSaved bare = CashierSaved::fromJson(parseJson(
        R"({"cashierId":"c1","name":"Ana","createdAt":"2026-12-13T12:00:00.000Z","role":"chief"})"));
    // An unknown role does not fail the read; it becomes plain cashier.
    EXPECT_EQ(bare.role, CashierRole::cashier);
    EXPECT_TRUE(bare.active);
    EXPECT_FALSE(bare.mustChangePin);
    EXPECT_TRUE(bare.permissions.empty());
    EXPECT_FALSE(bare.pinVerifier || bare.locale || bare.personNumber || bare.givenNames || bare.surnames);
    EXPECT_FALSE(bare.branchIds.present || bare.registerIds.present);

    // In order: no object at the top, no id, no name, no creation time, then three list fields
    // with a value that is not a list.
    const char *refused[] = {
        R"(["c1"])",
        R"({"name":"Ana","createdAt":"2026-12-13T12:00:00.000Z"})",
        R"({"cashierId":"c1","createdAt":"2026-12-13T12:00:00.000Z"})",
        R"({"cashierId":"c1","name":"Ana"})",
        R"({"cashierId":"c1","name":"Ana","createdAt":"2026-12-13T12:00:00.000Z","permissions":"refund"})",
        R"({"cashierId":"c1","name":"Ana","createdAt":"2026-12-13T12:00:00.000Z","branchIds":"b1"})",
        R"({"cashierId":"c1","name":"Ana","createdAt":"2026-12-13T12:00:00.000Z","registerIds":{}})",
    };
    for (const char *payload : refused) {
        SCOPED_TRACE(payload);
        EXPECT_THROW(CashierSaved::fromJson(parseJson(payload)), TypeError);
    }
}

} // namespace
