/*
 * Runs the whole path from a scanned code to the cart, through the amount and weight dialogs, on a
 * grocery sale screen. The constructor puts one product sold by kg in the catalogue and connects
 * both questions the screen may ask. Each test scans, settles so that the dialog is up, works it
 * with keys or clicks, and then reads the product's quantity in the cart.
 */
#include "app/ui/sale/sale_fixture.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/dialogs/amount_sale_dialog.h"
#include "ui/sale/dialogs/weight_dialog.h"

// The sale screen with both dialogs wired as the shell wires them; the scale is a fixed answer.
class BulkSaleFlow : public SaleFixture
{
protected:
    // Everything is set before open(), which each test calls itself. The read callback ignores the
    // settings it receives, so no device is touched and every reading is 0.3504.
    BulkSaleFlow()
    {
        catalogue[QStringLiteral("300")] =
            product(QStringLiteral("p-jamon"), QStringLiteral("300"), QStringLiteral("Jamón de pierna"),
                    18000, QStringLiteral("kg"));
        inputs.groceryMode = true;
        needs.askAmount = amountQuestion(currencies);
        needs.askWeight = weightQuestion({.settings =
                                              [] {
                                                  ScaleSettings settings;
                                                  settings.port = QStringLiteral("/dev/ttyUSB0");
                                                  return settings;
                                              },
                                          .read =
                                              [](const ScaleSettings &) {
                                                  return ready(ScaleReading{0.3504, true});
                                              }},
                                         currencies);
    }

    // Unlike a visibility check, this returns the text of a label even if it is hidden. Only a
    // missing label gives an empty string.
    QString shown(const QString &key) const
    {
        auto *label = window->findChild<LTextLabel *>(key);
        return label ? label->text() : QString();
    }
    QLineEdit *field(const QString &key) const { return window->findChild<QLineEdit *>(key); }
};

TEST_F(BulkSaleFlow, anAmountCaptureOpensTheAmountDialogAndAddsTheQuantityItBuys)
{
    open();
    // The capture carries the amount before the asterisk and the product code after it: $50 of
    // product 300 at $180.00 per kg is 5000 / 18000 = 0.278 kg.
    scan(QStringLiteral("$50*300"));
    settle();
    ASSERT_TRUE(window->findChild<QLineEdit *>(QStringLiteral("amount-sale-field")));
    EXPECT_EQ(field(QStringLiteral("amount-sale-field"))->text(), QStringLiteral("50"));
    EXPECT_EQ(shown(QStringLiteral("amount-sale-quantity")), QStringLiteral("0.278 kg"));
    press(Qt::Key_F12);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-jamon")), 5000.0 / 18000.0);
}

TEST_F(BulkSaleFlow, aWeighedScanReadsTheScaleAndTheCashierConfirms)
{
    open();
    // A bare code for a product sold by kg says nothing about how much, so the screen asks for the
    // weight.
    scan(QStringLiteral("300"));
    settle();
    ASSERT_TRUE(window->findChild<QWidget *>(QStringLiteral("leer-bascula")));
    // F2 takes the reading into the field, rounded from 0.3504 to 0.350, and leaves the cart
    // alone. F12 then adds what the field shows, hence 0.35 and not 0.3504.
    press(Qt::Key_F2);
    settle();
    EXPECT_EQ(field(QStringLiteral("weight-field"))->text(), QStringLiteral("0.350"));
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-jamon")), 0) << "a reading never closes the dialog";
    press(Qt::Key_F12);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-jamon")), 0.35);
}

// Once the cashier has come back from the amount, the weight dialog no longer offers the button to
// go there, which is what ends the cycle. The weight typed after both switches must still reach
// the cart.
TEST_F(BulkSaleFlow, theWeightDialogSwitchesToTheAmountAndBackWithoutALoop)
{
    open();
    scan(QStringLiteral("300"));
    settle();
    QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("weight-por-importe")), Qt::LeftButton);
    settle();
    QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("amount-sale-peso")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("weight-por-importe")));
    QTest::keyClicks(field(QStringLiteral("weight-field")), QStringLiteral("0.5"));
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-jamon")), 0.5);
}
