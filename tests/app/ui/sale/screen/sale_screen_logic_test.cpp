/*
 * Tests the sale screen's state and rules without a window. SaleScreenLogic works on a Cart owned
 * by the test, so a change made through either one is seen by the other. Choices such as the
 * selected line, the quick tender and payment mode live in the logic and can outlast the cart they
 * were made for. The caller therefore passes the new total to settle() after the cart changes, and
 * stale choices are dropped there.
 */
#include "ui/sale/screen/sale_screen_logic.h"

#include "domain/sale/cart.h"

#include <gtest/gtest.h>

namespace {

// The code equals the id, so a lookup by code in the repricing test can build the matching product
// again.
Product item(const char *id, qint64 price, const char *unit = "unit")
{
    Product made;
    made.id = QString::fromUtf8(id);
    made.code = made.id;
    made.description = made.id;
    made.price = price;
    made.unit = QString::fromUtf8(unit);
    return made;
}

} // namespace

TEST(SaleScreenLogic, countsPiecesAndWritesQuantitiesAsTheCartShowsThem)
{
    struct Row
    {
        const char *name;
        std::vector<std::pair<Product, double>> lines;
        int pieces;
        const char *firstQuantity;
    };
    // Pieces are whole numbers: 2 units with 1.25 kg make 3, and 1.5 units make 2. The text shows
    // three decimals for anything sold by the kilogram and for any fraction, so 1 kg reads "1.000"
    // but one unit reads "1".
    const Row rows[] = {
        {"units and a bulk line", {{item("a", 100), 2}, {item("q", 100, "kg"), 1.25}}, 3, "2"},
        {"one unit", {{item("a", 100), 1}}, 1, "1"},
        {"half a unit rounds up", {{item("a", 100), 0.5}, {item("b", 100), 2}}, 3, "0.500"},
        {"a whole kilogram keeps its decimals", {{item("q", 100, "kg"), 1}}, 1, "1.000"},
        {"a fraction of a unit", {{item("a", 100), 1.5}}, 2, "1.500"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        for (const auto &[product, quantity] : row.lines) {
            cart.add(product, quantity);
        }
        const SaleScreenLogic logic(cart, false);
        EXPECT_EQ(logic.pieces(), row.pieces);
        EXPECT_EQ(quantityText(cart.lines().front()), QString::fromUtf8(row.firstQuantity));
    }
}

TEST(SaleScreenLogic, stepsLinesAndRemovesThemAtZero)
{
    Cart cart;
    SaleScreenLogic logic(cart, false);
    Product bulkBuy = item("a", 1000);
    bulkBuy.wholesalePrice = 800;
    bulkBuy.wholesaleMinQuantity = 3;
    logic.putInCart(bulkBuy, 2);
    // Goes from 2 to 3, the wholesale minimum, so the price falls to 800. The step back to 2 must
    // restore 1000.
    logic.stepLine(0, +1);
    EXPECT_EQ(cart.lines()[0].unitPrice, 800) << "the wholesale tier applies at its minimum";
    logic.stepLine(0, -1);
    EXPECT_EQ(cart.lines()[0].unitPrice, 1000);
    // Selects the line first, so that its removal at 2 - 2 = 0 also has to clear the selection.
    logic.toggleLine(0);
    logic.stepLine(0, -2);
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_EQ(logic.selectedLine(), std::nullopt);
}

TEST(SaleScreenLogic, settlesWhatNoLongerFitsTheCart)
{
    Cart cart;
    SaleScreenLogic logic(cart, false);
    logic.putInCart(item("a", 15350), 1);
    logic.chooseQuickTender(20000);
    logic.toggleLine(0);
    logic.setPaymentMode(true);
    // The total is still 15350, so the tender of 20000 survives.
    logic.settle(cart.total());
    EXPECT_EQ(logic.quickTender(), 20000);
    EXPECT_EQ(logic.escapeStep(), EscapeStep::dropTender);

    // The total becomes 15450. The tender would still cover it but is dropped, because it was
    // chosen for another total.
    logic.putInCart(item("b", 100), 1);
    logic.settle(cart.total());
    EXPECT_EQ(logic.quickTender(), std::nullopt) << "another product changes the total";

    logic.setPhoneCartOpen(true);
    EXPECT_EQ(logic.escapeStep(), EscapeStep::closePhoneCart);
    logic.setPhoneCartOpen(false);
    EXPECT_EQ(logic.escapeStep(), EscapeStep::clearCart);

    logic.toggleLine(1);
    // Empties the cart behind the logic's back, leaving payment mode and the selection for
    // settle() to undo.
    cart.clear();
    logic.settle(cart.total());
    EXPECT_FALSE(logic.paymentMode());
    EXPECT_EQ(logic.selectedLine(), std::nullopt);
}

TEST(SaleScreenLogic, theNoShiftStateRefusesOnlyTheCartActions)
{
    Cart cart;
    const SaleScreenLogic blocked(cart, true);
    const SaleScreenLogic selling(cart, false);
    for (const char *id : {"discount", "customer", "note", "hold", "resume", "common_product", "invoice"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(blocked.canRun({.id = QString::fromUtf8(id)}));
        EXPECT_TRUE(selling.canRun({.id = QString::fromUtf8(id)}));
    }
    for (const char *id : {"products", "cash", "sales_history", "change_price", "settings"}) {
        EXPECT_TRUE(blocked.canRun({.id = QString::fromUtf8(id)})) << id;
    }
}

TEST(SaleScreenLogic, repricingLeavesLinesPricedByHandAlone)
{
    Cart cart;
    SaleScreenLogic logic(cart, false);
    logic.putInCart(item("a", 1000), 1);
    logic.putInCart(item("b", 2000), 1);
    // Writing another unit price on the line is what marks it as priced by hand here.
    cart.lineAt(1).unitPrice = 1500;
    // The lookup offers 999 for every code, yet only the first line takes it, and the return value
    // counts the lines changed.
    const int changed = logic.refreshPrices(
        [](const QString &code) { return std::optional<Product>(item(code.toUtf8().constData(), 999)); });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(cart.lines()[0].unitPrice, 999);
    EXPECT_EQ(cart.lines()[1].unitPrice, 1500);
}
