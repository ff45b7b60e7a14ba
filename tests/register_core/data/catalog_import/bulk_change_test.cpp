/*
 * Checks planBulkChange, which takes products and one kind of change and returns a plan item per
 * product, with the product before, the product after and a reason if it is skipped. The price
 * kinds run as a parameterised table, while tax, department and ordering have their own tests. In
 * the skipped price cases the product after equals the product before, so a plan can be shown
 * without hiding rows that will not change.
 */
#include "data/catalog_import/bulk_change.h"

#include <gtest/gtest.h>

namespace {

// A product with just the fields the plans look at. A cost or price of 0 stands for none, as the
// reasons "no tiene costo" and "no tiene precio" show.
Product bulkProduct(qint64 price, qint64 cost = 0)
{
    Product product;
    product.id = QStringLiteral("p1");
    product.code = QStringLiteral("7501");
    product.description = QStringLiteral("Leche");
    product.price = price;
    product.cost = cost;
    return product;
}

// One row of the price table. The name also becomes part of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct PriceCase
{
    const char *name;
    BulkChange change;
    qint64 price;
    qint64 cost;
    // The new price, or the reason the product stays.
    std::optional<qint64> planned;
    // Read only when planned is empty; the rows with a planned price leave it blank.
    const char *reason;
};

class BulkPriceTable : public ::testing::TestWithParam<PriceCase>
{
};

TEST_P(BulkPriceTable, plansThePriceOrSaysWhyNot)
{
    const PriceCase &row = GetParam();
    const Product product = bulkProduct(row.price, row.cost);
    const std::vector<BulkPlanItem> plan = planBulkChange({product}, row.change);
    ASSERT_EQ(plan.size(), 1U);
    EXPECT_EQ(plan[0].before, product);
    if (row.planned) {
        // The reason is dereferenced only if the check fails, that is, when there is one, because
        // the streamed message is not evaluated on success.
        EXPECT_FALSE(plan[0].skipReason) << plan[0].skipReason->toStdString();
        EXPECT_EQ(plan[0].after.price, *row.planned);
        // A price change never touches the cost or anything else.
        Product same = plan[0].after;
        // With the price put back, one comparison covers all the other fields.
        same.price = product.price;
        EXPECT_EQ(same, product);
    } else {
        // Must stop here if there is no reason, since the next line dereferences it.
        ASSERT_TRUE(plan[0].skipReason);
        EXPECT_EQ(*plan[0].skipReason, QString::fromUtf8(row.reason));
        EXPECT_EQ(plan[0].after, product);
    }
}

// Prices are rounded to the nearest multiple of the step, halves up: 1999 plus 8% is 2158.92, so
// 2159 with step 1 and 2150 with step 50, and 1000 less 5% is 950, which goes back to 1000 with
// step 100 and is skipped as unchanged. The margin is added on top of the cost: 1234 plus 35% is
// 1665.90, so 1700. A result that rounds to zero is refused, as with 40 plus 20%, which is 48 and
// nearer to 0 than to 100.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BulkPriceTable,
    ::testing::Values(
        PriceCase{"up8toTheCent", ChangePriceByPercent{8, 1}, 1999, 0, 2159, ""},
        PriceCase{"up8toFifty", ChangePriceByPercent{8, 50}, 1999, 0, 2150, ""},
        PriceCase{"up8toFiftyRound", ChangePriceByPercent{8, 50}, 1000, 0, 1100, ""},
        PriceCase{"stepBelowOneCountsAsOne", ChangePriceByPercent{8, 0}, 1999, 0, 2159, ""},
        PriceCase{"down5ToThePesoUnchanged", ChangePriceByPercent{-5, 100}, 1000, 0, std::nullopt,
                  "el precio no cambia"},
        PriceCase{"almostAllOffHalfRoundsUp", ChangePriceByPercent{-99.5, 1}, 100, 0, 1, ""},
        PriceCase{"almostAllOffToZero", ChangePriceByPercent{-99.5, 1}, 50, 0, std::nullopt,
                  "el precio quedaría en cero"},
        PriceCase{"percentWithoutPrice", ChangePriceByPercent{8, 1}, 0, 500, std::nullopt, "no tiene precio"},
        PriceCase{"margin35ToThePeso", SetMargin{35, 100}, 1500, 1234, 1700, ""},
        PriceCase{"marginZeroIsTheCost", SetMargin{0, 1}, 1500, 1234, 1234, ""},
        PriceCase{"marginWouldGiveItAway", SetMargin{20, 100}, 100, 40, std::nullopt,
                  "el precio quedaría en cero"},
        PriceCase{"marginWithoutCost", SetMargin{30, 1}, 1500, 0, std::nullopt, "no tiene costo"},
        PriceCase{"marginAlreadyThere", SetMargin{35, 100}, 1700, 1234, std::nullopt,
                  "ya tiene esa ganancia"},
        PriceCase{"fixedPrice", SetPrice{1250}, 1000, 0, 1250, ""},
        PriceCase{"fixedPriceOnUnpriced", SetPrice{1250}, 0, 0, 1250, ""},
        PriceCase{"fixedPriceSame", SetPrice{1250}, 1250, 0, std::nullopt, "ya tiene ese precio"},
        PriceCase{"fixedPriceZero", SetPrice{0}, 1250, 0, std::nullopt, "el precio debe ser mayor que cero"}),
    [](const ::testing::TestParamInfo<PriceCase> &row) { return std::string(row.param.name); });

TEST(BulkTaxPlan, setsTheOwnRateOrTheExemptionUnlessAlreadySo)
{
    const TaxRate exempt = *TaxRate::byCode(QStringLiteral("exempt"));
    const TaxRate iva16 = *TaxRate::byCode(QStringLiteral("iva16"));
    Product storeRate = bulkProduct(1000);
    Product ownIva16 = storeRate;
    ownIva16.taxRate = 1600;
    Product isExempt = storeRate;
    isExempt.taxExempt = true;
    // Exempt and with a rate at once: the exemption wins, so setting iva16 still counts as a
    // change although the rate is already 1600.
    isExempt.taxRate = 1600;

    const std::vector<BulkPlanItem> toIva16 = planBulkChange({storeRate, ownIva16, isExempt}, SetTax{iva16});
    // The store's rate is not an own rate, even when it is the same figure.
    EXPECT_TRUE(toIva16[0].changes());
    EXPECT_EQ(toIva16[0].after.taxRate, 1600);
    EXPECT_FALSE(toIva16[0].after.taxExempt);
    EXPECT_EQ(toIva16[1].skipReason, QStringLiteral("ya tiene ese impuesto"));
    EXPECT_TRUE(toIva16[2].changes());
    EXPECT_FALSE(toIva16[2].after.taxExempt);

    const std::vector<BulkPlanItem> toExempt = planBulkChange({ownIva16, isExempt}, SetTax{exempt});
    EXPECT_TRUE(toExempt[0].changes());
    EXPECT_TRUE(toExempt[0].after.taxExempt);
    // The exemption also clears the product's own rate, so no old figure is left beside the flag.
    EXPECT_EQ(toExempt[0].after.taxRate, std::nullopt);
    EXPECT_EQ(toExempt[1].skipReason, QStringLiteral("ya tiene ese impuesto"));
}

// Case, accents and outer spaces are ignored when comparing, so "Lácteos" matches a stored
// "lacteos" and the product keeps its spelling. A new name is stored trimmed, with its inner
// spaces as typed, and a target of blanks only removes the department.
TEST(BulkDepartmentPlan, comparesFoldedAndStoresTheTrimmedName)
{
    Product bebidas = bulkProduct(1000);
    bebidas.department = QStringLiteral("Bebidas");
    Product lacteos = bulkProduct(1000);
    lacteos.department = QStringLiteral("lacteos");
    const Product none = bulkProduct(1000);

    struct Case
    {
        std::optional<QString> target;
        Product product;
        bool changes;
        // Checked only for rows that change; the others are checked by their reason.
        std::optional<QString> after;
    };
    const std::vector<Case> cases{
        {QStringLiteral("  bebidas "), bebidas, false, {}},
        {QStringLiteral("Lácteos"), lacteos, false, {}},
        {QString(), none, false, {}},
        {std::nullopt, none, false, {}},
        {QStringLiteral("  Frutas  y verduras "), bebidas, true, QStringLiteral("Frutas  y verduras")},
        {QStringLiteral("   "), bebidas, true, std::nullopt},
        {std::nullopt, lacteos, true, std::nullopt},
    };
    for (const Case &row : cases) {
        // The item is copied out of the temporary vector, which is gone after this statement.
        const BulkPlanItem item = planBulkChange({row.product}, SetDepartment{row.target})[0];
        const std::string label = row.target.value_or(QStringLiteral("<none>")).toStdString() + " on "
                                  + row.product.department.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(item.changes(), row.changes) << label;
        if (row.changes) {
            EXPECT_EQ(item.after.department, row.after) << label;
        } else {
            EXPECT_EQ(item.skipReason, QStringLiteral("ya está en ese departamento")) << label;
        }
    }
}

TEST(BulkPlan, keepsTheOrderAndLeavesExtraEmpty)
{
    std::vector<Product> products;
    // The product without a price sits in the middle, so a plan that dropped skipped products
    // would put 2200 at index 1 and fail. The plan must keep one item per product, in the order
    // given.
    for (const qint64 price : {1000, 0, 2000}) {
        Product product = bulkProduct(price);
        product.id = QString::number(price);
        products.push_back(product);
    }
    const std::vector<BulkPlanItem> plan = planBulkChange(products, ChangePriceByPercent{10, 1});
    ASSERT_EQ(plan.size(), 3U);
    EXPECT_EQ(plan[0].after.price, 1100);
    EXPECT_EQ(plan[1].skipReason, QStringLiteral("no tiene precio"));
    EXPECT_EQ(plan[2].after.price, 2200);
    for (const BulkPlanItem &item : plan) {
        EXPECT_FALSE(item.extra);
    }
}

} // namespace
