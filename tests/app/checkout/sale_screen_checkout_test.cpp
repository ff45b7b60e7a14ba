// A sale from the scanner to the printed ticket, driven through the sale screen's own controls.
#include "app/checkout/checkout_harness.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "sale_screen_driver.h"

#include <gtest/gtest.h>

namespace {

// Puts the sale screen's controls over the same harness the controller tests use, so a sale can be
// started by scans, taps and keys and checked in the register's own tables.
struct SaleScreenCheckout : ::testing::Test
{
    // Ordering by rowid picks the earliest recorded sale; with none recorded the result is an
    // empty string.
    QString storedSalePayload()
    {
        SQLite::Statement query(h.shop.reg->database().connection(),
                                "SELECT payload FROM events WHERE type = 'sale.recorded' ORDER BY rowid");
        return query.executeStep() ? QString::fromStdString(query.getColumn(0).getString()) : QString();
    }

    CheckoutHarness h;
    // Built from the harness's cart, currencies, catalogue and checkout, so it must stay declared
    // after it: members are constructed in declaration order and destroyed in reverse.
    SaleScreenDriver screen{h.cart, h.shop.currencies, h.shop.reg->catalog(), *h.checkout};
};

} // namespace

TEST_F(SaleScreenCheckout, scanQuickCashAndF12RecordPrintAndEmptyTheCart)
{
    screen.scan(QStringLiteral("p-leche"));
    screen.scan(QStringLiteral("p-queso"));
    // The prefix sets the quantity to two, which brings in the promotion price of 3000. With 2300
    // for the milk, the expected 9050 leaves 3750 for the cheese, a quarter kilo at 15000.
    screen.scan(QStringLiteral("2*p-refresco"));
    ASSERT_EQ(h.cart.lines().size(), 3u);
    ASSERT_EQ(h.cart.total(), 9050);
    EXPECT_EQ(screen.chargeLabel(), QStringLiteral("Cobrar en efectivo"));

    ASSERT_TRUE(screen.tap(QStringLiteral("billete-10000")));
    EXPECT_EQ(screen.chargeLabel(), QStringLiteral("Cobrar y dar $9.50 MXN"));
    EXPECT_TRUE(h.shop.sales().empty()) << "choosing the amount never charges";
    screen.pressF12();

    ASSERT_EQ(h.shop.sales().size(), 1u);
    // The same fixture as the controller's quick-cash case, so both routes must store an identical
    // payload.
    const QString expected = QString::fromUtf8(checkoutFixtureBytes("sale_recorded.json")).trimmed();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(storedSalePayload(), expected);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.milk.id), 9);
    EXPECT_DOUBLE_EQ(h.shop.reg->stock().quantity(h.cheese.id), 4.75);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.soda.id), 22);
    EXPECT_TRUE(h.shop.reg->shifts().hasEntry(QStringLiteral("sale"), h.shop.sales().front().id()));
    ASSERT_EQ(h.transport->jobs.size(), 1u);
    EXPECT_TRUE(h.transport->jobs.front().contains("A-000001"));
    EXPECT_TRUE(screen.toasts().contains(QString::fromUtf8("Cobrado A-000001 · Cambio $9.50 MXN")));
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_EQ(screen.tender(), std::nullopt);
    EXPECT_TRUE(screen.showsEmptyCart());
    EXPECT_EQ(screen.chargeLabel(), QStringLiteral("Cobrar en efectivo"));
    EXPECT_TRUE(screen.captureHasFocus()) << "the next customer's first scan goes in";
}

// The sale is already recorded while its ticket is held, yet the cart is still full. That is the
// moment when a second F12 could charge it again, so the count must stay at one both before and
// after the gate opens.
TEST_F(SaleScreenCheckout, f12TwiceWhileTheTicketPrintsRecordsTheSaleOnce)
{
    screen.scan(QStringLiteral("p-leche"));
    ASSERT_TRUE(screen.tap(QStringLiteral("billete-exacto")));
    EXPECT_EQ(screen.chargeLabel(), QStringLiteral("Cobrar sin cambio"));
    // Set before the first F12, because that key press already sends the job.
    h.transport->holding = true;

    screen.pressF12();
    screen.pressF12();
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_FALSE(h.cart.isEmpty()) << "the cart stays until its ticket has printed";

    h.transport->gate.open();
    // Opening the gate only resumes the print; settling afterwards lets the rest of the checkout
    // finish before the cart and toasts are read.
    SaleScreenDriver::settle();
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_EQ(h.transport->jobs.size(), 1u);
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_TRUE(screen.toasts().contains(QString::fromUtf8("Cobrado A-000001 · Sin cambio")));

    // The next F12 finds nothing to charge.
    screen.pressF12();
    // The cart is empty by now, so this press ends in a notice and the count stays where it was.
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_EQ(screen.notice(), QStringLiteral("Agrega un producto para cobrar"));
}
