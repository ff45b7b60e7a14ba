/*
 * Checks how an amount of money becomes a quantity of a product, first in the plain functions and
 * then in the dialog that asks for the amount. The function tests fix when the wholesale price
 * applies and how quantities and amounts are written. The dialog tests open it over the fixture's
 * window, type or press keys, and await the task for an answer that holds a quantity, a request to
 * switch to weighing, or neither. Amounts and prices are in cents throughout.
 */
#include "ui/sale/dialogs/amount_sale.h"

#include "bulk_dialog_fixture.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/sale/dialogs/amount_sale_dialog.h"

#include <qcoro/qcorotask.h>

namespace {

// Builds a product sold by kg whose wholesale price applies from the given quantity on.
Product wholesale(qint64 price, qint64 wholesalePrice, double from)
{
    Product made;
    made.price = price;
    made.wholesalePrice = wholesalePrice;
    made.wholesaleMinQuantity = from;
    made.unit = QStringLiteral("kg");
    return made;
}

} // namespace

TEST(QuantityForAmount, dividesByThePriceThatTheQuantityEarns)
{
    struct Row
    {
        const char *name;
        Product product;
        qint64 cents;
        double expected;
    };
    Product ham;
    ham.price = 18000;
    Product free;
    free.price = 0;
    // The regular quantity decides whether wholesale is tried at all. 20000 / 2000 = 10 reaches a
    // minimum of 10, so the result is 20000 / 1800 = 11.1; with a minimum of 11 it stays 10. For
    // 19000 the regular quantity is 9.5, so it stands, although 19000 / 1800 = 10.6 would pass the
    // minimum. A zero amount or a zero price gives 0 rather than a division by zero.
    const Row rows[] = {{"regular price", ham, 5000, 5000.0 / 18000.0},
                        {"wholesale reached and kept", wholesale(2000, 1800, 10), 20000, 20000.0 / 1800.0},
                        {"wholesale not reached", wholesale(2000, 1800, 11), 20000, 10},
                        // 20000/1800 = 11.1 would fall short of 12: the regular quantity stands.
                        {"wholesale lost at the larger quantity", wholesale(2000, 1800, 10), 19000, 9.5},
                        {"no amount", ham, 0, 0},
                        {"no price", free, 5000, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(quantityForAmount(row.product, row.cents), row.expected);
    }
}

// Two conditions must hold: the regular quantity reaches the minimum, and so does the quantity
// recomputed at the wholesale price. In the second case 20000 / 2500 = 8 falls under 10, so the
// regular quantity of 10 is kept.
TEST(QuantityForAmount, keepsTheWholesaleQuantityOnlyWhileItIsStillPricedAtWholesale)
{
    // 12 at the regular price reaches the minimum of 12, but 24000/1800 = 13.3 reaches it too.
    EXPECT_DOUBLE_EQ(quantityForAmount(wholesale(2000, 1800, 12), 24000), 24000.0 / 1800.0);
    // A wholesale price above the regular one would shrink the quantity under the minimum.
    EXPECT_DOUBLE_EQ(quantityForAmount(wholesale(2000, 2500, 10), 20000), 10);
}

// Weights are rounded to three decimals, so 0.2777… reads 0.278. An amount drops its decimals only
// when the cents are zero: 2000 gives "20", while 2050 gives "20.50" and 5 gives "0.05".
TEST(AmountSaleTexts, writeQuantitiesAndAmountsAsTheCashierReadsThem)
{
    EXPECT_EQ(formatBulkQuantity(QStringLiteral("kg"), 0.5), QStringLiteral("0.500 kg"));
    EXPECT_EQ(formatBulkQuantity(QStringLiteral("kg"), 5000.0 / 18000.0), QStringLiteral("0.278 kg"));
    EXPECT_EQ(typedAmountText(2000), QStringLiteral("20"));
    EXPECT_EQ(typedAmountText(2050), QStringLiteral("20.50"));
    EXPECT_EQ(typedAmountText(5), QStringLiteral("0.05"));
}

class AmountSaleDialogTest : public BulkDialogFixture
{
protected:
    // The task starts running at the call and suspends while the dialog is up, so after settle()
    // the dialog's widgets can be found. The caller must keep the returned task and await it once
    // the dialog has been closed.
    QCoro::Task<AmountAnswer> open(Product product, std::optional<qint64> amount, QSize size = {1024, 768})
    {
        openWindow(size);
        QCoro::Task<AmountAnswer> shown =
            AmountSaleDialog::show(window.get(), std::move(product), amount, currencies);
        settle();
        return shown;
    }
    QString subtitle() const { return text(QStringLiteral("dialog-subtitle")); }
};

// The label shows the rounded 0.278 kg, but the answer carries the full 5000 / 18000, so the line
// total still matches the amount paid.
TEST_F(AmountSaleDialogTest, opensWithTheCapturedAmountAndTheQuantityToSlice)
{
    QCoro::Task<AmountAnswer> shown = open(bulk(18000), 5000);
    EXPECT_EQ(field(QStringLiteral("amount-sale-field"))->text(), QStringLiteral("50"));
    EXPECT_EQ(text(QStringLiteral("amount-sale-quantity")), QStringLiteral("0.278 kg"));
    sheet(QStringLiteral("amount-sale-1024"));
    press(Qt::Key_F12);
    const AmountAnswer answer = QCoro::waitFor(std::move(shown));
    ASSERT_TRUE(answer.quantity);
    EXPECT_DOUBLE_EQ(*answer.quantity, 5000.0 / 18000.0);
    EXPECT_FALSE(answer.switchToWeight);
}

TEST_F(AmountSaleDialogTest, showsTheInitialAmountAsTyped)
{
    for (const auto &[cents, typed] : {std::pair<qint64, const char *>{2050, "20.50"}, {2000, "20"}}) {
        SCOPED_TRACE(typed);
        QCoro::Task<AmountAnswer> shown = open(bulk(18000), cents);
        EXPECT_EQ(field(QStringLiteral("amount-sale-field"))->text(), QString::fromUtf8(typed));
        // Each round closes its dialog and awaits the task before the next open() replaces the
        // window. Escape yields an answer without a quantity.
        press(Qt::Key_Escape);
        EXPECT_FALSE(QCoro::waitFor(std::move(shown)).quantity);
    }
}

TEST_F(AmountSaleDialogTest, asksForTheAmountUntilOneIsTypedAndNeverReadsACommaAsHundreds)
{
    QCoro::Task<AmountAnswer> shown = open(bulk(18000), std::nullopt);
    EXPECT_EQ(text(QStringLiteral("amount-sale-quantity")), QStringLiteral("—"));
    // Accepting with no amount keeps the dialog open and shows the error, which typing then
    // clears.
    press(Qt::Key_F12);
    EXPECT_EQ(text(QStringLiteral("amount-sale-error")), QStringLiteral("Captura el importe"));
    // The comma counts as a decimal mark here: 9000 cents / 18000 = 0.5 kg. Taken as a thousands
    // separator it would be 900000 / 18000 = 50 kg.
    type(QStringLiteral("amount-sale-field"), QStringLiteral("90,00"));
    EXPECT_EQ(text(QStringLiteral("amount-sale-error")), QString());
    EXPECT_EQ(text(QStringLiteral("amount-sale-quantity")), QStringLiteral("0.500 kg"));
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(*QCoro::waitFor(std::move(shown)).quantity, 0.5);
}

// An amount can't be divided by a zero price, so F12 reports the reason, the quantity stays a dash
// and only leaving the dialog ends the task.
TEST_F(AmountSaleDialogTest, refusesAProductWithoutAPrice)
{
    QCoro::Task<AmountAnswer> shown = open(bulk(0), 5000);
    press(Qt::Key_F12);
    EXPECT_EQ(text(QStringLiteral("amount-sale-error")), QStringLiteral("Este producto no tiene precio"));
    EXPECT_EQ(text(QStringLiteral("amount-sale-quantity")), QStringLiteral("—"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(std::move(shown)).quantity);
}

TEST_F(AmountSaleDialogTest, subtitleFollowsTheWholesalePriceTheAmountEarns)
{
    Product product = wholesale(2000, 1800, 10);
    product.description = QStringLiteral("Azúcar");
    // 10000 / 2000 = 5 kg is below the minimum of 10, so the regular price is shown. Typing 200
    // gives 20000 / 2000 = 10 kg, which earns the wholesale price of $18.00.
    QCoro::Task<AmountAnswer> shown = open(product, 10000);
    EXPECT_TRUE(subtitle().startsWith(QStringLiteral("$20.00"))) << subtitle().toStdString();
    type(QStringLiteral("amount-sale-field"), QStringLiteral("200"));
    EXPECT_TRUE(subtitle().startsWith(QStringLiteral("$18.00"))) << subtitle().toStdString();
    EXPECT_TRUE(subtitle().endsWith(QStringLiteral(" por kg")));
    press(Qt::Key_Escape);
    QCoro::waitFor(std::move(shown));
}

TEST_F(AmountSaleDialogTest, switchesToWeighingOnlyFromWideWindows)
{
    QCoro::Task<AmountAnswer> shown = open(bulk(18000), 5000);
    auto *button = window->findChild<QWidget *>(QStringLiteral("amount-sale-peso"));
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    const AmountAnswer answer = QCoro::waitFor(std::move(shown));
    // Switching is an answer of its own: the flag is set and the quantity stays empty, so a caller
    // must look at the flag before treating a missing quantity as a cancel.
    EXPECT_TRUE(answer.switchToWeight);
    EXPECT_FALSE(answer.quantity);

    QCoro::Task<AmountAnswer> narrow = open(bulk(18000), 5000, {560, 800});
    auto *hidden = window->findChild<QWidget *>(QStringLiteral("amount-sale-peso"));
    // The check accepts a button that is absent as well as one that is hidden.
    EXPECT_FALSE(hidden && hidden->isVisible());
    sheet(QStringLiteral("amount-sale-560"));
    press(Qt::Key_Escape);
    QCoro::waitFor(std::move(narrow));
}
