/*
 * Checks what happens when a shift's drawer holds more cash than the business allows. The fixture
 * opens a shift with 5,200.00 pesos, each limit test saves a maximum, and overLimit() compares the
 * two. The forced withdrawal then runs as a coroutine beside the test: it is started without being
 * waited for, settle() lets its dialogs appear, click() answers them, and the outcome comes back
 * through two flags. The last test takes the same path for an ordinary withdrawal that needs
 * someone else's authorisation. The checks read the recorded movements as well as the dialogs.
 */
#include "ui/shell/cash_limit_flow.h"

#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "support/sale_test_register.h"
#include "support/wait_for_task.h"
#include "ui/cash/cash_movement_form.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/shell/register_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Handling one event can post another, as when a click closes a dialog and the waiting coroutine
// then opens the next, so a single pass might stop halfway.
void settle()
{
    for (int turn = 0; turn < 6; ++turn) {
        QApplication::processEvents();
    }
}

struct CashLimitFlowTest : ::testing::Test
{
    CashLimitFlowTest()
    {
        shop.reg->settings().markOnboardingDone();
        shop.reg->currencies().saveCurrencies(
            CurrencySetup{*CurrencyCatalog::byCode(QStringLiteral("MXN")),
                          {*CurrencyCatalog::byCode(QStringLiteral("USD"))}});
        // Amounts are in cents: 520000 is the 5,200.00 pesos that the limits in these tests are
        // measured against.
        shift = shop.reg->shifts().open(QStringLiteral("c-ana"), QStringLiteral("Ana"), 520000);
        window.resize(1280, 800);
        // The overlay has to be on the window before a flow starts, because click() looks for the
        // dialogs there.
        LOverlay::install(&window);
        shell = new RegisterShell(ShellInputs{.reg = *shop.reg, .cart = cart}, ShellScreens{}, &window);
        shell->resize(window.size());
        window.show();
    }

    // Both maximums are in cents, and std::nullopt means that currency has none. The rules are
    // built afresh on each call, so a table row does not inherit the limit object of the row
    // before it.
    void limit(std::optional<qint64> pesos, std::optional<qint64> dollars = std::nullopt)
    {
        CashRules rules;
        rules.limits.emplace_back(QStringLiteral("MXN"), CashLimitRule{pesos, std::nullopt});
        rules.limits.emplace_back(QStringLiteral("USD"), CashLimitRule{dollars, std::nullopt});
        shop.reg->settings().saveCashRules(rules);
    }

    void click(const QString &key)
    {
        // The topmost dialog only: one closed a moment ago may still be on its way out.
        LRoute *top = LOverlay::of(&window)->topmost();
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // test goes on to its next line.
        ASSERT_NE(top, nullptr);
        auto *button = top->findChild<QAbstractButton *>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    SaleTestRegister shop;
    Cart cart;
    Shift shift;
    // Declared after the register and the cart, and so destroyed before them: the shell is a child
    // of this window and was given both.
    QWidget window;
    RegisterShell *shell = nullptr;
    Cashier ana = [] {
        Cashier cashier;
        cashier.id = QStringLiteral("c-ana");
        cashier.name = QStringLiteral("Ana");
        cashier.role = CashierRole::cashier;
        return cashier;
    }();
};

} // namespace

TEST_F(CashLimitFlowTest, aDrawerIsOverOnlyStrictlyAboveItsMaximum)
{
    struct Row
    {
        const char *name;
        std::optional<qint64> max;
        size_t over;
    };
    // The same 520000 in the drawer is tried against each maximum. A missing maximum must not be
    // read as zero, which would put every drawer with cash in it over the limit.
    const Row rows[] = {
        {"no maximum", std::nullopt, 0}, {"equal to the maximum", 520000, 0}, {"one cent over", 519999, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        limit(row.max);
        EXPECT_EQ(overLimit(*shop.reg, shift.id).size(), row.over);
    }
}

TEST_F(CashLimitFlowTest, theWarningNamesTheBalanceTheMaximumAndTheExcess)
{
    // 520000 in the drawer less a maximum of 500000 leaves 20000 cents, the $200.00 named in the
    // body.
    limit(500000);
    const std::vector<OverLimitEntry> entries = overLimit(*shop.reg, shift.id);
    ASSERT_EQ(entries.size(), 1U);
    const ForcedWithdrawalTexts texts = forcedWithdrawalTexts(entries[0]);
    EXPECT_EQ(texts.title, QStringLiteral("Retiro obligatorio"));
    EXPECT_EQ(texts.subtitle, QStringLiteral("El cajón de pesos rebasó el máximo del negocio."));
    EXPECT_EQ(texts.body,
              QStringLiteral("Hay $5,200.00 MXN y el máximo es $5,000.00 MXN. Retira por lo menos "
                             "$200.00 MXN para seguir cobrando."));
}

TEST_F(CashLimitFlowTest, theFormOpensWithASafeDropOfTheExcessAndRecordsIt)
{
    limit(500000);
    bool result = false;
    bool finished = false;
    // The lambda captures nothing and takes its values as parameters, because the closure is gone
    // at the end of this statement while the coroutine goes on. Parameters are copied into the
    // coroutine's own frame; captures would dangle.
    [](QPointer<RegisterShell> target, Shift open, Cashier who, bool *out, bool *done) -> QCoro::Task<> {
        QCoro::Task<bool> flow = forceWithdrawal(target, open, who);
        *out = co_await std::move(flow);
        *done = true;
    }(shell, shift, ana, &result, &finished);
    settle();
    click(QStringLiteral("retiro-obligatorio"));
    auto *form = window.findChild<CashMovementForm *>();
    ASSERT_NE(form, nullptr);
    // The form arrives filled in with the excess, 520000 − 500000 = 20000, so confirming it
    // untouched is enough.
    EXPECT_EQ(form->logic().capturedAmount(), 20000);
    EXPECT_EQ(form->logic().reason(), CashMovementReason::safeDrop);
    form->confirm();
    settle();

    ASSERT_TRUE(finished);
    EXPECT_TRUE(result);
    const std::vector<CashMovement> movements = shop.reg->cashMovements().ofShift(shift.id);
    ASSERT_EQ(movements.size(), 1U);
    EXPECT_EQ(movements[0].amount, 20000);
    EXPECT_TRUE(movements[0].eventId.has_value() && !movements[0].eventId->isEmpty());
    // The drawer now holds exactly 500000, and a balance equal to the maximum is not over it.
    EXPECT_TRUE(overLimit(*shop.reg, shift.id).empty());
}

TEST_F(CashLimitFlowTest, declinedOrShortWithdrawalsEndFalse)
{
    limit(500000);
    struct Row
    {
        const char *name;
        std::function<void(CashLimitFlowTest &)> act;
        qint64 recorded;
    };
    // The rows share one shift and the total below sums all its movements, so their order matters:
    // the row that records nothing must come first.
    const Row rows[] = {
        {"Ahora no", [](CashLimitFlowTest &test) { test.click(QStringLiteral("retiro-ahora-no")); }, 0},
        {"less than the excess",
         [](CashLimitFlowTest &test) {
             test.click(QStringLiteral("retiro-obligatorio"));
             auto *form = LOverlay::of(&test.window)->topmost()->findChild<CashMovementForm *>();
             ASSERT_NE(form, nullptr);
             auto *amount = form->findChild<QLineEdit *>(QStringLiteral("monto-movimiento"));
             amount->selectAll();
             // Typed in pesos: 100 becomes 10000 cents and leaves 510000, still 10000 above the
             // maximum. The flow therefore ends false although the withdrawal itself stays
             // recorded.
             QTest::keyClicks(amount, QStringLiteral("100"));
             form->confirm();
             settle();
         },
         10000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as true so that the false expected below must have been written by the flow.
        bool result = true;
        bool finished = false;
        [](QPointer<RegisterShell> target, Shift open, Cashier who, bool *out, bool *done) -> QCoro::Task<> {
            QCoro::Task<bool> flow = forceWithdrawal(target, open, who);
            *out = co_await std::move(flow);
            *done = true;
        }(shell, shift, ana, &result, &finished);
        settle();
        row.act(*this);
        ASSERT_TRUE(finished);
        EXPECT_FALSE(result);
        qint64 total = 0;
        for (const CashMovement &movement : shop.reg->cashMovements().ofShift(shift.id)) {
            total += movement.amount;
        }
        EXPECT_EQ(total, row.recorded);
    }
}

TEST_F(CashLimitFlowTest, aSupplierPaymentByACashierWithoutTheRightAsksForAuthorisation)
{
    // The task is kept but not waited for: it is suspended on a dialog that the test has yet to
    // close.
    QCoro::Task<bool> recording = recordDrawerWithdrawal(
        shell, shell, ana, shift.id,
        CashMovementRequest{CashMovementType::withdrawal, 10000, CashMovementReason::supplierPayment,
                            QStringLiteral("MXN"), QStringLiteral("Bimbo")});
    settle();
    EXPECT_EQ(LOverlay::of(&window)->routes().size(), 1) << "the authorisation dialog stands";
    EXPECT_TRUE(shop.reg->cashMovements().ofShift(shift.id).empty()) << "nothing before the authorisation";
    // Closing the dialog without authorising counts as a refusal, so the payment must leave no
    // movement behind.
    LOverlay::of(&window)->topmost()->close();
    settle();
    EXPECT_TRUE(shop.reg->cashMovements().ofShift(shift.id).empty());
}
