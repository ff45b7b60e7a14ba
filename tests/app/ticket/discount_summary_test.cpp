/*
 * Checks how the discounts of a sale become labelled rows, from a live cart's pricing and from the
 * JSON payload of a stored sale. Both ways should give the same order: promotions, line discounts,
 * ticket discount, rounding. Discounts show as negative amounts, rounding keeps its own sign, and
 * a kind that comes to zero gets no row. The last test covers the amount shown for a single stored
 * line.
 */
#include "ticket/discount_summary.h"

#include "domain/sale/cart.h"
#include "domain/sale/pricing_sources.h"
#include "l10n/app_localizations.h"
#include "register_core/domain/domain_builders.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<DiscountSummaryRow>;

} // namespace

TEST(DiscountSummaryRows, listEachAdjustmentOfTheCartInItsOrder)
{
    // Two of "a" cost 20000 apart and 18000 as a bundle, which gives the -2000 of the promotions
    // row.
    const PromotionTable promotions({bundleOf("a", 2, 18000)});
    Cart cart;
    cart.setPromotions(promotions);
    EXPECT_EQ(discountSummaryRows(cart.pricing()), Rows{}) << "an empty cart";
    cart.add(productOf("a", 10000), 2);
    cart.add(productOf("b", 5000), 1);
    cart.add(productOf("c", 5000), 1);
    // Index 1 is product "b", the second one added, and its 500 becomes the line discounts row.
    // `Discount::percent` counts in hundredths of a percent, so 1000 reads as 10% in the label.
    cart.setLineDiscount(1, Discount::amount(500));
    cart.setTicketDiscount(Discount::percent(1000));
    cart.setRounding(CashRounding::peso);

    const CartPricing pricing = cart.pricing();
    // With a rounding of zero the expected last row would not be there, so the prices above must
    // not add up to a whole peso. Check this when changing them.
    ASSERT_NE(pricing.rounding(), 0) << "the test needs a rounding";
    // The ticket discount and the rounding are taken from the pricing, so this pins their sign,
    // label and place, not how they are calculated.
    const Rows expected{{-2000, QStringLiteral("Promociones")},
                        {-500, QStringLiteral("Descuentos por partida")},
                        {-pricing.ticketDiscountAmount(), QStringLiteral("Descuento 10%")},
                        {pricing.rounding(), QStringLiteral("Redondeo")}};
    EXPECT_EQ(discountSummaryRows(pricing), expected);
    const AppLocalizationsEn english;
    const Rows inEnglish{{-2000, QStringLiteral("Promotions")},
                         {-500, QStringLiteral("Line discounts")},
                         {-pricing.ticketDiscountAmount(), QStringLiteral("Discount 10%")},
                         {pricing.rounding(), QStringLiteral("Rounding")}};
    // Without a second argument the labels come out in Spanish; the amounts are the same in both
    // languages.
    EXPECT_EQ(discountSummaryRows(pricing, &english), inEnglish);
}

TEST(DiscountSummaryRows, readStoredSalesOldAndNew)
{
    struct Row
    {
        const char *name;
        const char *payload;
        Rows expected;
    };
    // With the split, the lines are summed by kind: 500 + 300 = 800 for promotions. The older form
    // has one `discount` per line that includes the ticket discount, so 600 + 250 - 300 = 550 is
    // left for promotions. In the unlabelled case 100 - 100 leaves nothing, so the promotions row
    // is gone. 99.5 becomes 100 and -0.5 becomes -1.
    const Row rows[] = {
        {"with the split",
         R"({"lines":[{"promotionDiscount":500,"manualDiscount":200,"ticketDiscountShare":100},
                      {"promotionDiscount":300,"ticketDiscountShare":50}],
             "ticketDiscount":150,"ticketDiscountLabel":"10%","rounding":-40})",
         {{-800, QStringLiteral("Promociones")},
          {-200, QStringLiteral("Descuentos por partida")},
          {-150, QStringLiteral("Descuento 10%")},
          {-40, QStringLiteral("Redondeo")}}},
        {"older sale, ticket discount taken back out",
         R"({"lines":[{"promotion":{"id":"p"},"discount":600},{"promotion":null,"discount":250}],
             "ticketDiscount":300,"ticketDiscountLabel":"$3.00"})",
         {{-550, QStringLiteral("Promociones")}, {-300, QStringLiteral("Descuento $3.00")}}},
        {"numbers rounded half away from zero, nulls as zero",
         R"({"lines":[{"promotionDiscount":99.5,"manualDiscount":null}],"rounding":-0.5})",
         {{-100, QStringLiteral("Promociones")}, {-1, QStringLiteral("Redondeo")}}},
        {"a ticket discount without a label",
         R"({"lines":[{"discount":100}],"ticketDiscount":100})",
         {{-100, QStringLiteral("Descuento")}}},
        {"no lines at all", R"({"ticketDiscount":null})", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(discountSummaryRowsFromPayload(parseJson(row.payload)), row.expected);
    }
}

TEST(ShownAmountFromPayloadLine, isTheGrossLessTheLinesOwnDiscounts)
{
    struct Row
    {
        const char *line;
        qint64 expected;
    };
    // A line's `discount` includes its share of the ticket discount, which is added back: 2500 -
    // 300 + 100 = 2300. Half of 999 is 499.5 and rounds up to 500. Missing fields count as zero.
    const Row rows[] = {
        {R"({"unitPrice":1250,"quantity":2,"discount":300,"ticketDiscountShare":100})", 2300},
        {R"({"unitPrice":1250,"quantity":2})", 2500},
        {R"({"unitPrice":999,"quantity":0.5})", 500},
        {R"({})", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(shownAmountFromPayloadLine(parseJson(row.line)), row.expected);
    }
}
