/*
 * Follows the record of a manual price change from the cart line where it is made to the places
 * that need it. Applying an override sets the line's price and remembers the earlier price and who
 * changed it, keyed to the line object and not to its index. The same object serves as the marks
 * source for held sales, so the record is stored with a parked ticket and put back on resume, and
 * the sale recorder reads it to fill in the recorded event.
 */
#include "data/held_sales/price_overrides.h"

#include "data/held_sales/held_sales_repository.h"
#include "data/sales/sale_recorder.h"
#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

Product productOf(const char *id, qint64 price)
{
    Product product;
    product.id = QString::fromLatin1(id);
    product.code = QStringLiteral("C-") + product.id;
    product.description = QStringLiteral("Producto ") + product.id;
    product.price = price;
    return product;
}

} // namespace

TEST(PriceOverrides, keepsThePriceBeforeTheFirstChangeAndTheLatestChanger)
{
    struct Step
    {
        qint64 price;
        const char *changer;
        // What the record must hold after this step; empty when the line is back at its first
        // price.
        std::optional<PriceOverride> expected;
    };
    // The steps build on one another. After 2000 and then 1800 the remembered price is still 2500,
    // not 2000, while the name moves on to Beto. Returning to 2500 erases the record, and setting
    // 2500 again does not create a new one.
    const Step steps[] = {{2000, "Ana", PriceOverride{2500, QStringLiteral("Ana")}},
                          {1800, "Beto", PriceOverride{2500, QStringLiteral("Beto")}},
                          {2500, "Ana", std::nullopt},
                          {2500, "Ana", std::nullopt}};
    PriceOverrides overrides;
    Cart cart;
    cart.add(productOf("a", 2500), 1);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.price);
        overrides.applyPriceOverride(cart.lineAt(0), step.price, QString::fromUtf8(step.changer));
        EXPECT_EQ(cart.lines()[0].unitPrice, step.price);
        EXPECT_EQ(overrides.priceOverrideOf(cart.lines()[0]), step.expected);
    }
}

TEST(PriceOverrides, followTheLineObjectNotItsPlaceOrFields)
{
    PriceOverrides overrides;
    Cart cart;
    cart.add(productOf("a", 1000), 1);
    cart.add(productOf("b", 2500), 1);
    overrides.applyPriceOverride(cart.lineAt(1), 2000, QStringLiteral("Ana"));

    // Removing the first line shifts the marked one from index 1 to index 0. A record kept by
    // index would now be lost or sit on the wrong line.
    cart.remove(0);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_TRUE(overrides.priceOverrideOf(cart.lines()[0])) << "moved to the first place, still marked";
    ASSERT_TRUE(overrides.heldPriceChangeOf(cart, 0));
    // An index past the end gives no record and does not throw.
    EXPECT_FALSE(overrides.heldPriceChangeOf(cart, 1)) << "outside the cart";

    // The same product at the same price, added as a new line, is another object.
    cart.appendLine(SaleLine(productOf("b", 2500), 1, 2000));
    EXPECT_FALSE(overrides.priceOverrideOf(cart.lines()[1]));

    // A dropped line's record goes with it: a later line never inherits it.
    cart.clear();
    cart.add(productOf("b", 2500), 1);
    EXPECT_FALSE(overrides.priceOverrideOf(cart.lines()[0]));
}

TEST(PriceOverrides, travelWithAHeldSaleAndComeBackOnTheRestoredLine)
{
    TestRegisterDatabase data;
    PriceOverrides overrides;
    // The overrides object is passed as the marks, so holding and resuming read and write the same
    // records the assertions look at.
    HeldSalesRepository held{data.database, data.clock, data.ids, overrides};
    Cart cart;
    cart.add(productOf("a", 2500), 1);
    cart.add(productOf("b", 900), 1);
    overrides.applyPriceOverride(cart.lineAt(0), 2000, QStringLiteral("Ana Ruiz"));

    const HeldSale parked = held.hold(cart, std::nullopt, std::nullopt);
    ASSERT_TRUE(parked.lines[0].priceChange);
    EXPECT_EQ(*parked.lines[0].priceChange, (HeldPriceChange{2500, QStringLiteral("Ana Ruiz")}));
    EXPECT_FALSE(parked.lines[1].priceChange);

    // Quotes 3000 for any product, a figure found nowhere in the held sale. Prices of 2000 and
    // 2500 after the swap can therefore come only from what was stored.
    const Cart::ProductLookup catalogue = [](const QString &id) -> std::optional<Product> {
        return productOf(id.toLatin1().constData(), 3000);
    };
    // Holding left the cart empty, so the swap only resumes and parks nothing in exchange.
    ASSERT_TRUE(held.swap(parked.id, cart, catalogue, std::nullopt));
    ASSERT_EQ(cart.lines().size(), 2u);
    EXPECT_EQ(cart.lines()[0].unitPrice, 2000);
    EXPECT_EQ(overrides.priceOverrideOf(cart.lines()[0]), (PriceOverride{2500, QStringLiteral("Ana Ruiz")}));
    // This line was held at 900 while the catalogue now says 3000. A gap between the held and the
    // current price is not a manual change, so no record appears.
    EXPECT_FALSE(overrides.priceOverrideOf(cart.lines()[1]));
}

TEST(PriceOverrides, aLookupFailingWhileResumingKeepsTheTicketParkedAndTheCart)
{
    TestRegisterDatabase data;
    PriceOverrides overrides;
    HeldSalesRepository held{data.database, data.clock, data.ids, overrides};
    Cart parkedCart;
    parkedCart.add(productOf("a", 1000), 1);
    parkedCart.add(productOf("b", 1000), 1);
    const QString parked = held.hold(parkedCart, std::nullopt, std::nullopt).id;
    Cart current;
    current.add(productOf("c", 700), 2);
    current.setNote(QStringLiteral("sin bolsa"));
    // The parked ticket has two lines, so the first lookup succeeds and the second throws: the
    // failure comes halfway through rebuilding, after one line is done. Neither that partial
    // result nor a parked copy of the current cart may remain.
    int looked = 0;
    const Cart::ProductLookup failingOnSecond = [&looked](const QString &id) -> std::optional<Product> {
        if (++looked == 2) {
            throw StateError(QStringLiteral("catálogo cerrado"));
        }
        return productOf(id.toLatin1().constData(), 1000);
    };

    EXPECT_THROW(held.swap(parked, current, failingOnSecond, std::nullopt), StateError);

    const std::vector<HeldSale> stored = held.list();
    ASSERT_EQ(stored.size(), 1u) << "the current cart was not parked twice";
    EXPECT_EQ(stored[0].id, parked);
    ASSERT_EQ(current.lines().size(), 1u);
    EXPECT_EQ(current.lines()[0].product().id, QStringLiteral("c"));
    EXPECT_EQ(current.note(), QStringLiteral("sin bolsa"));
}

TEST(PriceOverrides, areWhatTheRecordedSaleSaysOfAChangedLine)
{
    SaleTestRegister shop;
    const Product rice = shop.addProduct(QStringLiteral("p-arroz"), QStringLiteral("Arroz"), 2500, 1500, 50);
    // The register's own overrides, held by reference, so the changes made below land in the
    // object later passed to the recorder.
    PriceOverrides &overrides = shop.reg->priceOverrides();
    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), nullptr);
    struct Row
    {
        const char *name;
        qint64 newPrice;
        bool marked;
    };
    const Row rows[] = {{"changed to 20", 2000, true}, {"changed back to 25", 2500, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        cart.add(rice, 1);
        // Each row first changes the price to 2000 and then to its own value. Repeating 2000 keeps
        // the original 2500 on record, while going back to 2500 drops it.
        overrides.applyPriceOverride(cart.lineAt(0), 2000, QStringLiteral("Ana Ruiz"));
        overrides.applyPriceOverride(cart.lineAt(0), row.newPrice, QStringLiteral("Ana Ruiz"));
        Payment cash;
        cash.method = QStringLiteral("cash");
        // One unit at the changed price, so the cash matches the total exactly.
        cash.amount = row.newPrice;
        const RecordedSale recorded =
            recorder.record(SaleToRecord{&cart, {cash}, 0, shop.owner, std::nullopt, &overrides, {}});
        const Json &line = recorded.event.payload()["lines"][0];
        EXPECT_EQ(line["unitPrice"], row.newPrice);
        // An unchanged line leaves both keys out altogether; they are not written as null or with
        // the current price.
        EXPECT_EQ(line.contains("originalUnitPrice"), row.marked);
        EXPECT_EQ(line.contains("priceChangedBy"), row.marked);
        if (row.marked) {
            EXPECT_EQ(line["originalUnitPrice"], 2500);
            EXPECT_EQ(line["priceChangedBy"], "Ana Ruiz");
        }
    }
}
