// The cash block of the cart footer on the sale screen, and the charge entry F12 shares with it.
#include "app/ui/sale/sale_fixture.h"
#include "data/held_sales/price_overrides.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/sale/rail/quick_cash_logic.h"

namespace {

// Replaces the two ways of charging with recorders: charge, which opens the payment for a method,
// and quickCharge, which takes a chosen cash amount at once. A test tells which path ran by which
// list has grown.
class QuickCashOnScreen : public SaleFixture
{
protected:
    QuickCashOnScreen()
    {
        // Leaves the cart as it is, so a full cart afterwards means the sale went to the payment
        // and was not completed.
        needs.charge = [this](QWidget *, const QString &method) {
            methods << method;
            return done();
        };
        needs.quickCharge = [this](QWidget *, qint64 tender, const PrintQuestion &askPrint) {
            tenders.push_back(tender);
            // Notes just whether a print question was supplied; the question itself is not called.
            asked << (askPrint ? QStringLiteral("pregunta") : QStringLiteral("imprime"));
            // Returns before the cart is cleared, because a refused charge must leave the sale in
            // place. An empty notice, below, means success.
            if (refusal) {
                return ready(std::optional<SaleNotice>(SaleNotice{refusal, NoticeTone::bad}));
            }
            cart.clear();
            return ready(std::optional<SaleNotice>());
        };
    }

    // The key must match the object name exactly. For amount chips that name holds the amount in
    // cents, such as billete-10000 for $100.00.
    void tap(const QString &key)
    {
        QWidget *control = screen->findChild<QWidget *>(key);
        ASSERT_TRUE(control) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
        settle();
    }

    QString chargeLabel() const
    {
        return screen->findChild<LPrimaryButton *>(QStringLiteral("cobrar"))->spec().label;
    }

    QStringList methods;
    std::vector<qint64> tenders;
    QStringList asked;
    std::optional<QString> refusal;
};

} // namespace

TEST_F(QuickCashOnScreen, chipsChooseTheAmountAndTheChargeButtonSaysTheChange)
{
    open();
    scan(QStringLiteral("7501"));
    scan(QStringLiteral("2*7502"));
    // One 7501 at 2850 cents and two 7502 at 3200 make 9250. The change below depends on it: 10000
    // less 9250 is 750, shown as $7.50.
    ASSERT_EQ(cart.total(), 9250);
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar en efectivo"));

    tap(QStringLiteral("billete-10000"));
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar y dar $7.50 MXN"));
    tap(QStringLiteral("billete-exacto"));
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar sin cambio"));
    tap(QStringLiteral("billete-exacto"));
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar en efectivo")) << "the chosen chip again clears it";

    tap(QStringLiteral("billete-10000"));
    // The total moves while a chip is chosen. The choice has to go, or the button would promise
    // change worked out for the old total.
    scan(QStringLiteral("7501"));
    EXPECT_EQ(screen->logic().quickTender(), std::nullopt) << "another product changes the total";
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar en efectivo"));
    EXPECT_TRUE(tenders.empty() && methods.isEmpty()) << "choosing never charges";
}

// A new total shows its amounts on the chips already there: each chip then chooses the amount it
// shows, and Exacto the new total, never the one it was first made for.
TEST_F(QuickCashOnScreen, chipsShownForANewTotalChooseWhatTheyNowShow)
{
    open();
    scan(QStringLiteral("7501"));
    // The amounts come from the same function for both totals, so the test follows its rules
    // instead of repeating a fixed list.
    const std::vector<qint64> before = QuickCashLogic::amountsFor(2850, std::nullopt);
    scan(QStringLiteral("7502"));
    settle();
    ASSERT_EQ(cart.total(), 6050);
    const std::vector<qint64> after = QuickCashLogic::amountsFor(6050, std::nullopt);
    // With equal lists the checks below would pass even if the chips were never updated.
    ASSERT_NE(before, after) << "the fixture must move the amounts";
    // An amount found in both lists may keep its chip; one that has dropped out must not leave a
    // chip behind under its old name.
    for (const qint64 amount : before) {
        if (std::find(after.begin(), after.end(), amount) == after.end()) {
            EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("billete-%1").arg(amount)))
                << amount << " is no longer offered";
        }
    }
    for (const qint64 amount : after) {
        SCOPED_TRACE(amount);
        tap(QStringLiteral("billete-%1").arg(amount));
        EXPECT_EQ(screen->logic().quickTender(), amount);
        // The second tap clears the choice, so the next chip is tested from a clean state.
        tap(QStringLiteral("billete-%1").arg(amount));
    }
    tap(QStringLiteral("billete-exacto"));
    EXPECT_EQ(screen->logic().quickTender(), 6050);
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar sin cambio"));
}

TEST_F(QuickCashOnScreen, f12ChargesTheChosenAmountAtOnceElseOpensThePaymentOnCash)
{
    // Leche alone: $28.50, and the first amount offered above it.
    const qint64 amount = QuickCashLogic::amountsFor(2850, std::nullopt).front();
    // The chip is looked up by the computed amount, so this test keeps working if the offered
    // amounts change.
    const QString amountChip = QStringLiteral("billete-%1").arg(amount);
    const QString exactChip = QStringLiteral("billete-exacto");
    struct Case
    {
        const char *name;
        QString chip;
        bool askToPrint;
        std::optional<QString> refusal;
        std::vector<qint64> tenders;
        QStringList asked;
        QStringList methods;
        bool emptied;
    };
    const QString blocked = QStringLiteral("El cajón rebasó su tope: haz un retiro en Turno antes de recibir "
                                           "más efectivo.");
    const QString prints = QStringLiteral("imprime");
    const QString asks = QStringLiteral("pregunta");
    // With no chip, F12 opens the payment on cash and records no tender. With a chip it charges at
    // once, and the tender is what the customer hands over: the chip's amount, or 2850 for Exacto.
    // The last row does the same but is refused, so the cart stays full.
    const std::vector<Case> cases{
        {"sin billete", {}, false, {}, {}, {}, {QStringLiteral("cash")}, false},
        {"billete", amountChip, false, {}, {amount}, {prints}, {}, true},
        {"pregunta si imprime", exactChip, true, {}, {2850}, {asks}, {}, true},
        {"cajón lleno", amountChip, false, blocked, {amount}, {prints}, {}, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The cart and the recorders belong to the fixture and outlive each screen, so they are
        // emptied by hand between rows.
        cart.clear();
        tenders.clear();
        asked.clear();
        methods.clear();
        refusal = row.refusal;
        // Set before open, so the screen of this row starts with the print setting it is meant to
        // test.
        inputs.askToPrint = row.askToPrint;
        open();
        scan(QStringLiteral("7501"));
        if (!row.chip.isEmpty()) {
            tap(row.chip);
        }
        press(Qt::Key_F12);

        EXPECT_EQ(tenders, row.tenders);
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(methods, row.methods);
        EXPECT_EQ(cart.isEmpty(), row.emptied);
        // After a completed sale the choice is gone, so the next customer does not inherit the
        // last tender.
        if (row.emptied) {
            EXPECT_EQ(screen->logic().quickTender(), std::nullopt);
            EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar en efectivo"));
        }
        // After a refusal the notice explains why and the amount stays chosen, so F12 can be tried
        // again once the cause is dealt with.
        if (row.refusal) {
            EXPECT_EQ(screen->logic().notice().text, row.refusal);
            EXPECT_EQ(screen->logic().quickTender(), amount) << "the tender stays chosen";
        }
    }
}

TEST_F(QuickCashOnScreen, methodButtonsFollowWhatTheBusinessTakes)
{
    struct Case
    {
        const char *name;
        // An empty optional means the business has set no list, and then card and transfer are
        // shown. It differs from a list that leaves them out, as in the last row.
        std::optional<QSet<QString>> accepted;
        bool credit;
        QStringList shown;
    };
    // The first two rows differ only in the credit module, which adds the credit button. In the
    // last row credit is both listed and switched on, so it stays while card and transfer go.
    const std::vector<Case> cases{
        {"sin lista", std::nullopt, false, {"cobro-card", "cobro-transfer", "cobro-otro"}},
        {"con crédito", std::nullopt, true, {"cobro-card", "cobro-transfer", "cobro-credit", "cobro-otro"}},
        {"solo efectivo",
         QSet<QString>{QStringLiteral("cash"), QStringLiteral("credit")},
         true,
         {"cobro-credit", "cobro-otro"}},
    };
    // Walked in this order to collect the buttons found, so the expected lists must name them in
    // the same order.
    const QStringList all{"cobro-card", "cobro-transfer", "cobro-credit", "cobro-otro"};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        inputs.acceptedMethods = row.accepted;
        inputs.creditModule = row.credit;
        open();
        QStringList shown;
        for (const QString &key : all) {
            if (screen->findChild<QWidget *>(key)) {
                shown << key;
            }
        }
        EXPECT_EQ(shown, row.shown);
    }
    // Uses the screen left by the last row, which has the credit and other buttons but no card or
    // transfer.
    scan(QStringLiteral("7501"));
    tap(QStringLiteral("cobro-credit"));
    tap(QStringLiteral("cobro-otro"));
    EXPECT_EQ(methods, (QStringList{QStringLiteral("credit"), QString()}))
        << "another payment names no method";
}

TEST_F(QuickCashOnScreen, anEmptyCartOffersNoAmounts)
{
    open();
    // With nothing to charge the exact chip is still there but disabled, and two empty
    // placeholders are present beside it.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("billete-exacto"))->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("billete-vacio-0")));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("billete-vacio-1")));
    // Pressing the charge button on an empty cart must not open a payment.
    tap(QStringLiteral("cobrar"));
    EXPECT_TRUE(methods.isEmpty());
}

TEST_F(QuickCashOnScreen, rendersWithAChosenAmountAtEveryWindowClass)
{
    const std::vector<std::pair<const char *, QSize>> sizes{{"efectivo-telefono-360x740", {360, 740}},
                                                            {"efectivo-dividida-800x700", {800, 700}},
                                                            {"efectivo-media-1000x700", {1000, 700}},
                                                            {"efectivo-escritorio-1280x800", {1280, 800}},
                                                            {"efectivo-baja-1000x540", {1000, 540}}};
    inputs.creditModule = true;
    for (const auto &[name, size] : sizes) {
        SCOPED_TRACE(name);
        // Without this the products of the previous size would add up, and the change would no
        // longer be $7.50.
        cart.clear();
        open(size);
        scan(QStringLiteral("7501"));
        scan(QStringLiteral("2*7502"));
        // On the phone width the cart has to be opened before its chips can be tapped; of these
        // sizes only 360 qualifies.
        if (size.width() <= 500) {
            screen->setPhoneCartOpen(true);
        }
        tap(QStringLiteral("billete-10000"));
        EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar y dar $7.50 MXN"));
        const QWidget *charge = screen->findChild<QWidget *>(QStringLiteral("cobrar"));
        // Width alone decides: 1280 gives 58 and the others 64, including the low 1000 by 540
        // window.
        EXPECT_EQ(charge->height(), size.width() > 1100 ? 58 : 64);
        sheet(QString::fromUtf8(name));
    }
}

TEST_F(SaleFixture, steppingALinePricedByHandKeepsThePriceAndItsRecord)
{
    // Both products get a wholesale price from 3 units, so two lines reaching the same quantity
    // can be compared, one priced by hand and one not.
    catalogue[QStringLiteral("7501")].wholesalePrice = 2500;
    catalogue[QStringLiteral("7501")].wholesaleMinQuantity = 3;
    catalogue[QStringLiteral("7502")].wholesalePrice = 3000;
    catalogue[QStringLiteral("7502")].wholesaleMinQuantity = 3;
    open();
    scan(QStringLiteral("7501"));
    scan(QStringLiteral("7502"));
    overrides.applyPriceOverride(cart.lineAt(0), 2000, QStringLiteral("Lupita"));

    // Two single steps take the first line from 1 to 3, right onto the wholesale threshold, where
    // an automatic price would become 2500. The second line gets there in one step of 2 and does
    // change, from 3200 to 3000.
    waitForTask(screen->stepLine(0, +1));
    waitForTask(screen->stepLine(0, +1));
    waitForTask(screen->stepLine(1, +2));
    EXPECT_EQ(cart.lines()[0].quantity, 3);
    EXPECT_EQ(cart.lines()[0].unitPrice, 2000) << "never the list or wholesale price";
    ASSERT_TRUE(overrides.priceOverrideOf(cart.lines()[0]));
    // The record must keep the list price from before the change by hand, not the wholesale price
    // the line has since qualified for.
    EXPECT_EQ(overrides.priceOverrideOf(cart.lines()[0])->originalUnitPrice, 2850);
    EXPECT_EQ(cart.lines()[1].unitPrice, 3000) << "a line at its list price still follows the tiers";

    // Going back below the threshold is the other moment a price could be worked out again; 2850
    // here would mean the price set by hand was lost.
    waitForTask(screen->stepLine(0, -1));
    EXPECT_EQ(cart.lines()[0].quantity, 2);
    EXPECT_EQ(cart.lines()[0].unitPrice, 2000);
}

TEST_F(QuickCashOnScreen, aPressHeldBeforeItsReleaseIsATapAndActsOnce)
{
    // A touch screen's every tap, and a slow click: the button goes down, the screen's own work
    // runs and it redraws, and only then does the button come up.
    const qint64 amount = QuickCashLogic::amountsFor(2850, std::nullopt).front();
    struct Case
    {
        const char *name;
        QString key;
        std::optional<qint64> chosen;
        QStringList methods;
    };
    // Chips set a tender and open nothing. The other three leave the tender empty and open the
    // payment, with cash for both Otra and the charge button.
    const std::vector<Case> cases{
        {"Exacto", QStringLiteral("billete-exacto"), 2850, {}},
        {"billete", QStringLiteral("billete-%1").arg(amount), amount, {}},
        {"Otra", QStringLiteral("billete-otra"), std::nullopt, {QStringLiteral("cash")}},
        {"Cobrar en efectivo", QStringLiteral("cobrar"), std::nullopt, {QStringLiteral("cash")}},
        {"Tarjeta", QStringLiteral("cobro-card"), std::nullopt, {QStringLiteral("card")}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        cart.clear();
        methods.clear();
        open();
        scan(QStringLiteral("7501"));
        // A QPointer turns null when its widget is destroyed, which is how the check after the
        // redraw notices that a button was replaced while held down.
        QPointer<QWidget> control = screen->findChild<QWidget *>(row.key);
        ASSERT_TRUE(control);
        const QPoint middle(control->width() / 2, control->height() / 2);

        QTest::mousePress(control, Qt::LeftButton, {}, middle);
        settle();
        // Forces the redraw between press and release. If it rebuilt the button, the release would
        // reach a different widget and the tap would be lost.
        screen->redraw();
        settle();
        ASSERT_TRUE(control) << "the pressed control was made again under the finger";
        QTest::mouseRelease(control, Qt::LeftButton, {}, middle);
        settle();

        // Acting twice would show in both kinds of row: a chip would clear its own choice, and a
        // payment button would record its method two times.
        EXPECT_EQ(screen->logic().quickTender(), row.chosen);
        EXPECT_EQ(methods, row.methods);
        EXPECT_TRUE(tenders.empty());
        if (row.chosen) {
            EXPECT_EQ(QApplication::focusWidget(), captureInput()) << "the scanner's field has it back";
        }
    }
}
