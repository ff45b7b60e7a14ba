/*
 * Checks the pricing side of a product: when the wholesale price takes over, which tax rate
 * applies, what a modified copy keeps, and how margin and price follow from cost. Prices are whole
 * numbers, so the cases concentrate on thresholds and rounding.
 */
#include "domain/catalog/product.h"

#include "domain_builders.h"

#include <gtest/gtest.h>

TEST(Product, wholesalePriceAppliesOnlyFromItsMinimumQuantity)
{
    struct Row
    {
        const char *name;
        std::optional<qint64> wholesale;
        double minimum, quantity;
        qint64 expected;
    };
    // The minimum is inclusive: 3 gets 900 while 2.999 still pays 1000. A minimum or wholesale
    // price of 0 counts as not set, so it can never make goods free.
    const Row rows[] = {{"below the minimum", 900, 3, 2.999, 1000},
                        {"at the minimum", 900, 3, 3, 900},
                        {"above the minimum", 900, 3, 10, 900},
                        {"no minimum never wholesale", 900, 0, 100, 1000},
                        {"zero wholesale price never applies", 0, 3, 5, 1000},
                        {"no wholesale price", std::nullopt, 3, 5, 1000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Product product = productOf("a", 1000);
        product.wholesalePrice = row.wholesale;
        product.wholesaleMinQuantity = row.minimum;
        EXPECT_EQ(product.unitPriceFor(row.quantity), row.expected);
    }
}

TEST(Product, bulkUnitsAndTaxRate)
{
    Product product = productOf("a", 1000);
    for (const char *unit : {"unit", "service"}) {
        product.unit = QString::fromLatin1(unit);
        EXPECT_FALSE(product.isBulk()) << unit;
    }
    for (const char *unit : {"kg", "liter"}) {
        product.unit = QString::fromLatin1(unit);
        EXPECT_TRUE(product.isBulk()) << unit;
    }

    const TaxRate standard = TaxRate::of(1600);
    // With no rate of its own the product takes the fallback. A rate of 0 is a real rate and must
    // not fall back, and the exempt flag wins even over an explicit 1600.
    EXPECT_EQ(product.taxRateOr(TaxRate::of(800)).code, QStringLiteral("iva8"));
    product.taxRate = 0;
    EXPECT_EQ(product.taxRateOr(standard).code, QStringLiteral("iva0"));
    product.taxRate = 1600;
    product.taxExempt = true;
    EXPECT_EQ(product.taxRateOr(standard).code, QStringLiteral("exempt"));
}

TEST(Product, copyWithKeepsEveryOtherField)
{
    Product product = productOf("a", 1000);
    product.note = QStringLiteral("frágil");
    product.requiresId = true;
    product.basePrice = 1100;
    product.baseWholesalePrice = 950;
    product.department = QStringLiteral("Lácteos");

    // The empty third argument leaves the price at 1000. Comparing whole products afterwards
    // catches a field the copy forgets.
    const Product copy = product.copyWith(QStringLiteral("999"), 400, std::nullopt);
    EXPECT_EQ(copy.code, QStringLiteral("999"));
    EXPECT_EQ(copy.cost, 400);
    EXPECT_EQ(copy.price, 1000);
    Product expected = product;
    expected.code = QStringLiteral("999");
    expected.cost = 400;
    EXPECT_EQ(copy, expected);
}

TEST(Product, marginsAndPricesFromCost)
{
    EXPECT_EQ(marginPercentOf(0, 100), std::nullopt);
    EXPECT_EQ(marginPercentOf(-5, 100), std::nullopt);
    EXPECT_EQ(marginPercentOf(80, 100), 25);
    // Margin is measured against cost: (100 - 300) / 300 is -66.7 %, rounded to -67. A cost of
    // zero or less has no margin, which avoids dividing by it.
    EXPECT_EQ(marginPercentOf(300, 100), -67);
    EXPECT_EQ(marginPercentOf(8, 9), 13); // 12.5 rounds away from zero
    EXPECT_EQ(priceFromCost(80, 25), 100);
    // 333 × 1.30 = 432.9, which rounds to 433.
    EXPECT_EQ(priceFromCost(333, 30), 433);
    EXPECT_EQ(priceFromCost(10, 5), 11); // 10.5
}
