/*
 * Exercises parking a sale and bringing it back. Holding turns a cart into a stored row with its
 * lines, discounts, customer, note and price-change marks, and empties the cart; taking, restoring
 * or swapping goes the other way, with a product lookup that may refresh what the row remembers.
 * The marks live outside the cart, so the repository asks a marks object for them when holding and
 * gives them back when restoring; a fake one keeps them in a map the tests can fill, clear or make
 * fail.
 */
#include "data/held_sales/held_sales_repository.h"

#include "data/held_sales/price_change_marks.h"
#include "domain/base/errors.h"
#include "domain/sale/pricing_sources.h"
#include "domain/sale/sale_line.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The sale screen's marks, kept by line index as the price-change dialog would.
class FakeMarks final : public PriceChangeMarks
{
public:
    std::optional<HeldPriceChange> heldPriceChangeOf(const Cart &, int lineIndex) const override
    {
        // The flag is not reset here, so every call throws until a test clears it.
        if (failNext) {
            throw StateError(QStringLiteral("falla de prueba"));
        }
        const auto found = marks.find(lineIndex);
        return found == marks.end() ? std::nullopt : std::optional(found->second);
    }

    void restoreHeldPriceChange(Cart &cart, int lineIndex, const HeldPriceChange &change) override
    {
        SaleLine &line = cart.lineAt(lineIndex);
        const qint64 manual = line.unitPrice;
        line.unitPrice = change.originalUnitPrice;
        line.unitPrice = manual;
        // The line leaves with the price it came with. A mark is kept only for a real difference:
        // 600 against an original 800 is marked, 800 against 800 is not.
        if (manual != change.originalUnitPrice) {
            marks[lineIndex] = change;
        }
    }

    std::map<int, HeldPriceChange> marks;
    bool failNext = false;
};

Product product(const char *id, qint64 price)
{
    Product product;
    product.id = QString::fromLatin1(id);
    product.code = QStringLiteral("C-") + product.id;
    product.description = QStringLiteral("Producto ") + product.id;
    product.price = price;
    product.cost = price / 2;
    product.department = QStringLiteral("Abarrotes");
    return product;
}

class HeldSales : public ::testing::Test
{
protected:
    Cart cartOf(std::initializer_list<const char *> ids)
    {
        Cart cart;
        for (const char *id : ids) {
            cart.add(product(id, 1000), 1);
        }
        return cart;
    }

    // Returns the label the repository settled on, which may differ from the one passed in. The
    // cart is local, so use this only where its emptied state does not matter.
    QString holdNew(std::initializer_list<const char *> ids,
                    const std::optional<QString> &label = std::nullopt)
    {
        Cart cart = cartOf(ids);
        return held.hold(cart, label, std::nullopt).label;
    }

    TestRegisterDatabase registerDb;
    FakeMarks marks;
    // Built from the database, clock, id generator and marks above, so it has to be declared after
    // them.
    HeldSalesRepository held{registerDb.database, registerDb.clock, registerDb.ids, marks};
    // Finds no product at all, which forces restored lines to use the product data stored with the
    // held sale.
    const Cart::ProductLookup nothingInCatalogue = [](const QString &) { return std::nullopt; };
};

TEST_F(HeldSales, defaultLabelsTakeTheSmallestFreeNumber)
{
    // A label of blanks counts as none, so the second sale gets number 2, and other labels are
    // trimmed. "Espera lenta" carries no number and therefore uses none up.
    EXPECT_EQ(holdNew({"a"}), QStringLiteral("Espera 1"));
    EXPECT_EQ(holdNew({"b"}, QStringLiteral("   ")), QStringLiteral("Espera 2"));
    EXPECT_EQ(holdNew({"c"}, QStringLiteral(" Mesa 4 ")), QStringLiteral("Mesa 4"));
    EXPECT_EQ(holdNew({"d"}, QStringLiteral("Espera lenta")), QStringLiteral("Espera lenta"));

    // The first sale in the list is the one holding number 1. Taking it frees that number for the
    // next sale, and since 2 is still in use the one after gets 3.
    held.take(held.list().front().id);
    EXPECT_EQ(holdNew({"e"}), QStringLiteral("Espera 1"));
    EXPECT_EQ(holdNew({"f"}), QStringLiteral("Espera 3"));
}

TEST_F(HeldSales, anEmptyCartCannotBeHeld)
{
    Cart empty;
    // Caught by hand because the message shown to the user is checked too, not just the exception
    // type.
    try {
        held.hold(empty, std::nullopt, std::nullopt);
        FAIL() << "an empty cart was held";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("No se puede dejar en espera un ticket vacío"));
    }
    EXPECT_TRUE(held.list().empty());
}

TEST_F(HeldSales, holdingKeepsTheWholeTicketAndEmptiesTheCart)
{
    // Two units of product a cost 1500 together instead of 2000. With the discounts on top, the
    // total must come out below the plain 2600, which shows that the held total is the discounted
    // one.
    const PromotionTable promotions({[] {
        Promotion bundle;
        bundle.id = QStringLiteral("promo");
        bundle.productId = QStringLiteral("a");
        bundle.quantity = 2;
        bundle.price = 1500;
        return bundle;
    }()});
    Cart cart;
    cart.setPromotions(promotions);
    cart.add(product("a", 1000), 2);
    cart.appendLine(SaleLine(product("b", 800), 1, 600, Discount::amount(50)));
    cart.setCustomerId(QStringLiteral("cliente-1"));
    cart.setNote(QStringLiteral("   "));
    cart.setTicketDiscount(Discount::percent(1000));
    // Index 1 is the line of product b, sold at 600 against an original price of 800.
    marks.marks[1] = HeldPriceChange{800, QStringLiteral("Ana")};
    // Taken before holding, because holding empties the cart and its total with it.
    const qint64 total = cart.total();

    const HeldSale sale = held.hold(cart, std::nullopt, QStringLiteral("turno-1"));

    EXPECT_TRUE(cart.isEmpty());
    EXPECT_FALSE(cart.customerId());
    EXPECT_FALSE(cart.ticketDiscount());
    EXPECT_EQ(sale.total, total);
    EXPECT_LT(total, 2000 + 600);
    EXPECT_FALSE(sale.note);
    // Read back by id, so the checks below cover the trip through the database and not only the
    // object that hold returned. The blank note was already turned into no note at all.
    const HeldSale stored = *held.byId(sale.id);
    EXPECT_EQ(stored.lines, sale.lines);
    EXPECT_EQ(stored.heldAt, registerDb.clock.now());
    EXPECT_EQ(stored.shiftId, QStringLiteral("turno-1"));
    EXPECT_EQ(stored.customerId, QStringLiteral("cliente-1"));
    EXPECT_EQ(stored.ticketDiscount, Discount::percent(1000));
    EXPECT_EQ(stored.total, total);
    ASSERT_EQ(stored.lines.size(), 2u);
    EXPECT_EQ(stored.lines[1].discount, Discount::amount(50));
    EXPECT_EQ(stored.lines[1].priceChange, (HeldPriceChange{800, QStringLiteral("Ana")}));
    EXPECT_EQ(stored.lines[0].product.department, QStringLiteral("Abarrotes"));
}

TEST_F(HeldSales, resumingKeepsHeldPricesAndFallsBackToTheSnapshot)
{
    Cart cart;
    cart.add(product("a", 1000), 1);
    cart.appendLine(SaleLine(product("gone", 800), 1, 600));
    marks.marks[1] = HeldPriceChange{800, QStringLiteral("Ana")};
    cart.setNote(QStringLiteral(" para llevar "));
    const HeldSale sale = held.hold(cart, std::nullopt, std::nullopt);
    // Wiped so that the mark found at the end can only have come from the held sale.
    marks.marks.clear();

    Product repriced = product("a", 1200);
    repriced.description = QStringLiteral("Nuevo nombre");
    // Product a is found, so its new name is used, yet the held price of 1000 wins over the new
    // 1200. The other product is no longer in the catalogue and is rebuilt from the stored copy.
    sale.restoreInto(
        cart,
        [&](const QString &id) { return id == QLatin1String("a") ? std::optional(repriced) : std::nullopt; },
        marks);

    ASSERT_EQ(cart.lines().size(), 2u);
    EXPECT_EQ(cart.lines()[0].product().description, QStringLiteral("Nuevo nombre"));
    EXPECT_EQ(cart.lines()[0].unitPrice, 1000);
    EXPECT_EQ(cart.lines()[1].product().id, QStringLiteral("gone"));
    EXPECT_EQ(cart.lines()[1].unitPrice, 600);
    EXPECT_EQ(marks.marks.at(1), (HeldPriceChange{800, QStringLiteral("Ana")}));
    EXPECT_EQ(cart.note(), QStringLiteral("para llevar"));
}

TEST_F(HeldSales, swapParksTheCurrentCartAndResumesTheOther)
{
    const QString first = [&] {
        Cart cart = cartOf({"a"});
        return held.hold(cart, QStringLiteral("Mesa 4"), std::nullopt).id;
    }();
    Cart current = cartOf({"b", "c"});

    // An unknown id gives an empty result and must leave the current cart neither parked nor
    // emptied.
    EXPECT_FALSE(held.swap(QStringLiteral("nadie"), current, nothingInCatalogue, std::nullopt));
    EXPECT_EQ(current.lines().size(), 2u);

    // The current cart is parked with the shift passed here while the other sale is loaded into
    // the same object. Its label is number 1, since "Mesa 4" takes no number.
    const std::optional<HeldSale> resumed =
        held.swap(first, current, nothingInCatalogue, QStringLiteral("s1"));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->label, QStringLiteral("Mesa 4"));
    ASSERT_EQ(current.lines().size(), 1u);
    EXPECT_EQ(current.lines()[0].product().id, QStringLiteral("a"));
    const std::vector<HeldSale> parked = held.list();
    ASSERT_EQ(parked.size(), 1u);
    EXPECT_EQ(parked[0].label, QStringLiteral("Espera 1"));
    EXPECT_EQ(parked[0].shiftId, QStringLiteral("s1"));

    // Swapping from an empty cart parks nothing, although holding an empty cart is an error, so
    // the list ends up empty.
    Cart empty;
    held.swap(parked[0].id, empty, nothingInCatalogue, std::nullopt);
    EXPECT_EQ(empty.lines().size(), 2u);
    EXPECT_TRUE(held.list().empty());
}

TEST_F(HeldSales, aFailedSwapChangesNothing)
{
    Cart parkedCart = cartOf({"a"});
    const QString parked = held.hold(parkedCart, std::nullopt, std::nullopt).id;
    Cart current = cartOf({"b"});
    current.setCustomerId(QStringLiteral("cliente"));
    // Set only after the first sale is safely held, because holding reads the marks too. The swap
    // then fails while it deals with the current cart, and both the stored sale and that cart,
    // customer included, must be as before.
    marks.failNext = true;

    EXPECT_THROW(held.swap(parked, current, nothingInCatalogue, std::nullopt), StateError);

    ASSERT_EQ(held.list().size(), 1u);
    EXPECT_EQ(held.list()[0].id, parked);
    ASSERT_EQ(current.lines().size(), 1u);
    EXPECT_EQ(current.lines()[0].product().id, QStringLiteral("b"));
    EXPECT_EQ(current.customerId(), QStringLiteral("cliente"));
}

TEST_F(HeldSales, discardAndTakeOfUnknownIdsAreQuiet)
{
    held.discard(QStringLiteral("nadie"));
    EXPECT_FALSE(held.take(QStringLiteral("nadie")));
    holdNew({"a"});
    held.discard(held.list()[0].id);
    EXPECT_TRUE(held.list().empty());
}

TEST_F(HeldSales, aDamagedRowFailsWhenRead)
{
    holdNew({"a"});
    // Valid JSON with a line that lacks nearly all its fields: the failure comes from reading the
    // fields, and it is raised instead of the row being skipped.
    registerDb.db().exec("UPDATE held_sales SET lines = '[{\"productId\": \"a\"}]'");
    EXPECT_THROW(held.list(), TypeError);
}

TEST_F(HeldSales, closeWarningNamesEveryHeldSaleAndTheirTotal)
{
    // No held sales means no warning at all, not an empty text.
    EXPECT_EQ(heldSalesCloseWarning({}), std::nullopt);

    HeldSale first;
    first.label = QStringLiteral("Espera 1");
    first.total = 12500;
    HeldSale second;
    second.label = QStringLiteral("Mesa 4");
    second.total = 3000;

    // Totals are in hundredths: 12500 and 3000 add up to 15500, written $155.00. The wording
    // switches between singular and plural with the number of sales.
    EXPECT_EQ(
        heldSalesCloseWarning({first, second}),
        QStringLiteral("Hay 2 ventas en espera (Espera 1, Mesa 4) por $155.00 sin cobrar. No cuentan en este "
                       "corte: se quedan guardadas para el siguiente turno."));
    EXPECT_EQ(
        heldSalesCloseWarning({second}),
        QStringLiteral("Hay 1 venta en espera (Mesa 4) por $30.00 sin cobrar. No cuentan en este corte: se "
                       "quedan guardadas para el siguiente turno."));
}

} // namespace
