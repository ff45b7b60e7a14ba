/*
 * Checks the quantities and totals of the shopping list without any widgets. Each test step works
 * on one logic object loaded with two supplier groups: reload() takes the groups and a cost
 * lookup, step() edits a quantity by product id, and the totals follow from both. Edits are kept
 * apart from the suggestions, which is why they survive a second reload.
 */
#include "ui/purchasing/purchase_orders_shopping_logic.h"

#include <gtest/gtest.h>

namespace {

SuggestedPurchase suggestion(const char *productId, qint64 quantity, qint64 unitCost)
{
    SuggestedPurchase made;
    made.productId = QString::fromUtf8(productId);
    made.description = made.productId;
    made.quantity = quantity;
    made.unitCost = unitCost;
    return made;
}

// Lala with milk (3 suggested) and cream (1); the group without supplier with salt (2).
std::vector<ShoppingListGroup> twoGroups()
{
    return {
        ShoppingListGroup{QStringLiteral("s-lala"),
                          QStringLiteral("Lala"),
                          {suggestion("leche", 3, 1500), suggestion("crema", 1, 900)}},
        ShoppingListGroup{std::nullopt, ShoppingListGroup::noSupplierName(), {suggestion("sal", 2, 700)}}};
}

} // namespace

TEST(ShoppingListLogic, stepsChangeOnlyTheQuantityAndTheTotalsUseTheStockCost)
{
    ShoppingListLogic logic;
    int costReads = 0;
    logic.reload(twoGroups(), [&costReads](const QString &productId) {
        ++costReads;
        return productId == QLatin1String("leche")   ? qint64(2000)
               : productId == QLatin1String("crema") ? 1000
                                                     : 0;
    });
    ASSERT_EQ(logic.rows().size(), 3U);
    // One read for each of the three rows. Rows are numbered across the groups: 0 is leche, 1 is
    // crema and 2 is sal, while groupTotal() takes the number of a group.
    EXPECT_EQ(costReads, 3);
    // The stock's cost, not the suggestion's: 3 × 2000 + 1 × 1000.
    EXPECT_EQ(logic.groupTotal(0), 7000);
    EXPECT_EQ(logic.rowCost(2), 0) << "a product without stock cost counts 0";

    logic.step(QStringLiteral("leche"), 1);
    EXPECT_EQ(logic.quantityOf(logic.suggestion(0)), 4);
    // 4 × 2000 + 1 × 1000.
    EXPECT_EQ(logic.groupTotal(0), 9000);
    EXPECT_EQ(costReads, 3) << "a step reads no cost again";

    // Starts from 1, so the second step has nothing left to take.
    logic.step(QStringLiteral("crema"), -1);
    logic.step(QStringLiteral("crema"), -1);
    EXPECT_EQ(logic.quantityOf(logic.suggestion(1)), 0) << "never below 0";
    // A product stepped down to 0 is still reported as edited; left out, it would return to its
    // suggested quantity.
    EXPECT_EQ(logic.editedIn(0),
              (QHash<QString, qint64>{{QStringLiteral("leche"), 4}, {QStringLiteral("crema"), 0}}));
    EXPECT_TRUE(logic.editedIn(1).isEmpty()) << "untouched products keep the suggested quantity";

    logic.reload(twoGroups(), [](const QString &) { return qint64(0); });
    EXPECT_EQ(logic.quantityOf(logic.suggestion(0)), 4) << "edits outlive a reload";
}
