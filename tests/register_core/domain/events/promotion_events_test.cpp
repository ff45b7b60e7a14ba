/*
 * Checks that a promotion survives being written to its payload and read again, and how the reader
 * treats incomplete or badly typed JSON. Optional values that cannot be used fall back or
 * disappear, whereas a missing required key raises a TypeError that names it.
 */
#include "domain/events/promotion_events.h"

#include "domain/base/errors.h"
#include "register_core/domain/domain_builders.h"

#include <gtest/gtest.h>

TEST(PromotionSaved, writesOptionalKeysInOrderAndReadsBack)
{
    Promotion promotion = fromQuantityOf("prod-1", 6, 900);
    promotion.id = QStringLiteral("promo-1");
    promotion.endsAt = QDate(2025, 3, 9);
    promotion.origin = QStringLiteral("si");
    promotion.branchId = QStringLiteral("branch-1");
    promotion.hourFrom = 8;
    promotion.hourTo = 12;
    EXPECT_EQ(
        dumpJson(promotionSavedPayload(promotion, PromotionDeletion::yes)),
        R"({"promotionId":"promo-1","productId":"prod-1","kind":"from_quantity","quantity":6.0,"price":900,)"
        R"("active":true,"deleted":true,"endsAt":"2025-03-09","origin":"si","branchId":"branch-1",)"
        R"("hourFrom":8,"hourTo":12})");
    // Without the second argument the deleted key is absent altogether, not written as false.
    EXPECT_FALSE(promotionSavedPayload(promotion).contains("deleted"));
    EXPECT_EQ(promotionSavedFromJson(promotionSavedPayload(promotion)), promotion);

    // Here kind and active are missing and take their defaults, and a date that cannot be parsed
    // becomes no date. The two fractions go different ways: the price 2999.5 is rounded to 3000,
    // the hour 8.7 is cut to 8.
    const Promotion lenient = promotionSavedFromJson(parseJson(
        R"({"promotionId":"p","productId":"x","quantity":3,"price":2999.5,"endsAt":"mañana","hourFrom":8.7})"));
    EXPECT_TRUE(lenient.active);
    EXPECT_EQ(lenient.kind, PromotionKind::bundle);
    EXPECT_EQ(lenient.price, 3000);
    EXPECT_FALSE(lenient.endsAt.has_value());
    EXPECT_EQ(lenient.hourFrom, 8);
    // This spelling is accepted beside the from_quantity that the writer uses.
    EXPECT_EQ(promotionKindFromKey(QStringLiteral("fromQuantity")), PromotionKind::fromQuantity);
}

TEST(PromotionSaved, withoutRequiredKeysNamesTheKey)
{
    struct Row
    {
        const char *json, *key;
    };
    // The last row has all four required keys and fails on active: it may be missing, but not be
    // text.
    const Row rows[] = {
        {R"({"productId":"x","quantity":3,"price":100})", "promotionId"},
        {R"({"promotionId":"p","quantity":3,"price":100})", "productId"},
        {R"({"promotionId":"p","productId":"x","quantity":"3","price":100})", "quantity"},
        {R"({"promotionId":"p","productId":"x","quantity":3})", "price"},
        {R"({"promotionId":"p","productId":"x","quantity":3,"price":100,"active":"yes"})", "active"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(typeErrorKey([&] { promotionSavedFromJson(parseJson(row.json)); }),
                  QString::fromLatin1(row.key));
    }
}
