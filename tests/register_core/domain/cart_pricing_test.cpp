/*
 * Prices small carts and compares gross, promotion, manual discount and ticket share line by line,
 * and then the totals. The expected numbers fix the order of the steps: promotions and kit combos
 * come off the gross first, the manual discount off what is left, the ticket discount is spread
 * over the remaining amounts, and cash rounding comes last. Money is in whole cents and
 * percentages in hundredths of a percent, so 1000 means 10 %. One promotion source reuses its
 * answer, to check that priced lines hold their own copy.
 */
#include "domain/sale/cart.h"
#include "domain/sale/pricing_sources.h"
#include "domain_builders.h"

#include <gtest/gtest.h>

namespace {

KitCombo comboOf(const char *name, std::vector<std::pair<QString, double>> components, qint64 price)
{
    return KitCombo{QString::fromUtf8(name), std::move(components), price};
}

// Gross, promotion, manual discount and ticket share of each line, for one-line comparisons.
std::string describe(const CartPricing &pricing)
{
    std::string text;
    for (const PricedLine &line : pricing.lines()) {
        // Each line ends with a blank, the last one too, so the expected strings need theirs.
        text += std::to_string(line.gross) + "/" + std::to_string(line.promotionDiscount()) + "/"
                + std::to_string(line.lineDiscount) + "/" + std::to_string(line.ticketDiscountShare) + " ";
    }
    return text;
}

} // namespace

TEST(CartPricing, linePricesPromotionsAndManualDiscounts)
{
    Product bulk = productOf("queso", 1050);
    bulk.unit = QStringLiteral("kg");
    const PromotionTable promotions({bundleOf("a", 1, 800), bundleOf("b", 2, 1500)});

    struct Row
    {
        const char *name;
        std::function<void(Cart &)> fill;
        const char *lines;
    };
    // In the first row 1050 times 0.333 is 349.65, which becomes 350.
    const Row rows[] = {
        {"bulk gross rounds half away", [&](Cart &cart) { cart.add(bulk, 0.333); }, "350/0/0/0 "},
        {"percent on what the promotion leaves",
         [](Cart &cart) {
             cart.add(productOf("a", 1000), 1);
             // The 10 % is taken of the 800 left after the promotion, giving 80 and not 100.
             cart.setLineDiscount(0, Discount::percent(1000));
         },
         "1000/200/80/0 "},
        {"amount capped at the rest",
         [](Cart &cart) {
             cart.add(productOf("a", 1000), 1);
             // Only 800 is left after the promotion, so the 5000 is cut to that and the line ends
             // at 0.
             cart.setLineDiscount(0, Discount::amount(5000));
         },
         "1000/200/800/0 "},
        {"promotion uses the price charged",
         [](Cart &cart) {
             cart.add(productOf("b", 1000), 2);
             // At 900 the gross is 1800, so the bundle price of 1500 saves 300 instead of the 500
             // it would save at catalogue price.
             cart.lineAt(0).unitPrice = 900;
         },
         "1800/300/0/0 "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        cart.setPromotions(promotions);
        row.fill(cart);
        EXPECT_EQ(describe(cart.pricing()), row.lines);
    }
}

TEST(CartPricing, ticketDiscountIsSpreadByLargestRemainder)
{
    Cart cart;
    cart.add(productOf("a", 333), 1);
    cart.add(productOf("b", 333), 1);
    cart.add(productOf("c", 334), 1);
    // 10 % of 1000 is 100. The exact shares are 33.3, 33.3 and 33.4; rounded down they add up to
    // 99, and the missing cent goes to the third line, which has the largest remainder.
    cart.setTicketDiscount(Discount::percent(1000));
    const CartPricing pricing = cart.pricing();
    EXPECT_EQ(describe(pricing), "333/0/0/33 333/0/0/33 334/0/0/34 ");
    EXPECT_EQ(pricing.ticketDiscountAmount(), 100);
    EXPECT_EQ(pricing.total(), 900);
    // The amount shown for a line leaves out its ticket share, while discount() includes it.
    EXPECT_EQ(pricing.lines()[2].shownAmount(), 334);
    EXPECT_EQ(pricing.lines()[2].discount(), 34);

    // A line at net 0 takes no share, and the amount never exceeds what the lines hold.
    cart.setLineDiscount(0, Discount::percent(10000));
    cart.setTicketDiscount(Discount::amount(5000));
    EXPECT_EQ(describe(cart.pricing()), "333/0/333/0 333/0/0/333 334/0/0/334 ");
    EXPECT_EQ(cart.pricing().total(), 0);
}

TEST(CartPricing, cashRoundingAlwaysGoesDown)
{
    struct Row
    {
        const char *name;
        CashRounding rounding;
        qint64 price;
        std::optional<Discount> ticket;
        qint64 expectedRounding, expectedTotal;
    };
    // The step is 50 for fiftyCents and 100 for peso, and what lies above a step is dropped: 12349
    // loses 49 even though 12350 is nearer. A ticket discount of 37 brings 12337 to 12300 before
    // rounding, so nothing more comes off.
    const Row rows[] = {
        {"fifty cents", CashRounding::fiftyCents, 12337, std::nullopt, -37, 12300},
        {"fifty cents just below a step", CashRounding::fiftyCents, 12349, std::nullopt, -49, 12300},
        {"peso", CashRounding::peso, 12399, std::nullopt, -99, 12300},
        {"already on a step", CashRounding::peso, 12300, std::nullopt, 0, 12300},
        {"no rounding", CashRounding::none, 12337, std::nullopt, 0, 12337},
        {"after the ticket discount", CashRounding::peso, 12337, Discount::amount(37), 0, 12300},
        {"nothing to round", CashRounding::peso, 1000, Discount::percent(10000), 0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        cart.setRounding(row.rounding);
        cart.setTicketDiscount(row.ticket);
        cart.add(productOf("a", row.price), 1);
        EXPECT_EQ(cart.pricing().rounding(), row.expectedRounding);
        EXPECT_EQ(cart.total(), row.expectedTotal);
    }
}

// Combos are tried in list order and use up quantities. Doble takes both units of a and saves 500,
// which leaves none for Desayuno, although two sets of that would have saved 600.
TEST(CartPricing, kitCombosAreGreedyAndSitOnTheFirstFreeLine)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    struct Row
    {
        const char *name;
        qint64 priceA, priceB;
        std::vector<KitCombo> combos;
        std::function<void(Cart &)> extra;
        const char *lines;
    };
    // The starting cart holds two of a and two of b. In the first row one set saves 1800 - 1500 =
    // 300 and two save 600, split by regular value: 600 * 2000 / 3600 gives 333, and b gets 267.
    // Splitting and rounding set by set would give 334 and 266.
    const Row rows[] = {
        {"saving spread by regular price",
         1000,
         800,
         {comboOf("Desayuno", {{a, 1}, {b, 1}}, 1500)},
         nullptr,
         "2000/333/0/0 1600/267/0/0 "},
        {"large saving",
         5000,
         4000,
         {comboOf("Desayuno", {{a, 1}, {b, 1}}, 1000)},
         nullptr,
         "10000/8889/0/0 8000/7111/0/0 "},
        {"a combo with no saving is skipped",
         1000,
         800,
         {comboOf("Caro", {{a, 1}, {b, 1}}, 1800)},
         nullptr,
         "2000/0/0/0 1600/0/0/0 "},
        {"the first combo consumes A, the second is skipped",
         1000,
         800,
         {comboOf("Doble", {{a, 2}}, 1500), comboOf("Desayuno", {{a, 1}, {b, 1}}, 1500)},
         nullptr,
         "2000/500/0/0 1600/0/0/0 "},
        {"a missing component means no set",
         1000,
         800,
         {comboOf("Triple", {{a, 1}, {b, 1}, {c, 1}}, 100)},
         nullptr,
         "2000/0/0/0 1600/0/0/0 "},
        {"a line with a manual discount takes no part",
         1000,
         800,
         {comboOf("Desayuno", {{a, 1}, {b, 1}}, 1500)},
         [](Cart &cart) { cart.setLineDiscount(1, Discount::amount(100)); },
         "2000/0/0/0 1600/0/100/0 "},
        {"quantities of later free lines add up on the first",
         1000,
         800,
         {comboOf("Desayuno", {{a, 1}, {b, 1}}, 1500)},
         [](Cart &cart) {
             cart.lineAt(0).quantity = 1;
             cart.appendLine(SaleLine(productOf("a", 1000), 1, 1000));
         },
         "1000/333/0/0 1600/267/0/0 1000/0/0/0 "},
        {"an empty combo and one of zero quantity are left out",
         1000,
         800,
         {comboOf("Vacio", {}, 100), comboOf("Cero", {{a, 0}}, 100)},
         nullptr,
         "2000/0/0/0 1600/0/0/0 "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const KitComboList combos(row.combos);
        Cart cart;
        cart.setKitCombos(combos);
        cart.add(productOf("a", row.priceA), 2);
        cart.add(productOf("b", row.priceB), 2);
        // Rows without an extra step hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (row.extra) {
            row.extra(cart);
        }
        EXPECT_EQ(describe(cart.pricing()), row.lines);
    }
}

TEST(CartPricing, comboShowsAsAKitPromotionLabelledWithTheComboName)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    const KitComboList combos({comboOf("Uno", {{a, 1}, {b, 1}}, 1500), comboOf("Dos", {{a, 1}}, 900)});
    const PromotionTable promotions({bundleOf("c", 2, 100)});
    Cart cart;
    cart.setKitCombos(combos);
    cart.setPromotions(promotions);
    cart.add(productOf("a", 1000), 2);
    cart.add(productOf("b", 800), 1);
    cart.add(productOf("c", 1000), 2);

    const CartPricing pricing = cart.pricing();
    const AppliedPromotion &onA = *pricing.lines()[0].promo;
    // A combo is reported as a promotion with the fixed id kit and price 0, so the saving has to
    // be read from discount() and not worked out from that price.
    EXPECT_EQ(onA.promotion().id, QStringLiteral("kit"));
    EXPECT_EQ(onA.promotion().productId, QStringLiteral("a"));
    EXPECT_EQ(onA.promotion().kind, PromotionKind::bundle);
    EXPECT_DOUBLE_EQ(onA.promotion().quantity, 2);
    EXPECT_EQ(onA.promotion().price, 0);
    EXPECT_EQ(onA.label(), QStringLiteral("Paquete Dos")); // the later combo's label wins
    EXPECT_EQ(onA.discount(), 167 + 100);
    EXPECT_EQ(pricing.lines()[1].promo->label(), QStringLiteral("Paquete Uno"));
    EXPECT_EQ(pricing.lines()[2].promo->promotion().id, QStringLiteral("promo-c"));
    EXPECT_EQ(pricing.lines()[2].lineDiscount, 0);
}

TEST(CartPricing, totalsAddUp)
{
    const PromotionTable promotions({bundleOf("a", 3, 5000)});
    Cart cart;
    cart.setPromotions(promotions);
    cart.setRounding(CashRounding::fiftyCents);
    // Four units hold one bundle of three, which saves 6000 - 5000 = 1000, and the fourth stays at
    // full price.
    cart.add(productOf("a", 2000), 4);
    cart.add(productOf("b", 999), 1);
    cart.setLineDiscount(1, Discount::amount(99));
    // The 5 % is taken of 8999 - 1000 - 99 = 7900, which gives 395. The net of 7505 then rounds
    // down to 7500.
    cart.setTicketDiscount(Discount::percent(500));

    const CartPricing pricing = cart.pricing();
    EXPECT_EQ(pricing.subtotal(), 8999);
    EXPECT_EQ(pricing.promotionsTotal(), 1000);
    EXPECT_EQ(pricing.lineDiscountsTotal(), 99);
    EXPECT_EQ(pricing.ticketDiscountAmount(), 395);
    EXPECT_EQ(pricing.discountTotal(), 1494);
    EXPECT_EQ(pricing.net(), 7505);
    EXPECT_EQ(pricing.rounding(), -5);
    EXPECT_EQ(pricing.total(), 7500);
    // Rounding is added here because it is already zero or negative.
    EXPECT_EQ(cart.total(), pricing.subtotal() + pricing.rounding() - pricing.promotionsTotal()
                                - pricing.lineDiscountsTotal() - pricing.ticketDiscountAmount());

    const CartPricing empty = Cart().pricing();
    EXPECT_EQ(empty.subtotal(), 0);
    EXPECT_EQ(empty.rounding(), 0);
    EXPECT_EQ(empty.total(), 0);
}

namespace {

// Answers from one slot it fills again at every call, as the promotion store does: what it
// answered before is valid only until the next question.
class OneAnswerPromotions final : public PromotionSource
{
public:
    explicit OneAnswerPromotions(std::vector<Promotion> promotions)
        : _promotions(std::move(promotions))
    {
    }

    std::span<const Promotion> promotionsFor(const QString &productId) const override
    {
        for (const Promotion &promotion : _promotions) {
            if (promotion.productId == productId) {
                // Overwriting the slot also changes what an earlier span shows, since that span
                // points at the same object.
                _answer = promotion;
                return {&_answer, 1};
            }
        }
        return {};
    }

private:
    std::vector<Promotion> _promotions;
    mutable Promotion _answer;
};

} // namespace

TEST(CartPricing, eachLineKeepsItsOwnPromotionWhenTheSourceAnswersFromOneSlot)
{
    const OneAnswerPromotions promotions({bundleOf("a", 2, 1500), bundleOf("b", 3, 2000)});
    Cart cart;
    cart.setPromotions(promotions);
    cart.add(productOf("a", 1000), 2);
    cart.add(productOf("b", 1000), 3);
    const CartPricing pricing = cart.pricing();
    ASSERT_EQ(pricing.lines().size(), 2U);
    ASSERT_TRUE(pricing.lines()[0].promo);
    ASSERT_TRUE(pricing.lines()[1].promo);
    EXPECT_EQ(pricing.lines()[0].promo->promotion().productId, QStringLiteral("a"));
    EXPECT_EQ(pricing.lines()[0].promo->label(), bundleOf("a", 2, 1500).label());
    EXPECT_EQ(pricing.lines()[1].promo->promotion().productId, QStringLiteral("b"));
    EXPECT_EQ(describe(pricing), "2000/500/0/0 3000/1000/0/0 ");
}

// The kind is said once: a kit whose own name already starts with the word "Paquete" is labelled
// by its name alone, never "Paquete Paquete …".
TEST(CartPricing, aComboNamedAsAPackageIsLabelledWithItsNameOnce)
{
    struct Row
    {
        const char *name, *label;
    };
    // The first word is compared whole and without regard to case: PAQUETE escolar stays as it is,
    // while Paquetería fina only begins with the same letters and still gets the prefix.
    const Row rows[] = {{"Refresco y jabón", "Paquete Refresco y jabón"},
                        {"Paquete refresco y jabón", "Paquete refresco y jabón"},
                        {"PAQUETE escolar", "PAQUETE escolar"},
                        {"Paquetería fina", "Paquete Paquetería fina"}};
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const KitComboList combos({comboOf(row.name, {{a, 1}, {b, 1}}, 1500)});
        Cart cart;
        cart.setKitCombos(combos);
        cart.add(productOf("a", 1000), 1);
        cart.add(productOf("b", 800), 1);
        const CartPricing pricing = cart.pricing();
        ASSERT_TRUE(pricing.lines()[0].promo.has_value());
        EXPECT_EQ(pricing.lines()[0].promo->label(), QString::fromUtf8(row.label));
        EXPECT_EQ(pricing.lines()[1].promo->label(), QString::fromUtf8(row.label));
    }
}
