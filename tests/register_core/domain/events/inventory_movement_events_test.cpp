/*
 * Checks a view over the payload of a stock movement, whose accessors interpret a field when
 * called. Constructing it over bad values does not throw. Plain accessors for optional fields
 * return an empty optional when the field is missing, the required variants throw TypeError, and a
 * value of the wrong type throws as well.
 */
#include "domain/events/inventory_movement_events.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(InventoryMovementView, readsAWrittenMovement)
{
    const Json payload = parseJson(R"({"productId":"p1","type":"inbound","quantity":2.5,"unitCost":1249.5,)"
                                   R"("reference":"F-9","expiresAt":"2027-01-31","lot":"L7"})");
    const InventoryMovementView movement(payload);
    EXPECT_EQ(movement.productId(), QStringLiteral("p1"));
    EXPECT_EQ(movement.requiredProductId(), QStringLiteral("p1"));
    EXPECT_EQ(movement.type(), QStringLiteral("inbound"));
    EXPECT_EQ(movement.requiredType(), QStringLiteral("inbound"));
    EXPECT_DOUBLE_EQ(movement.quantity(), 2.5);
    // A cost is rounded, 1249.5 to 1250, not cut off to 1249.
    EXPECT_EQ(movement.unitCost(), 1250) << "halves round away from zero";
    EXPECT_EQ(movement.reference(), QStringLiteral("F-9"));
    EXPECT_EQ(movement.expiresAt(), QStringLiteral("2027-01-31"));
    EXPECT_EQ(movement.lot(), QStringLiteral("L7"));
}

// A field is judged only when it is asked for: a bad quantity does not stop reading the product.
TEST(InventoryMovementView, judgesEachFieldOnlyWhenAskedFor)
{
    const Json bare = parseJson(R"({"quantity":"dos","unitCost":null,"type":7})");
    const InventoryMovementView movement(bare);
    // The same missing field gives two results: empty here, but an error from requiredProductId
    // below. Callers choose the accessor by whether they can go on without the value.
    EXPECT_EQ(movement.productId(), std::nullopt);
    EXPECT_EQ(movement.unitCost(), std::nullopt);
    EXPECT_EQ(movement.reference(), std::nullopt);
    EXPECT_EQ(movement.expiresAt(), std::nullopt);
    EXPECT_EQ(movement.lot(), std::nullopt);
    EXPECT_THROW(movement.requiredProductId(), TypeError);
    EXPECT_THROW(movement.quantity(), TypeError);
    EXPECT_THROW(movement.type(), TypeError);
    EXPECT_THROW(movement.requiredType(), TypeError);

    const Json odd = parseJson(R"({"productId":5,"unitCost":"10","reference":["r"]})");
    const InventoryMovementView oddMovement(odd);
    EXPECT_THROW(oddMovement.productId(), TypeError);
    // A null cost, as in the payload above, counts as not sent; the text "10" is an error and is
    // not converted.
    EXPECT_THROW(oddMovement.unitCost(), TypeError);
    EXPECT_THROW(oddMovement.reference(), TypeError);
}

} // namespace
