/*
 * Checks two kinds of promotion, a bundle sold at a fixed price and a lower unit price from a
 * given quantity. The tests cover the saving on a line, the choice among several promotions, the
 * days and hours of validity, the rules a promotion must meet and the text shown for it. Savings
 * are compared with the regular price and never fall below zero, which is what lets a dearer
 * promotion drop out of the choice.
 */
#include "domain/catalog/promotion.h"

#include "domain/base/errors.h"
#include "domain_builders.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(Promotion, discountForBundlesAndThresholds)
{
    struct Row
    {
        const char *name;
        Promotion promotion;
        qint64 unitPrice;
        double quantity;
        qint64 expected;
    };
    Promotion inactive = bundleOf("a", 3, 5000);
    inactive.active = false;
    // Whole bundles get the bundle price and the rest pays the unit price: 2.5 units with 2 for
    // 1500 cost 1500 + 500 against 2500, saving 500. The threshold row passes 5.9999999999 for 6,
    // so the comparison needs a tolerance for floating-point quantities, and the saving is rounded
    // to 600. A bundle at 2500 against 2000 yields 0, not -500.
    const Row rows[] = {
        {"bundle exact", bundleOf("a", 3, 5000), 2000, 3, 1000},
        {"bundle plus one at unit price", bundleOf("a", 3, 5000), 2000, 4, 1000},
        {"two bundles", bundleOf("a", 3, 5000), 2000, 6, 2000},
        {"short of a bundle", bundleOf("a", 3, 5000), 2000, 2, 0},
        {"bundle with a fractional rest", bundleOf("a", 2, 1500), 1000, 2.5, 500},
        {"threshold reached through tolerance", fromQuantityOf("a", 6, 900), 1000, 5.9999999999, 600},
        {"threshold not reached", fromQuantityOf("a", 6, 900), 1000, 5, 0},
        {"dearer than regular saves nothing", bundleOf("a", 2, 2500), 1000, 2, 0},
        {"inactive", inactive, 2000, 3, 0},
        {"zero quantity on the line", bundleOf("a", 3, 5000), 2000, 0, 0},
        {"promotion without quantity", bundleOf("a", 0, 5000), 2000, 3, 0},
        {"promotion without price", bundleOf("a", 3, 0), 2000, 3, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.promotion.discountFor(row.unitPrice, row.quantity), row.expected);
    }
}

TEST(Promotion, bestPromotionKeepsTheFirstOfEqualSavings)
{
    Promotion first = fromQuantityOf("a", 3, 900); // 3 × 100 saved
    first.id = QStringLiteral("first");
    Promotion second = bundleOf("a", 3, 2700); // 300 saved too
    second.id = QStringLiteral("second");
    Promotion third = bundleOf("a", 3, 2699); // 301 saved
    third.id = QStringLiteral("third");
    const Promotion dearer = bundleOf("a", 3, 4000);

    // Both save 300 on three units, so the tie goes to the one listed first. The order of the list
    // therefore matters to the caller, and a later entry has to save strictly more, as the third
    // does with 301.
    std::vector<Promotion> list{first, second};
    EXPECT_EQ(bestPromotion(list, 1000, 3)->promotion().id, QStringLiteral("first"));
    list.push_back(third);
    const std::optional<AppliedPromotion> best = bestPromotion(list, 1000, 3);
    EXPECT_EQ(best->promotion().id, QStringLiteral("third"));
    EXPECT_EQ(best->discount(), 301);
    EXPECT_EQ(best->label(), QStringLiteral("3 por $26.99"));
    // A promotion that saves nothing is not returned with a discount of 0; the result is empty,
    // just as for an empty list.
    EXPECT_FALSE(bestPromotion(std::vector<Promotion>{dearer}, 1000, 3).has_value());
    EXPECT_FALSE(bestPromotion({}, 1000, 3).has_value());
}

TEST(Promotion, activeOnDayAndHourWindow)
{
    Promotion promotion = bundleOf("a", 2, 1500);
    promotion.endsAt = QDate(2025, 3, 7);
    promotion.hourFrom = 8;
    promotion.hourTo = 12;
    struct Row
    {
        const char *name;
        QDateTime time;
        bool expected;
    };
    // The last day counts in full, whereas the closing hour does not: 11:59 is inside a window
    // from 8 to 12 and 12:00 is outside.
    const Row rows[] = {
        {"inside the window on the last day", QDateTime(QDate(2025, 3, 7), QTime(11, 59)), true},
        {"window end is exclusive", QDateTime(QDate(2025, 3, 7), QTime(12, 0)), false},
        {"before the window", QDateTime(QDate(2025, 3, 7), QTime(7, 59)), false},
        {"after the last day", QDateTime(QDate(2025, 3, 8), QTime(9, 0)), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(promotion.activeOn(row.time), row.expected);
    }
    // With one end of the window missing there is no hour limit at all, so 23:59 passes although
    // hourTo is still 12.
    promotion.hourFrom.reset();
    EXPECT_TRUE(promotion.activeOn(QDateTime(QDate(2025, 3, 7), QTime(23, 59))));
    // A window from 12 to 8 does not wrap past midnight; if it did, 13:00 would be inside.
    promotion.hourFrom = 12;
    promotion.hourTo = 8;
    EXPECT_FALSE(promotion.activeOn(QDateTime(QDate(2025, 3, 7), QTime(13, 0))));
    EXPECT_FALSE(promotion.copyWith(false).activeOn(QDateTime(QDate(2025, 1, 1), QTime(10, 0))));
}

TEST(Promotion, validateReportsTheFirstBrokenRule)
{
    struct Row
    {
        const char *name;
        Promotion promotion;
        qint64 regular;
        std::optional<PromotionRule> expected;
    };
    // A quantity of 0 would break the whole-units rule too, yet the missing quantity is reported,
    // so the order of the checks is part of the result. A bundle needs a whole number of at least
    // 2, while a threshold may be fractional. An equal price is refused: 3 × 1000 = 3000 is not
    // cheaper, 2999 is.
    const Row rows[] = {
        {"no quantity", bundleOf("a", 0, 100), 1000, PromotionRule::quantityRequired},
        {"bundle of a fraction", bundleOf("a", 2.5, 100), 1000, PromotionRule::bundleNeedsWholeUnits},
        {"bundle of one", bundleOf("a", 1, 100), 1000, PromotionRule::bundleNeedsWholeUnits},
        {"no price", bundleOf("a", 3, 0), 1000, PromotionRule::priceRequired},
        {"bundle not cheaper", bundleOf("a", 3, 3000), 1000, PromotionRule::notCheaper},
        {"threshold not cheaper", fromQuantityOf("a", 6, 1000), 1000, PromotionRule::notCheaper},
        {"fractional threshold is fine", fromQuantityOf("a", 0.5, 900), 1000, std::nullopt},
        {"valid bundle", bundleOf("a", 3, 2999), 1000, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.promotion.validate(row.regular), row.expected);
    }
}

TEST(Promotion, labels)
{
    Promotion bundle = bundleOf("a", 3, 5000);
    bundle.hourFrom = 8;
    bundle.hourTo = 12;
    EXPECT_EQ(bundle.label(), QStringLiteral("3 por $50.00, de 8:00 a 12:00"));
    // The currency code follows the amount directly, ahead of the hours or "c/u", and quantities
    // print without padding zeros.
    EXPECT_EQ(bundle.labelWithCode(QStringLiteral("MXN")),
              QStringLiteral("3 por $50.00 MXN, de 8:00 a 12:00"));
    EXPECT_EQ(fromQuantityOf("a", 1.5, 900).label(), QStringLiteral("Desde 1.5 a $9.00 c/u"));
    EXPECT_EQ(fromQuantityOf("a", 0.25, 900).labelWithCode(QStringLiteral("MXN")),
              QStringLiteral("Desde 0.25 a $9.00 MXN c/u"));
    EXPECT_EQ(bundleOf("a", 2, 100).toString(), QStringLiteral("Promotion(promo-a, 2 por $1.00)"));
}
