/*
 * Drives the payment panel with key presses and mouse clicks in a shown window, then checks what
 * it displays and what it hands back. show() builds a window around a panel, the input helpers act
 * on widgets found by object name, and settle() delivers queued work before a check reads the
 * outcome. The panel's callbacks write into results and backs, which belong to the fixture and
 * keep counting when a test calls show() again. Stored amounts are integer cents, so 35000 is
 * $350.00, while typed text is in pesos or dollars.
 */
#include "ui/payment/payment_panel.h"

#include "domain/cash/currency_catalog.h"
#include "payment_fakes.h"
#include "support/screen_sheet.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The last value is the rate in peso cents per dollar: 1750 is 17.50 pesos, so a 35000 total is 20
// dollars.
const ForeignTender panelDollars{QStringLiteral("USD"), QStringLiteral("US$"), QStringLiteral("Dólares"),
                                 1750};

class PaymentPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadDesignFonts(); }

    PaymentPanelInputs inputs(qint64 total)
    {
        PaymentPanelInputs given;
        given.total = total;
        given.cartCount = QStringLiteral("4 piezas");
        given.onComplete = [this](const PaymentResult &result) { results.push_back(result); };
        given.onBack = [this] { ++backs; };
        return given;
    }

    // A second call starts afresh: assigning window deletes the old window with its panel, so
    // pointers taken from find() before that are dead. panel is cleared first because it would
    // otherwise point at a deleted widget until the new one is made.
    PaymentPanel &show(PaymentPanelInputs given, QSize size = {420, 760})
    {
        panel = nullptr;
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new PaymentPanel(std::move(given), currencies, window.get());
        layout->addWidget(panel);
        window->show();
        LOverlay::install(window.get());
        settle();
        return *panel;
    }

    // Three rounds, because handling one event can post another. Deferred deletions are sent
    // explicitly since processEvents() leaves them pending when no event loop runs, and find()
    // would still see the closed dialog.
    static void settle()
    {
        // Queued deliveries first: a closed dialog hands its answer through one, and is deleted after.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Gives null when no descendant has that name and type. A hidden widget is still found, so
    // visibility needs its own check.
    template <typename T = QWidget> T *find(const char *key) const
    {
        return window->findChild<T *>(QString::fromLatin1(key));
    }

    void click(const char *key)
    {
        QWidget *control = find(key);
        // ASSERT_NE returns from this helper alone; the test itself carries on after the failure.
        ASSERT_NE(control, nullptr) << key;
        QTest::mouseClick(control, Qt::LeftButton);
        settle();
    }

    // A key as the keyboard delivers it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    // Text as the keyboard types it: each key to whatever has the focus at that moment.
    void type(const QString &text)
    {
        for (const QChar character : text) {
            QWidget *target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            // toLatin1() gives 0 for a character outside Latin-1, so the text passed in must stay
            // within it.
            QTest::keyClick(target, character.toLatin1());
            settle();
        }
    }

    QString amountField() const { return find<QLineEdit>("cobro-importe")->text(); }

    void saveSheet(const QString &name) { ::saveSheet(*window, name); }

    // Declared before window, so it is destroyed after the panel that was built with it.
    CurrencyCatalog currencies;
    std::unique_ptr<QWidget> window;
    PaymentPanel *panel = nullptr;
    std::vector<PaymentResult> results;
    int backs = 0;
};

// 537.50 against $350.00 is 53750 - 35000 = 18750 cents of change, which the button announces
// before F12 hands the same figure over.
TEST_F(PaymentPanelTest, cashTypedInTheFieldFinishesWithF12AndShowsTheChange)
{
    show(inputs(35000));
    EXPECT_EQ(find<SMoney>("cobro-total")->figureText(), QStringLiteral("$350.00"));
    ASSERT_EQ(QApplication::focusWidget(), find("cobro-importe")) << "the amount field takes the focus";
    type(QStringLiteral("537.50"));
    settle();
    EXPECT_EQ(panel->logic().amountText(), QStringLiteral("537.50"));
    ASSERT_NE(find("cobro-resultado"), nullptr);
    ASSERT_NE(find("cambio-desglose"), nullptr);
    EXPECT_EQ(find<SBtn>("cobrar")->spec().label, QStringLiteral("Cobrar y dar $187.50 MXN"));
    press(Qt::Key_F12);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().change, 18750);
    EXPECT_TRUE(results.front().print);
}

// Fires fifteen finishing actions at one sale without settling between them, and one result must
// come out. In the always mode the first F12 decides it, so print stays true although the button
// without a ticket is clicked later. 20 pesos for a total of 1000 leave 2000 - 1000 = 1000 in
// change.
TEST_F(PaymentPanelTest, repeatedFinishingKeysAndButtonsHandOneResult)
{
    for (const ReceiptPrintMode mode : {ReceiptPrintMode::always, ReceiptPrintMode::ask}) {
        SCOPED_TRACE(toKey(mode).toStdString());
        // results outlives show(), so the first mode's entry would otherwise spoil the count for
        // the second.
        results.clear();
        PaymentPanelInputs given = inputs(1000);
        given.options.receiptPrintMode = mode;
        show(std::move(given));
        type(QStringLiteral("20"));
        settle();
        QWidget *pay = find("cobrar");
        QWidget *withoutTicket = find("cobrar-sin-imprimir");
        QWidget *field = find("cobro-importe");
        for (int round = 0; round < 3; ++round) {
            QTest::keyClick(field, Qt::Key_F12);
            QTest::keyClick(field, Qt::Key_F11);
            QTest::keyClick(field, Qt::Key_Return);
            QTest::mouseClick(pay, Qt::LeftButton);
            QTest::mouseClick(withoutTicket, Qt::LeftButton);
        }
        settle();
        if (mode == ReceiptPrintMode::ask) {
            EXPECT_TRUE(results.empty()) << "the print question is still open";
            click("imprimir-si");
            press(Qt::Key_F12);
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().payments.size(), 1u);
        EXPECT_EQ(results.front().change, 1000);
        EXPECT_TRUE(results.front().print);
        EXPECT_FALSE(find<SBtn>("cobrar")->isEnabled());
    }
}

// Escape says no to the ticket, not to the sale: the result still arrives, with print false. F2,
// which picks card elsewhere, must not change the method while the question is open. Once the
// result is out, a further Escape no longer calls onBack.
TEST_F(PaymentPanelTest, escapeAnswersThePrintQuestionWithoutLeavingTheSale)
{
    PaymentPanelInputs given = inputs(1000);
    given.options.receiptPrintMode = ReceiptPrintMode::ask;
    show(std::move(given));
    type(QStringLiteral("10"));
    press(Qt::Key_F12);
    ASSERT_NE(find("imprimir-si"), nullptr);
    press(Qt::Key_F2);
    press(Qt::Key_Escape);
    EXPECT_EQ(find("imprimir-si"), nullptr);
    EXPECT_EQ(backs, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results.front().print);
    EXPECT_EQ(results.front().payments.front().method, QStringLiteral("cash"));
    press(Qt::Key_Escape);
    EXPECT_EQ(backs, 0) << "the sale is being recorded";
}

TEST_F(PaymentPanelTest, keypadAndSuggestionsWriteTheAmountWithoutTakingIt)
{
    show(inputs(35000));
    // The second point is ignored and del then drops the 5: 1, 1., 1.5, 1.5, 1., 1.0. Had that
    // point been taken, the field would end as 1.50.
    for (const char *key : {"tecla-1", "tecla-.", "tecla-5", "tecla-.", "tecla-del", "tecla-0"}) {
        click(key);
    }
    EXPECT_EQ(amountField(), QStringLiteral("1.0"));
    click("quick-MXN-400");
    EXPECT_EQ(amountField(), QStringLiteral("400.00"));
    EXPECT_EQ(find<SBtn>("quick-MXN-400")->spec().tone, SBtnTone::primary)
        << "the typed suggestion stands out";
    click("cobro-exacto");
    EXPECT_EQ(amountField(), QStringLiteral("350.00"));
    EXPECT_TRUE(panel->logic().tenders().empty());
    click("cobro-agregar");
    EXPECT_EQ(panel->logic().covered(), 35000);
}

// Card needs a reference before it can finish, and an amount below the total makes it partial.
// With 100 of 300 pesos, F12 adds the tender instead of finishing, and the panel returns to cash
// for the other 200.
TEST_F(PaymentPanelTest, aCardTenderIsCapturedThroughItsFields)
{
    show(inputs(30000));
    click("forma-card");
    EXPECT_FALSE(find("cobro-importe")->isVisible()) << "no cash field with card";
    ASSERT_NE(find("pago-campo-aut"), nullptr);
    EXPECT_EQ(find<LTextLabel>("cobro-falta")->text(),
              QStringLiteral("Falta: autorización o folio del voucher."));
    EXPECT_FALSE(find<SBtn>("cobrar")->isEnabled());
    auto *aut = find<QLineEdit>("pago-aut");
    aut->setFocus();
    type(QStringLiteral("4839"));
    settle();
    EXPECT_EQ(find<QLineEdit>("pago-aut")->text(), QStringLiteral("4839"))
        << "digits go to the focused field";
    EXPECT_TRUE(find("cobro-falta")->isHidden());
    auto *amount = find<QLineEdit>("pago-importe");
    amount->setFocus();
    type(QStringLiteral("100"));
    settle();
    EXPECT_TRUE(find("cobrar-sin-imprimir")->isHidden()) << "a partial tender cannot finish without a ticket";
    EXPECT_EQ(find<SBtn>("cobrar")->spec().label, QStringLiteral("Agregar $100.00 MXN y seguir"));
    press(Qt::Key_F12);
    EXPECT_TRUE(results.empty());
    ASSERT_NE(find("quitar-pago-0"), nullptr);
    EXPECT_TRUE(find("cobro-importe")->isVisible()) << "back to cash for the rest";
    click("quitar-pago-0");
    EXPECT_TRUE(panel->logic().tenders().empty());
}

// Setting chargeCard takes the reference field away; capturing by hand brings it back, and with it
// the notice that something is missing.
TEST_F(PaymentPanelTest, theTerminalCardCanBeCapturedByHand)
{
    FakeCardTerminal terminal;
    PaymentPanelInputs given = inputs(30000);
    given.options.chargeCard = terminal.seam();
    show(std::move(given));
    press(Qt::Key_F2);
    EXPECT_EQ(find("pago-aut"), nullptr) << "the terminal gives the reference";
    click("tarjeta-a-mano");
    EXPECT_NE(find("pago-aut"), nullptr);
    EXPECT_NE(find("pago-ult"), nullptr);
    EXPECT_FALSE(find<LTextLabel>("cobro-falta")->isHidden());
}

// F7 switches currency when a foreign tender is configured and does nothing otherwise. The
// quick-USD-20 button follows from the rate: 35000 / 1750 = 20 dollars.
TEST_F(PaymentPanelTest, foreignCurrenciesHaveTheirSwitchAndKeys)
{
    show(inputs(35000));
    EXPECT_EQ(find("cobrar-en"), nullptr);
    press(Qt::Key_F7);
    EXPECT_FALSE(panel->logic().foreign());

    PaymentPanelInputs given = inputs(35000);
    given.options.foreignTenders = {panelDollars};
    show(std::move(given));
    ASSERT_NE(find("cobrar-en"), nullptr);
    click("moneda-USD");
    ASSERT_TRUE(panel->logic().foreign());
    EXPECT_EQ(find("cobro-exacto"), nullptr);
    EXPECT_NE(find("quick-USD-20"), nullptr);
    click("moneda-MXN");
    EXPECT_FALSE(panel->logic().foreign());
    press(Qt::Key_F7);
    EXPECT_TRUE(panel->logic().foreign());
}

TEST_F(PaymentPanelTest, escapeAndTheCloseButtonGoBack)
{
    show(inputs(1000));
    press(Qt::Key_Escape);
    click("dialog-close");
    EXPECT_EQ(backs, 2);
}

// With no customer, a button to pick one takes the place of the reference field, and no
// missing-data notice is shown.
TEST_F(PaymentPanelTest, creditWithoutCustomerAsksForOne)
{
    int picks = 0;
    PaymentPanelInputs given = inputs(1000);
    given.creditEnabled = true;
    given.onPickCustomer = [&picks](const TakenTenders &) { ++picks; };
    show(std::move(given));
    press(Qt::Key_F5);
    EXPECT_EQ(find("pago-rec"), nullptr);
    EXPECT_TRUE(find("cobro-falta")->isHidden());
    click("cobro-elegir-cliente");
    EXPECT_EQ(picks, 1);
}

TEST_F(PaymentPanelTest, theAmountFieldIsTypedIntoOnThisPlatform)
{
    for (const int width : {360, 1100, 1280}) {
        EXPECT_FALSE(PaymentPanel::amountFieldIsReadOnly(width)) << width;
    }
}

// Takes one sale through cash, credit, transfer and an input error at three window sizes. A keypad
// exactly 180 high counts as the scrolling form, expected just for the short window.
TEST_F(PaymentPanelTest, layoutsByWidth)
{
    struct Row
    {
        const char *name;
        QSize size;
        int payHeight;
        bool keypadScrolls;
    };
    const Row rows[] = {{"phone", {400, 780}, 64, false},
                        {"tablet short", {800, 560}, 64, true},
                        {"desk", {1280, 800}, 58, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeCreditAccounts accounts;
        // A balance of $900.00 against a $1,000.00 limit leaves $100.00, less than the $350.00
        // sale.
        accounts.answer = CreditInfo{90000, 100000, QStringLiteral("Ana López")};
        PaymentPanelInputs given = inputs(35000);
        given.options.foreignTenders = {panelDollars};
        given.options.intelligence = true;
        given.options.drawer = [] { return DrawerState{120000, 200000}; };
        given.creditEnabled = true;
        given.customerId = QStringLiteral("c1");
        given.creditLookup = accounts.seam();
        show(std::move(given), row.size);
        EXPECT_EQ(find<SBtn>("cobrar")->buttonHeight(), row.payHeight);
        QWidget *keypad = find("tecla-1")->parentWidget();
        EXPECT_EQ(keypad->height() == 180, row.keypadScrolls);
        type(QStringLiteral("400"));
        settle();
        saveSheet(QStringLiteral("cobro-efectivo-%1").arg(row.size.width()));

        // 100 pesos and then 5 dollars at 17.50 make 187.50, so credit opens with 162.50 still to
        // pay.
        panel->logic().addCash(QStringLiteral("100"));
        press(Qt::Key_F7);
        panel->logic().addCash(QStringLiteral("5"));
        press(Qt::Key_F5);
        settle();
        saveSheet(QStringLiteral("cobro-credito-%1").arg(row.size.width()));
        press(Qt::Key_F3);
        saveSheet(QStringLiteral("cobro-transferencia-%1").arg(row.size.width()));
        press(Qt::Key_F1);
        // Commas that do not group thousands are an error; this must not be read as 1500.
        type(QStringLiteral("1,50,0"));
        press(Qt::Key_Return);
        EXPECT_NE(find("cobro-error"), nullptr);
        saveSheet(QStringLiteral("cobro-error-%1").arg(row.size.width()));
    }
}

} // namespace
