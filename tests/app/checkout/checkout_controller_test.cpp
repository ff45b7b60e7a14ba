/*
 * Drives a checkout controller against a real register database, with a capturing printer and a
 * card journal standing at its edges. Each case fills or empties the harness's cart, starts a
 * charge through complete or chargeQuickCash, and waits for the coroutine's outcome. It then
 * compares the traces a charge leaves: the stored event, stock, shift ledger, print jobs, cart and
 * toast. Checking these together shows whether a refused, repeated or half-failed charge left the
 * shop consistent. Amounts are integer cents, so 9050 is $90.50.
 */
#include "checkout/checkout_controller.h"

#include "app/checkout/checkout_harness.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/json.h"
#include "ui/sale/rail/quick_cash_logic.h"
#include "ui/sale/rail/quick_cash_panel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Taking the value as a parameter copies it into the coroutine frame. The plain lambdas that call
// this may therefore be destroyed before the task finishes, which a coroutine lambda reading its
// own captures could not survive.
QCoro::Task<std::optional<QString>> refuseWith(std::optional<QString> refusal)
{
    co_return refusal;
}

// An empty optional stands for a question that closed without an answer, which is distinct from an
// answer of false.
QCoro::Task<std::optional<bool>> answerWith(std::optional<bool> answer)
{
    co_return answer;
}

struct CheckoutControllerTest : ::testing::Test
{
    // Reads the first row the query yields, and gives an empty string when no sale was recorded. A
    // caller comparing against a fixture must first rule out an empty fixture, or a missing sale
    // would match it.
    QString storedSalePayload()
    {
        SQLite::Statement query(h.shop.reg->database().connection(),
                                "SELECT payload FROM events WHERE type = 'sale.recorded'");
        return query.executeStep() ? QString::fromStdString(query.getColumn(0).getString()) : QString();
    }

    // Makes each insert into stock_movements fail while the sale event itself can still be
    // written. The trigger is temporary, so it belongs to this connection alone, and dropping
    // no_stock brings the writes back.
    void failStockWrites()
    {
        h.shop.reg->database().connection().exec(
            "CREATE TEMP TRIGGER no_stock BEFORE INSERT ON stock_movements "
            "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    }

    CheckoutHarness h;
};

} // namespace

TEST_F(CheckoutControllerTest, quickCashRecordsPrintsAndEmptiesTheCart)
{
    h.fillCart();
    ASSERT_EQ(h.cart.total(), 9050);
    QSignalSpy resets(h.checkout.get(), &CheckoutController::cartReset);
    // The cash block as the cart footer wires it: a chip chooses, the charge button (F12) charges.
    QuickCashLogic tender;
    // The panel's callback returns nothing, so the task is parked here for the test to wait on. It
    // stays empty if the button never called back.
    std::optional<QCoro::Task<QuickCashOutcome>> charging;
    QuickCashPanel footer(h.shop.currencies,
                          {[&](qint64 amount) { tender.choose(amount, h.cart.total()); },
                           {},
                           [&] { charging = h.checkout->chargeQuickCash(*tender.tender(), {}, {}); },
                           {}});
    // The chosen amount lives in the logic and reaches the panel through a view, so the view has
    // to be built again after each choice.
    const auto redraw = [&] {
        footer.showView(QuickCashView{h.cart.total(),
                                      true,
                                      tender.tender(),
                                      QuickCashLogic::amountsFor(h.cart.total(), std::nullopt),
                                      {},
                                      false});
    };
    redraw();
    footer.show();
    QTest::mouseClick(footer.findChild<QWidget *>(QStringLiteral("billete-10000")), Qt::LeftButton);
    // Without this second view the panel would still show the state from before the chip was
    // tapped.
    redraw();
    QTest::mouseClick(footer.findChild<QWidget *>(QStringLiteral("cobrar")), Qt::LeftButton);
    ASSERT_TRUE(charging);
    const QuickCashOutcome outcome = waitForTask(std::move(*charging));

    ASSERT_TRUE(outcome.completion);
    EXPECT_FALSE(outcome.notice);
    EXPECT_EQ(outcome.completion->status, CompletionStatus::recorded);
    // The customer hands over 10000 for a total of 9050, so the change is 950, worded as $9.50.
    EXPECT_EQ(
        outcome.completion->toast,
        (CheckoutMessage{QString::fromUtf8("Cobrado A-000001 · Cambio $9.50 MXN"), CheckoutTone::good}));
    ASSERT_EQ(h.shop.sales().size(), 1u);
    const QString expected = QString::fromUtf8(checkoutFixtureBytes("sale_recorded.json")).trimmed();
    // Guards the comparison below: two empty strings would otherwise count as a match.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(storedSalePayload(), expected);
    // Stock falls by what the cart held: 10 − 1 milk, 5 − 0.25 kg of cheese and 24 − 2 sodas.
    EXPECT_EQ(h.shop.reg->stock().quantity(h.milk.id), 9);
    EXPECT_DOUBLE_EQ(h.shop.reg->stock().quantity(h.cheese.id), 4.75);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.soda.id), 22);
    EXPECT_TRUE(h.shop.reg->shifts().hasEntry(QStringLiteral("sale"), h.shop.sales().front().id()));
    // The shift opened with 50000 and gains the total, not the 10000 handed over, because the
    // change goes back out of the drawer.
    EXPECT_EQ(h.shop.reg->shifts().balance(h.shiftId), 50000 + 9050);
    ASSERT_EQ(h.transport->jobs.size(), 1u);
    EXPECT_TRUE(h.transport->jobs.front().contains("A-000001"));
    EXPECT_TRUE(h.transport->jobs.front().contains("Queso Oaxaca"));
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(h.checkout->isCompleting());
}

// Holding the printer keeps the first completion suspended, which opens a window for further
// charges. Both must come back as busy without touching the sale, the stock or the printer.
TEST_F(CheckoutControllerTest, aSecondCompletionWhileTheFirstPrintsRecordsNothing)
{
    h.fillCart();
    // Must be set before the charge starts, because the transport looks at it while sending the
    // job.
    h.transport->holding = true;
    QCoro::Task<CheckoutCompletion> first = h.checkout->complete(CheckoutHarness::cashOf(10000, 9050));
    // F12 again, the payment panel's finishing key and quick cash, all while the ticket prints.
    const CheckoutCompletion again = waitForTask(h.checkout->complete(CheckoutHarness::cashOf(10000, 9050)));
    // The quick-cash path reports busy inside its completion, not as a notice.
    const QuickCashOutcome quick = waitForTask(h.checkout->chargeQuickCash(10000, {}, {}));

    EXPECT_EQ(again.status, CompletionStatus::busy);
    EXPECT_FALSE(again.toast);
    ASSERT_TRUE(quick.completion);
    EXPECT_EQ(quick.completion->status, CompletionStatus::busy);
    EXPECT_TRUE(h.checkout->isCompleting());
    EXPECT_FALSE(h.cart.isEmpty()) << "the cart stays until its ticket has printed";

    // Opening the gate emits a signal that is not remembered, so the first completion has to be
    // waiting on it already.
    h.transport->gate.open();
    EXPECT_EQ(waitForTask(std::move(first)).status, CompletionStatus::recorded);
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_EQ(h.transport->jobs.size(), 1u);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.milk.id), 9);
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_FALSE(h.checkout->isCompleting());
}

// The sale is the fact that counts and stock is derived from it. A failing stock write therefore
// downgrades the outcome to a warning, while the cart still empties and the ticket still prints,
// and the work is kept for a retry.
TEST_F(CheckoutControllerTest, aFailingProjectionStillEndsTheSaleAndHoldsAfterTheRetry)
{
    h.fillCart();
    failStockWrites();

    const CheckoutCompletion done = waitForTask(h.checkout->complete(CheckoutHarness::cashOf(10000, 9050)));

    EXPECT_EQ(done.status, CompletionStatus::recordedWithErrors);
    ASSERT_TRUE(done.toast);
    EXPECT_EQ(done.toast->tone, CheckoutTone::warning);
    EXPECT_EQ(done.toast->text,
              QString::fromUtf8("Cobrado A-000001 · Cambio $9.50 MXN · Registrada con errores en "
                                "inventario; se reintentará."));
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_EQ(h.transport->jobs.size(), 1u);
    // The aborted insert leaves the opening 10 in place, with one follow-up waiting to take the
    // milk off.
    EXPECT_EQ(h.shop.reg->stock().quantity(h.milk.id), 10);
    EXPECT_EQ(h.checkout->pendingFollowUps(), 1);

    // The trigger must go before the retry, or the same insert would fail again.
    h.shop.reg->database().connection().exec("DROP TRIGGER no_stock");
    EXPECT_TRUE(h.checkout->retryFollowUps().empty());
    EXPECT_EQ(h.shop.reg->stock().quantity(h.milk.id), 9);
    EXPECT_DOUBLE_EQ(h.shop.reg->stock().quantity(h.cheese.id), 4.75);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.soda.id), 22);
    // The retry applies the missing stock movements without recording a second sale.
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_EQ(h.checkout->pendingFollowUps(), 0);
}

// A card payment of 5000 cannot cover 9050. The refusal must keep both the cart and the pending
// card charge, since the charge still needs a sale to be settled against.
TEST_F(CheckoutControllerTest, aRefusedRecordingLeavesTheCartAndItsCardChargesAsTheyWere)
{
    h.fillCart();
    h.checkout->addCardCharge(QStringLiteral("cobro-7"));
    Payment card;
    card.method = QStringLiteral("card");
    card.amount = 5000;

    const CheckoutCompletion done = waitForTask(h.checkout->complete(CheckoutPayment{{card}, 0, true}));

    EXPECT_EQ(done.status, CompletionStatus::failed);
    EXPECT_EQ(done.toast, (CheckoutMessage{QStringLiteral("Los pagos (5000) no cubren el total (9050)"),
                                           CheckoutTone::bad}));
    EXPECT_TRUE(h.shop.sales().empty());
    EXPECT_EQ(h.cart.lines().size(), 3u);
    EXPECT_TRUE(h.transport->jobs.empty());
    EXPECT_EQ(h.checkout->cardCharges(), std::vector<QString>{QStringLiteral("cobro-7")});

    // Paying the full 9050 with the same cart succeeds, and the charge kept from the refused
    // attempt is settled with the new sale's reference.
    card.amount = 9050;
    EXPECT_EQ(waitForTask(h.checkout->complete(CheckoutPayment{{card}, 0, false})).status,
              CompletionStatus::recorded);
    EXPECT_TRUE(h.checkout->cardCharges().empty());
    EXPECT_EQ(h.cards.settled, (std::vector<std::pair<QString, QString>>{
                                   {QStringLiteral("cobro-7"), QStringLiteral("A-000002")}}))
        << "a refused recording leaves a gap in the numbering";
    EXPECT_TRUE(h.transport->jobs.empty()) << "print was not asked";
}

// Every row raises exactly one obstacle, so its notice can be traced to that obstacle alone. A
// refusal speaks through the notice and carries no completion.
TEST_F(CheckoutControllerTest, quickCashStartsOnlyWhenTheCartMayBeCharged)
{
    struct Row
    {
        const char *name;
        bool fill;
        bool noShift;
        // Empty means the shell has no objection; a text is expected to reach the notice
        // unchanged.
        std::optional<QString> shellRefusal;
        bool cashBlocked;
        CheckoutMessage notice;
    };
    const Row rows[] = {
        {"empty cart",
         false,
         false,
         {},
         false,
         {QStringLiteral("Agrega un producto para cobrar"), CheckoutTone::info}},
        {"no shift",
         true,
         true,
         {},
         false,
         {QStringLiteral("Abre el turno para cobrar."), CheckoutTone::info}},
        {"shell refuses",
         true,
         false,
         QString::fromUtf8("Sin autorización para fiar: quita el cliente (F8) o cobra de contado."),
         false,
         {QString::fromUtf8("Sin autorización para fiar: quita el cliente (F8) o cobra de contado."),
          CheckoutTone::bad}},
        {"drawer over its limit",
         true,
         false,
         {},
         true,
         {QString::fromUtf8("El cajón rebasó su tope: haz un retiro en Turno antes de recibir más efectivo."),
          CheckoutTone::bad}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A refused charge keeps its cart, so without clearing, the next row would add its
        // products on top of the previous ones.
        h.cart.clear();
        if (row.fill) {
            h.fillCart();
        }
        // The shift id stays filled in even for the row without a shift; the flag alone makes the
        // difference.
        CheckoutController::Context context{h.owner, h.shiftId, row.noShift, {}};
        const std::optional<QString> refusal = row.shellRefusal;
        // The context keeps this callback beyond the loop body, so it captures a copy instead of a
        // reference to the row.
        context.preChargeCheck = [refusal] { return refuseWith(refusal); };
        h.checkout->setContext(context);
        const bool blocked = row.cashBlocked;

        const QuickCashOutcome outcome =
            waitForTask(h.checkout->chargeQuickCash(10000, [blocked] { return blocked; }, {}));

        EXPECT_EQ(outcome.notice, std::optional(row.notice));
        EXPECT_FALSE(outcome.completion);
        EXPECT_TRUE(h.shop.sales().empty());
        EXPECT_FALSE(h.checkout->isCompleting());
    }
}

// Printing is the only thing the answer changes: both rounds record a sale and empty the cart, but
// just the second adds a job. Handing over exactly 9050 also makes the toast end in the wording
// for no change.
TEST_F(CheckoutControllerTest, theAnswerToThePrintQuestionDecidesTheTicket)
{
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        h.fillCart();
        // Jobs pile up across the two rounds, so each one is measured against the count before it.
        const std::size_t before = h.transport->jobs.size();
        const auto ask = [answer] { return answerWith(answer); };
        const QuickCashOutcome outcome = waitForTask(h.checkout->chargeQuickCash(9050, {}, ask));
        ASSERT_TRUE(outcome.completion);
        EXPECT_EQ(outcome.completion->toast->text.endsWith(QString::fromUtf8(" · Sin cambio")), true);
        EXPECT_EQ(h.transport->jobs.size(), before + (answer ? 1 : 0));
        EXPECT_TRUE(h.cart.isEmpty());
    }
    EXPECT_EQ(h.shop.sales().size(), 2u);
}

// No answer is neither a refusal nor a sale, so notice and completion are both empty. The charge
// must also release its busy state, which the second attempt proves by succeeding on the same
// cart.
TEST_F(CheckoutControllerTest, aPrintQuestionLeftWithoutAnswerRecordsNothingAndKeepsTheCart)
{
    h.fillCart();
    const auto screenGone = [] { return answerWith(std::nullopt); };
    const QuickCashOutcome unanswered = waitForTask(h.checkout->chargeQuickCash(9050, {}, screenGone));
    EXPECT_FALSE(unanswered.notice);
    EXPECT_FALSE(unanswered.completion);
    EXPECT_TRUE(h.shop.sales().empty());
    EXPECT_EQ(h.cart.lines().size(), 3u);
    EXPECT_FALSE(h.checkout->isCompleting()) << "the next screen may charge the kept cart";

    const auto yes = [] { return answerWith(true); };
    ASSERT_TRUE(waitForTask(h.checkout->chargeQuickCash(9050, {}, yes)).completion);
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_TRUE(h.cart.isEmpty());
}
