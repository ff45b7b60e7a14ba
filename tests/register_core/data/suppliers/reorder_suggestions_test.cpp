/*
 * Checks what the register proposes to buy, from whom and at what price, and how a proposal
 * becomes an order. The quantity follows from recent sales, the minimum stock, the stock on hand
 * and what sent orders still have to bring. Tests set up these inputs with direct rows and
 * deliveries, then ask for the suggestions again after a change. Grouped by supplier, the
 * suggestions form a shopping list, and one of its groups can be turned into a draft order.
 */
#include "data/sql_values.h"
#include "domain/base/errors.h"
#include "purchasing_fixture.h"
#include "support/wait_for_task.h"

namespace {

class Reorder : public Purchasing
{
protected:
    // Sales of the product spread over the last days, as the stock store books them.
    void sold(const char *productId, double quantity, qint64 daysAgo = 3)
    {
        // Only the movement row is written. The stock on hand stays as product set it, so a sale
        // made here changes the demand alone.
        SQLite::Statement insert(
            db.db(), "INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance, "
                     "occurred_at) VALUES (?, ?, 'sale', ?, ?, 0, ?)");
        // The counter keeps the movement ids apart when a test books several sales.
        insert.bind(1, "m" + std::to_string(++_movements));
        insert.bind(2, productId);
        insert.bind(3, quantity);
        insert.bind(4, -quantity);
        insert.bind(5, utf8(db.clock.now().plusDays(-daysAgo).toIso()));
        insert.exec();
    }

    std::optional<SuggestedPurchase> suggestionFor(const char *productId)
    {
        for (const SuggestedPurchase &suggestion : orders.suggested()) {
            if (suggestion.productId == QLatin1String(productId)) {
                return suggestion;
            }
        }
        return std::nullopt;
    }

    // A product without a suggestion counts as 0.
    qint64 quantityFor(const char *productId)
    {
        const std::optional<SuggestedPurchase> suggestion = suggestionFor(productId);
        return suggestion ? suggestion->quantity : 0;
    }

    int _movements = 0;
};

} // namespace

TEST_F(Reorder, aWeekOfSalesAndTheMinimumLessWhatIsOnHandAndOnItsWay)
{
    supplier("s1", "Díaz", {QStringLiteral("p1")});
    product("p1", "Arroz", 10, 4);
    // Minimum 10 less 4 on hand, with no sales yet.
    EXPECT_EQ(quantityFor("p1"), 6);

    sold("p1", 60);
    sold("p1", 500, 31); // older than a month
    // 60 sold in a month is 2 a day, so 14 for a week, and 14 + 10 - 4 = 20. The 500 sold 31 days
    // ago add nothing.
    EXPECT_EQ(quantityFor("p1"), 20);

    const PurchaseOrder draft = orders.create(QStringLiteral("s1"), {line("p1", 5, 1000)});
    // A draft is not on its way yet, so its 5 units are not subtracted.
    EXPECT_EQ(quantityFor("p1"), 20);

    waitForTask(orders.send(draft, nullptr, std::nullopt, PurchaseOrderChannel::printed));
    // Once sent, the 5 units count as on their way: 20 - 5 = 15.
    EXPECT_EQ(quantityFor("p1"), 15);

    deliver("s1", {line("p1", 5, 1000)}, draft.id);
    // The order is fully received, so nothing is on its way any more. deliver passes no stock
    // store, so 4 are still on hand and the result returns to 20.
    EXPECT_EQ(quantityFor("p1"), 20);
}

TEST_F(Reorder, productsWithNothingToOrderAreLeftOut)
{
    // With no minimum and no sales there is nothing to cover, even at a stock of -5. The service
    // is left out despite its minimum and its sales, and the full product because 10 - 10 leaves
    // 0.
    product("idle", "Sin movimiento", 0, -5);
    product("svc", "Servicio", 10, 0, 1000, "service");
    product("full", "Lleno", 10, 10);
    sold("svc", 30);
    EXPECT_TRUE(orders.suggested().empty());

    // Without the movements table there are no sales to read, and the suggestion rests on the
    // minimum alone: 3 - 1 = 2.
    db.db().exec("DROP TABLE stock_movements");
    product("low", "Bajo", 3, 1);
    ASSERT_EQ(orders.suggested().size(), 1u);
    EXPECT_EQ(quantityFor("low"), 2);
}

TEST_F(Reorder, theCheapestLatestPriceOfAnActiveLinkedSupplierWins)
{
    product("p1", "Aceite", 10, 0, 1300);
    supplier("a", "Abarrotes A", {QStringLiteral("p1")});
    supplier("b", "Bodega B", {QStringLiteral("p1")});
    supplier("c", "Central C"); // sells it but is not linked to it
    deliver("b", {line("p1", 1, 1100)});
    // Puts the second price of B after its first, so 1150 is its latest although 1100 was cheaper.
    db.clock.advanceSeconds(10);
    deliver("a", {line("p1", 1, 1200)});
    deliver("b", {line("p1", 1, 1150)});
    deliver("c", {line("p1", 1, 900)});

    // The comparison starts with the cheapest and includes C at 900, which is not linked to the
    // product; the suggestion below passes over C and takes B.
    const std::vector<SupplierPriceQuote> quotes = orders.compareSuppliers(QStringLiteral("p1"));
    ASSERT_EQ(quotes.size(), 3u);
    EXPECT_EQ(quotes[0].supplierId, QStringLiteral("c"));
    EXPECT_EQ(quotes[1].unitCost, 1150); // the latest price of B, not its cheapest
    // Four deliveries priced this product; the second argument caps the result.
    EXPECT_EQ(orders.priceHistory(QStringLiteral("p1"), 2).size(), 2u);

    std::optional<SuggestedPurchase> suggestion = suggestionFor("p1");
    ASSERT_TRUE(suggestion.has_value());
    EXPECT_EQ(suggestion->supplierId, QStringLiteral("b"));
    EXPECT_EQ(suggestion->unitCost, 1150);

    // With B inactive the choice moves to A at 1200, and not to the cheaper C.
    suppliers.deactivate(QStringLiteral("b"));
    suggestion = suggestionFor("p1");
    EXPECT_EQ(suggestion->supplierId, QStringLiteral("a"));
    EXPECT_EQ(suggestion->unitCost, 1200);
}

TEST_F(Reorder, theShoppingListGroupsBySupplierWithTheUnassignedLast)
{
    product("p1", "Aceite", 5, 0, 1300);
    product("p2", "Frijol", 2, 0, 800);
    product("p3", "Sal", 8, 0, 300);
    // Saved in reverse order of name, so the expected groups cannot come from insertion order. p3
    // is linked to nobody and ends up in the last group.
    supplier("z", "Zapata", {QStringLiteral("p2")});
    supplier("b", "Bodega", {QStringLiteral("p1")});

    const std::vector<ShoppingListGroup> groups = orders.shoppingList();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].supplierName, QStringLiteral("Bodega"));
    EXPECT_EQ(groups[1].supplierName, QStringLiteral("Zapata"));
    EXPECT_EQ(groups[2].supplierName, QStringLiteral("Sin proveedor asignado"));
    EXPECT_FALSE(groups[2].supplierId.has_value());
    EXPECT_EQ(groups[0].suggestions[0].unitCost, 1300); // no delivery yet: the catalogue cost

    try {
        orders.orderFromGroup(groups[2], {});
        FAIL();
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("Sin proveedor no hay a quién pedirle"));
    }
}

TEST_F(Reorder, givenQuantitiesReplaceTheSuggestedOnesAndZeroLeavesAProductOut)
{
    product("p1", "Aceite", 5, 0);
    product("p2", "Frijol", 2, 0);
    supplier("b", "Bodega", {QStringLiteral("p1"), QStringLiteral("p2")});
    const ShoppingListGroup group = orders.shoppingList().front();

    // The map overrides the suggested 5 and 2: p1 is ordered with 12, and p2 at 0 gets no line.
    const PurchaseOrder placed =
        orders.orderFromGroup(group, {{QStringLiteral("p1"), 12}, {QStringLiteral("p2"), 0}});
    ASSERT_EQ(placed.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(placed.lines[0].quantity, 12);
    EXPECT_EQ(placed.status, PurchaseOrderStatus::draft);

    // Zero and negative quantities both drop the product. That leaves no lines, and an order
    // without lines is refused.
    EXPECT_THROW(orders.orderFromGroup(group, {{QStringLiteral("p1"), 0}, {QStringLiteral("p2"), -1}}),
                 ArgumentError);
}
