/*
 * Checks the payload of a kit, a product made up of quantities of other products. kitSavedPayload
 * and kitSavedFromJson must be inverses, and reading fills in a missing active flag and component
 * list.
 */
#include "domain/events/kit_events.h"

#include "domain/base/errors.h"
#include "register_core/domain/domain_builders.h"

#include <gtest/gtest.h>

namespace {

TEST(KitSaved, roundTripsAndReadsLeniently)
{
    const Kit kit = Kit{QStringLiteral("k"), {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 0.5}}, false};
    // Quantities are floating-point, so 2 is written as 2.0; a whole 3 from another sender still
    // reads as 3.0 below.
    EXPECT_EQ(
        dumpJson(kitSavedPayload(kit)),
        R"({"productId":"k","components":[{"productId":"a","quantity":2.0},{"productId":"b","quantity":0.5}],"active":false})");
    EXPECT_EQ(kitSavedFromJson(kitSavedPayload(kit)), kit);

    const Kit bare = kitSavedFromJson(parseJson(R"({"productId":"k"})"));
    EXPECT_TRUE(bare.active);
    EXPECT_TRUE(bare.components.empty());
    EXPECT_EQ(
        kitSavedFromJson(parseJson(R"({"productId":"k","components":[{"productId":"a","quantity":3}]})"))
            .components[0]
            .quantity,
        3.0);

    struct Row
    {
        const char *json, *key;
    };
    // The error names just the innermost key: a component without its product reports "productId",
    // the same as a kit without its own. A missing component list is fine, but an object in its
    // place is not, and 1 does not pass for true.
    const Row rows[] = {{R"({"components":[]})", "productId"},
                        {R"({"productId":"k","components":{}})", "components"},
                        {R"({"productId":"k","components":[{"quantity":1}]})", "productId"},
                        {R"({"productId":"k","components":[{"productId":"a","quantity":"1"}]})", "quantity"},
                        {R"({"productId":"k","active":1})", "active"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(typeErrorKey([&] { kitSavedFromJson(parseJson(row.json)); }), QString::fromLatin1(row.key));
    }
}

} // namespace
