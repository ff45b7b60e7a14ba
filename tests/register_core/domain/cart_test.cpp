/*
 * Checks how the cart's list of lines changes as products are added, removed, cleared and
 * refreshed from the catalogue. Much of it turns on whether a line still has its catalogue price:
 * such a line absorbs further units and follows price changes. A line whose unitPrice was set
 * through lineAt is left alone by both. Clearing ends the sale but keeps the setup, so the same
 * cart can serve the next one.
 */
#include "domain/sale/cart.h"

#include "domain/base/errors.h"
#include "domain/sale/pricing_sources.h"
#include "domain_builders.h"

#include <gtest/gtest.h>

namespace {

// From 3 units on, each one costs 900 instead of 1000.
Product wholesaleProduct()
{
    Product product = productOf("a", 1000);
    product.wholesalePrice = 900;
    product.wholesaleMinQuantity = 3;
    return product;
}

} // namespace

TEST(Cart, addMergesIntoTheLineAtCatalogPriceAndRepricesIt)
{
    struct Row
    {
        const char *name;
        std::vector<double> adds;
        double quantity;
        qint64 unitPrice;
    };
    // The price follows the quantity after merging: 1 + 2 reaches the minimum of 3 and gives 900,
    // while 1 + 1 stays at 1000.
    const Row rows[] = {
        {"three at once", {3}, 3, 900}, {"one then two", {1, 2}, 3, 900}, {"one then one", {1, 1}, 2, 1000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        for (const double quantity : row.adds) {
            cart.add(wholesaleProduct(), quantity);
        }
        ASSERT_EQ(cart.lines().size(), 1u);
        EXPECT_DOUBLE_EQ(cart.lines()[0].quantity, row.quantity);
        EXPECT_EQ(cart.lines()[0].unitPrice, row.unitPrice);
    }
}

TEST(Cart, aLinePricedByHandNeverAbsorbsMore)
{
    Cart cart;
    cart.add(productOf("a", 1000), 1);
    cart.add(productOf("b", 500), 1);
    cart.setLineDiscount(0, Discount::percent(1000));
    cart.lineAt(0).unitPrice = 800;

    cart.add(productOf("a", 1000), 2);
    ASSERT_EQ(cart.lines().size(), 3u);
    EXPECT_EQ(cart.lines()[0].unitPrice, 800);
    EXPECT_DOUBLE_EQ(cart.lines()[0].quantity, 1);
    EXPECT_EQ(cart.lines()[2].unitPrice, 1000);
    EXPECT_DOUBLE_EQ(cart.lines()[2].quantity, 2);
    EXPECT_FALSE(cart.lines()[2].discount.has_value());

    cart.add(productOf("a", 1000), 1);
    EXPECT_EQ(cart.lines().size(), 3u);
    EXPECT_DOUBLE_EQ(cart.lines()[2].quantity, 3);
}

TEST(Cart, indexesOutsideTheListAreRangeErrors)
{
    Cart cart;
    cart.add(productOf("a", 1000), 1);
    // With a single line in the cart, 1 is already the first index past the end.
    for (const int index : {-1, 1, 5}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(cart.remove(index), RangeError);
        EXPECT_THROW(cart.setLineDiscount(index, std::nullopt), RangeError);
        EXPECT_THROW(cart.lineAt(index), RangeError);
    }
    EXPECT_EQ(cart.lines().size(), 1u);
    const SaleLine removed = cart.remove(0);
    EXPECT_EQ(removed.product().id, QStringLiteral("a"));
    EXPECT_TRUE(cart.isEmpty());
}

TEST(Cart, clearKeepsRoundingAndSources)
{
    const PromotionTable promotions({bundleOf("a", 2, 1500)});
    Cart cart;
    cart.setPromotions(promotions);
    cart.setRounding(CashRounding::peso);
    cart.add(productOf("a", 1000), 2);
    cart.setCustomerId(QStringLiteral("cliente-1"));
    cart.setNote(QStringLiteral("sin bolsa"));
    cart.setTicketDiscount(Discount::amount(100));

    cart.clear();
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_FALSE(cart.customerId().has_value());
    EXPECT_FALSE(cart.note().has_value());
    EXPECT_FALSE(cart.ticketDiscount().has_value());
    EXPECT_EQ(cart.rounding(), CashRounding::peso);

    // Adding the bundle again shows that the promotion source is still set after clear(): 2000 -
    // 1500 = 500.
    cart.add(productOf("a", 1000), 2);
    EXPECT_EQ(cart.pricing().promotionsTotal(), 500);
}

TEST(Cart, refreshProductsRepricesOnlyLinesAtCatalogPrice)
{
    Cart cart;
    cart.add(productOf("a", 1000), 1);   // re-priced
    cart.add(productOf("b", 500), 2);    // same price, new description
    cart.add(productOf("c", 700), 1);    // priced by hand
    cart.add(productOf("d", 300), 1);    // excluded by the caller
    cart.add(productOf("gone", 100), 1); // no longer in the catalogue
    cart.lineAt(2).unitPrice = 650;
    cart.setLineDiscount(0, Discount::amount(50));

    const auto lookup = [](const QString &id) -> std::optional<Product> {
        if (id == QLatin1String("a")) {
            return productOf("a", 1200);
        }
        if (id == QLatin1String("b")) {
            return productOf("b", 500, "Nuevo nombre");
        }
        if (id == QLatin1String("c") || id == QLatin1String("d")) {
            // A price as far off as 9999 would show at once if the hand-priced or the excluded
            // line were repriced.
            return productOf(id == QLatin1String("c") ? "c" : "d", 9999);
        }
        return std::nullopt;
    };
    const int changed = cart.refreshProducts(lookup, [](int index, const SaleLine &) { return index == 3; });

    EXPECT_EQ(changed, 1);
    EXPECT_EQ(cart.lines()[0].unitPrice, 1200);
    EXPECT_EQ(cart.lines()[0].discount, Discount::amount(50));
    EXPECT_EQ(cart.lines()[1].product().description, QStringLiteral("Nuevo nombre"));
    EXPECT_DOUBLE_EQ(cart.lines()[1].quantity, 2);
    EXPECT_EQ(cart.lines()[2].unitPrice, 650);
    EXPECT_EQ(cart.lines()[3].unitPrice, 300);
    EXPECT_EQ(cart.lines()[4].unitPrice, 100);
}
