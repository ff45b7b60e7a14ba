/*
 * Pins the Spanish texts that quantities turn into: one quantity with its unit, a number cut to
 * the decimals it needs, and the count line of a cart. The tests are table driven: a loop feeds a
 * row's inputs to the function, and SCOPED_TRACE names the row so that a failure points at its
 * case. The cart table builds products with soldBy and adds them to a Cart, which the piece count
 * and the caption then both read.
 */
#include "domain/catalog/unit_quantity.h"

#include "domain/sale/cart.h"
#include "domain/sale/cart_count.h"
#include "domain_builders.h"

#include <gtest/gtest.h>

namespace {

// The unit is set last, since it decides whether a cart line is counted or weighed.
Product soldBy(const char *id, const char *unit)
{
    Product product = productOf(id, 1000);
    product.unit = QString::fromLatin1(unit);
    return product;
}

} // namespace

TEST(UnitQuantity, aWeightOrVolumeReadsInItsUnitAndACountInPieces)
{
    struct Row
    {
        const char *unit;
        double quantity;
        const char *withUnit, *shortUnit;
    };
    // A weight or volume keeps three decimals even when whole, so 1 kg reads 1.000 kg. A count
    // drops them, and just the exact value 1 takes the singular: 0 and 2.5 read piezas.
    const Row rows[] = {{"kg", 0.5, "0.500 kg", "kg"},       {"kg", 1, "1.000 kg", "kg"},
                        {"liter", 1.25, "1.250 L", "L"},     {"unit", 1, "1 pieza", "pzas"},
                        {"unit", 3, "3 piezas", "pzas"},     {"unit", 0, "0 piezas", "pzas"},
                        {"unit", 2.5, "2.5 piezas", "pzas"}, {"service", 1, "1 pieza", "pzas"},
                        {"", 2, "2 piezas", "pzas"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.unit) + " " + std::to_string(row.quantity));
        EXPECT_EQ(quantityWithUnit(row.quantity, QString::fromLatin1(row.unit)),
                  QString::fromUtf8(row.withUnit));
        EXPECT_EQ(unitShortOf(QString::fromLatin1(row.unit)), QString::fromUtf8(row.shortUnit));
    }
}

TEST(UnitQuantity, aTrimmedQuantityNeverEndsInABarePoint)
{
    struct Row
    {
        double quantity;
        int decimals;
        const char *text;
    };
    // Rounding comes before trimming: 6.001 at 2 decimals becomes 6.00, then 6. The zeros of 100
    // are not decimals and must survive, and -0.001 rounds to a zero that must not keep its minus
    // sign.
    const Row rows[] = {{6.001, 2, "6"}, {6.0001, 3, "6"}, {2.5, 2, "2.5"},  {0.125, 3, "0.125"},
                        {100, 0, "100"}, {100, 2, "100"},  {-0.001, 2, "0"}, {-1.25, 2, "-1.25"},
                        {1.999, 2, "2"}, {0.35, 3, "0.35"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.quantity) + " at " + std::to_string(row.decimals));
        EXPECT_EQ(trimmedQuantityText(row.quantity, row.decimals), QString::fromUtf8(row.text));
    }
}

// A weighed line counts as one piece for the clear-cart question; the captions count only what is
// sold by the piece and say what the weighed goods weigh.
TEST(CartCount, countsPiecesOrSaysTheWeightOfACartOfWeighedGoods)
{
    struct Row
    {
        const char *name;
        std::vector<std::pair<Product, double>> lines;
        int pieces;
        const char *text;
    };
    // The two results can differ: 2 units and 1.25 kg make 3 pieces, as the weighed line adds one,
    // while the caption says 2 piezas. The caption's order is pieces, kilos, litres, even where
    // the kilos were added first.
    const Row rows[] = {
        {"empty", {}, 0, "0 piezas"},
        {"half a kilo", {{soldBy("q", "kg"), 0.5}}, 1, "0.500 kg"},
        {"two weighed lines add up", {{soldBy("q", "kg"), 0.5}, {soldBy("j", "kg"), 0.75}}, 2, "1.250 kg"},
        {"kilos and litres apart",
         {{soldBy("q", "kg"), 0.5}, {soldBy("l", "liter"), 2}},
         2,
         "0.500 kg · 2.000 L"},
        {"litres alone", {{soldBy("l", "liter"), 1}}, 1, "1.000 L"},
        {"units and a bulk line",
         {{soldBy("a", "unit"), 2}, {soldBy("q", "kg"), 1.25}},
         3,
         "2 piezas · 1.250 kg"},
        {"a quarter kilo and one piece",
         {{soldBy("q", "kg"), 0.25}, {soldBy("a", "unit"), 1}},
         2,
         "1 pieza · 0.250 kg"},
        {"a piece, kilos and litres",
         {{soldBy("a", "unit"), 1}, {soldBy("q", "kg"), 0.5}, {soldBy("l", "liter"), 2}},
         3,
         "1 pieza · 0.500 kg · 2.000 L"},
        {"one unit", {{soldBy("a", "unit"), 1}}, 1, "1 pieza"},
        {"half a unit rounds up", {{soldBy("a", "unit"), 0.5}, {soldBy("b", "unit"), 2}}, 3, "3 piezas"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        for (const auto &[product, quantity] : row.lines) {
            cart.add(product, quantity);
        }
        EXPECT_EQ(piecesIn(cart), row.pieces);
        EXPECT_EQ(cartCountText(cart), QString::fromUtf8(row.text));
    }
}
