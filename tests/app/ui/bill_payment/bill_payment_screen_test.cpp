/*
 * Drives the bill payment screen by mouse and keyboard against a scripted server, then checks its
 * labels, the requests it sent, the printed ticket and the rows in the database. The tests share
 * one catalog and mostly follow one path: open the screen, choose a biller, type a reference and
 * an amount, then submit and wait for the work to settle. Server answers are set before the press
 * that needs them, because the request follows from that press. Data and requests hold cents,
 * while the amount field holds pesos.
 */
#include "ui/bill_payment/bill_payment_screen.h"

#include "../services_sale/services_screen_harness.h"
#include "l10n/money_format.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QLineEdit>

namespace {

using namespace std::chrono_literals;

// CFE has limits, a reference pattern and quotes, so it serves the tests of refusals and quoted
// amounts. AGUA has just a label and a fee, which makes it the biller with a free reference and no
// quote. TEL20 is there to be left out of the biller list. Amounts are cents: a maxAmount of
// 500000 is 5,000.00 pesos.
const Json billCatalog = Json::parse(R"({"balance": 90000, "products": [
    {"code": "CFE", "kind": "bill_payment", "carrier": "Luz", "name": "CFE", "customerFee": 1200,
     "minAmount": 100, "maxAmount": 500000, "supportsQuote": true,
     "reference": {"label": "Número de servicio", "pattern": "^[0-9]{12}$",
                   "hint": "Los 12 dígitos sobre el código de barras"}},
    {"code": "AGUA", "kind": "bill_payment", "carrier": "Agua", "name": "Agua CDMX", "customerFee": 800,
     "reference": {"label": "Cuenta"}},
    {"code": "TEL20", "kind": "topup", "carrier": "Telcel", "name": "Telcel $20", "amount": 2000}
]})");

TEST(BillAmount, readsTypedPesosAsEveryMoneyFieldDoes)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> cents;
    };
    // A comma before a point groups thousands, but a lone comma in "12,50" is the decimal mark and
    // gives 1250 cents. A third decimal is rounded half up: 12.345 is 1234.5 cents and becomes
    // 1235, and 0.005 becomes 1. Zero, empty text and malformed numbers all give no amount, so
    // callers need not tell them apart.
    const Row rows[] = {
        {"1,234.50", 123450}, {" 1234.5 ", 123450}, {"12,50", 1250},
        {"12.345", 1235},     {"0.005", 1},         {"1.2.3", std::nullopt},
        {"", std::nullopt},   {"0", std::nullopt},  {"12,5,0", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(billAmountCents(QString::fromUtf8(row.typed)), row.cents);
    }
}

// Adds bill helpers to the services harness, which brings the server, the printer link, the timers
// and the screen that the tests use.
class BillPaymentScreenTest : public ::testing::Test, protected ServicesScreenHarness<BillPaymentScreen>
{
protected:
    // The catalog has to be on the server before a test opens the screen, so that the billers are
    // there to press.
    BillPaymentScreenTest() { server.setCatalog(billCatalog); }

    // A missing label yields a marker with its key, so a failed comparison names the absent label
    // instead of dereferencing null.
    QString textOf(const QString &key)
    {
        auto *label = find<LTextLabel>(key);
        return label != nullptr ? label->text() : QStringLiteral("<sin %1>").arg(key);
    }
    // The cash put in the drawer for service sales, one string per movement in cents. An empty
    // vector means that no payment has reached the cash journal.
    std::vector<std::string> depositAmounts()
    {
        return column("SELECT amount FROM cash_movements WHERE reason = 'service_sale'");
    }
    QString money(qint64 cents) const { return formatMoneyCode(cents, shop.currencies); }
    // Asks for the quote from the keyboard, in the reference field, and returns once the logic no
    // longer reports a quote under way. It returns void because ASSERT_TRUE needs that.
    void quoteBy(Qt::Key key)
    {
        QTest::keyClick(find(QStringLiteral("bill-reference")), key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logic().isQuoting(); }));
    }
};

// Over the sale the keyboard starts on the first biller, not on the way back.
TEST_F(BillPaymentScreenTest, overTheSaleItOpensOnItsFirstBillerAndEscGivesTheKeyboardBack)
{
    openShift();
    expectOverTheSaleItHoldsTheKeyboard(QStringLiteral("biller-CFE"));
}

TEST_F(BillPaymentScreenTest, aQuotedBillFillsTheAmountAndIsPaidOnceWithTheQuotesFee)
{
    openShift();
    open();
    EXPECT_EQ(find(QStringLiteral("biller-TEL20")), nullptr) << "a top-up is no biller";
    picture(QStringLiteral("bill-empty"));
    press(QStringLiteral("biller-CFE"));
    EXPECT_EQ(QApplication::focusWidget(), find(QStringLiteral("bill-reference")));
    // The dash and the blank are dropped on the way to the logic, which leaves the twelve digits
    // that the CFE pattern demands.
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("1234-5678 9012"));
    EXPECT_EQ(screen->logic().reference(), QStringLiteral("123456789012")) << "letters and digits only";

    // The quoted fee of 1500 differs from the catalog's 1200 on purpose, so the checks below show
    // which of the two is charged.
    server.setQuote(Json::parse(R"({"supported": true, "amount": 45000, "dueDate": "2026-04-01",
                                    "holder": "Lupita Núñez", "customerFee": 1500})"));
    quoteBy(Qt::Key_Return);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("bill-amount"))->text(), QStringLiteral("450.00"));
    EXPECT_EQ(textOf(QStringLiteral("bill-quote-result")),
              QStringLiteral("Adeudo ") + money(45000)
                  + QStringLiteral(" · vence 2026-04-01 · Lupita Núñez"));
    // 45000 quoted plus the 1500 fee of the quote; the catalog fee would have given 46200.
    EXPECT_EQ(textOf(QStringLiteral("bill-total")), money(46500));
    EXPECT_EQ(find<LButtonBase>(QStringLiteral("bill-submit"))->objectName(), QStringLiteral("bill-submit"));
    picture(QStringLiteral("bill-quoted"));

    press(QStringLiteral("bill-submit"));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    // The request keeps amount and fee apart, while the drawer receives their sum, 46500, as a
    // single movement.
    const std::vector<Json> submits = server.submits();
    ASSERT_EQ(submits.size(), 1U);
    EXPECT_EQ(submits[0]["reference"], "123456789012");
    EXPECT_FALSE(submits[0].contains("phone"));
    EXPECT_EQ(submits[0]["amount"], 45000);
    EXPECT_EQ(submits[0]["customerFee"], 1500);
    EXPECT_EQ(depositAmounts(), std::vector<std::string>{"46500"});
    EXPECT_EQ(soldPayloads().size(), 1U);
    picture(QStringLiteral("bill-approved"));

    press(QStringLiteral("operation-print"));
    // The job reaches the link some time after the press, so the ticket can be read only after
    // this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->jobs.empty(); }));
    const QString ticketText = printed();
    for (const QString &expected : {QStringLiteral("Comisión por servicio"), QStringLiteral("123456789012"),
                                    QStringLiteral("Abarrotes Lupita")}) {
        EXPECT_TRUE(ticketText.contains(expected)) << expected.toStdString() << "\n"
                                                   << ticketText.toStdString();
    }

    // A new operation clears the reference, the quote and the amount but keeps the biller, ready
    // for the next bill of the same service.
    press(QStringLiteral("operation-new"));
    EXPECT_EQ(screen->logic().biller()->code, QStringLiteral("CFE")) << "the biller stays";
    EXPECT_TRUE(screen->logic().reference().isEmpty());
    EXPECT_FALSE(screen->logic().quote());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("bill-amount"))->text(), QString());
}

TEST_F(BillPaymentScreenTest, aQuoteWithoutAnAmountLeavesItToTheCashierWithItsReasonAndFee)
{
    struct Row
    {
        const char *name;
        int status;
        const char *body;
        QString error;
        qint64 fee;
    };
    // The order of the rows matters, because the fee carries over. The first answer replaces the
    // catalog's 1200 with 900 and the second sets 700; the last two bring no quote, so 700 must
    // still stand after them.
    const Row rows[] = {
        {"cannot tell", 200, R"({"supported": false, "customerFee": 900})",
         QStringLiteral("Este servicio no permite consultar el adeudo: captura el monto del recibo."), 900},
        {"its own reason", 200, R"({"supported": false, "error": "Recibo vencido", "customerFee": 700})",
         QStringLiteral("Recibo vencido"), 700},
        {"server refuses", 422, R"({"error": "Referencia inexistente"})",
         QStringLiteral("Referencia inexistente"), 700},
        {"proxy page", 502, "<html><body>Bad gateway</body></html>",
         QStringLiteral("Sin conexión: no se pudo consultar."), 700},
    };
    // A failed quote keeps the last answer, and with it its fee.
    open();
    press(QStringLiteral("biller-CFE"));
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("123456789012"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The answer serves one request, so each row queues its own just before pressing the quote
        // button.
        server.answerNext(row.status, row.body);
        press(QStringLiteral("bill-quote"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logic().isQuoting(); }));
        EXPECT_EQ(textOf(QStringLiteral("bill-error")), row.error);
        EXPECT_EQ(textOf(QStringLiteral("summary-fee")), money(row.fee));
        EXPECT_EQ(find(QStringLiteral("bill-quote-result")), nullptr);
        // The field must stay empty in each row, or a later row could pass on an amount left by an
        // earlier one.
        EXPECT_TRUE(find<QLineEdit>(QStringLiteral("bill-amount"))->text().isEmpty());
    }
}

TEST_F(BillPaymentScreenTest, anotherBillerDropsTheQuoteAndKeepsWhatWasTyped)
{
    open();
    press(QStringLiteral("biller-CFE"));
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("123456789012"));
    // This quote brings its own fee of 1500, so the return to AGUA's 800 further down can be told
    // apart from a fee that merely stayed.
    server.setQuote(Json::parse(R"({"supported": true, "amount": 30000, "customerFee": 1500})"));
    quoteBy(Qt::Key_Enter);
    ASSERT_NE(find(QStringLiteral("bill-quote-result")), nullptr);

    press(QStringLiteral("biller-AGUA"));
    EXPECT_EQ(find(QStringLiteral("bill-quote-result")), nullptr);
    EXPECT_EQ(find(QStringLiteral("bill-quote")), nullptr) << "this biller cannot tell the amount";
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("bill-reference"))->text(), QStringLiteral("123456789012"));
    // The amount that the quote filled in survives the change of biller, although the quote itself
    // is gone. The total is then 30000 plus AGUA's own 800.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("bill-amount"))->text(), QStringLiteral("300.00"));
    EXPECT_EQ(textOf(QStringLiteral("summary-fee")), money(800)) << "the biller's own fee again";
    EXPECT_EQ(textOf(QStringLiteral("bill-total")), money(30800));
}

TEST_F(BillPaymentScreenTest, refusedInputIsExplainedAndNothingIsJournalled)
{
    openShift();
    open();
    // Calls the logic directly, with no biller chosen, and runs the event loop until the coroutine
    // ends, so the error can be read on the next line.
    QCoro::waitFor(screen->logic().pay());
    EXPECT_EQ(screen->logic().error(), QStringLiteral("Escoge el servicio"));

    press(QStringLiteral("biller-CFE"));
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("12345"));
    press(QStringLiteral("bill-quote"));
    EXPECT_EQ(textOf(QStringLiteral("bill-error")),
              QStringLiteral("Número de servicio: revisa la referencia"));
    // 100 pesos are 10000 cents, well inside CFE's limits, so the short reference is the sole
    // reason for the refusal.
    typeInto(QStringLiteral("bill-amount"), QStringLiteral("100"));
    press(QStringLiteral("bill-submit"));
    EXPECT_EQ(textOf(QStringLiteral("bill-error")),
              QStringLiteral("Número de servicio: revisa la referencia"));

    // The typing adds to the 12345 already in the field, which makes the twelve digits
    // 123451234567. The reference is now valid and the rows below can reach the checks of the
    // amount.
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("1234567"));
    struct Row
    {
        const char *amount;
        const char *error;
    };
    // The limits are 100 and 500000 cents. 0.50 is 50 cents and falls below the first, and
    // 5,000.01 is 500001 cents, a single cent above the second.
    const Row rows[] = {{"1.2.3", "Captura el monto a pagar"},
                        {"0.50", "El monto es menor al que acepta el servicio"},
                        {"5,000.01", "El monto es mayor al que acepta el servicio"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.amount);
        auto *amount = find<QLineEdit>(QStringLiteral("bill-amount"));
        // Selecting the old text makes the typed amount replace it; otherwise each row would be
        // appended to the one before.
        amount->selectAll();
        QTest::keyClicks(amount, QString::fromUtf8(row.amount));
        press(QStringLiteral("bill-submit"));
        EXPECT_EQ(textOf(QStringLiteral("bill-error")), QString::fromUtf8(row.error));
    }
    // A refusal has to come before both the request and the journal row, so neither may exist
    // after all the attempts above.
    EXPECT_TRUE(server.submits().empty());
    EXPECT_EQ(column("SELECT count(*) FROM service_operations"), std::vector<std::string>{"0"});
}

TEST_F(BillPaymentScreenTest, anUnconfirmedPaymentIsResentUnderItsIdWhenItsFollowUpComesDue)
{
    openShift();
    // The false opens the screen without a printer, which the missing print button at the end
    // depends on.
    open(1280, false);
    press(QStringLiteral("biller-AGUA"));
    // AGUA sets no pattern, so a short reference with a letter is accepted.
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("A77"));
    typeInto(QStringLiteral("bill-amount"), QStringLiteral("250"));
    // The 503 answers just the first submit and leaves its outcome unknown. The resend then gets
    // the server's usual approval.
    server.answerNext(503, "");
    press(QStringLiteral("bill-submit"));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-unconfirmed")), nullptr);
    // An unconfirmed payment may not enter the drawer yet; the movement appears with the approval.
    EXPECT_TRUE(depositAmounts().empty());

    // Moves the test's timers forward so the follow-up comes due without ten real seconds passing.
    timers.advance(10s);
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    const std::vector<Json> submits = server.submits();
    ASSERT_EQ(submits.size(), 2U);
    // The same id marks the resend as the same payment rather than a second one. The drawer agrees
    // with one movement of 25800, which is 25000 plus the 800 fee.
    EXPECT_EQ(submits[0]["id"], submits[1]["id"]);
    EXPECT_EQ(depositAmounts(), std::vector<std::string>{"25800"});
    EXPECT_EQ(find(QStringLiteral("operation-print")), nullptr) << "no printer, no ticket";
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

} // namespace

// "Pagar" shows its key, and Enter in the amount pays, as it says; the approval that follows puts
// the keyboard on "Nueva operación", with its ring: a second Enter there neither prints nor pays
// nor leaves.
TEST_F(BillPaymentScreenTest, enterInTheAmountPaysAndTheApprovalPutsTheKeyboardOnANewOperation)
{
    const LFocusRing ring;
    openShift();
    open();
    auto *pay = find<LPrimaryButton>(QStringLiteral("bill-submit"));
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(pay->spec().keyHint, QStringLiteral("Enter"));
    press(QStringLiteral("biller-AGUA"));
    typeInto(QStringLiteral("bill-reference"), QStringLiteral("778899"));
    typeInto(QStringLiteral("bill-amount"), QStringLiteral("250"));
    // Return goes to the amount field itself, so this payment does not depend on the button being
    // clicked.
    QTest::keyClick(find(QStringLiteral("bill-amount")), Qt::Key_Return);
    waitIdle();
    ASSERT_EQ(server.submits().size(), 1U);
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("operation-new"));
    EXPECT_TRUE(LFocusRing::isShownOn(focused));

    // Two presses make two jobs from one sale, and the second ticket alone carries the word COPIA.
    press(QStringLiteral("operation-print"));
    press(QStringLiteral("operation-print"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->jobs.size() == 2; }, 3000));
    EXPECT_FALSE(EscPosText::read(link->jobs[0]).lines.join(u'\n').contains(QStringLiteral("COPIA")));
    EXPECT_TRUE(EscPosText::read(link->jobs[1]).lines.join(u'\n').contains(QStringLiteral("COPIA")));

    // Puts the keyboard back on the button after the clicks on print, so that the Return below
    // lands there.
    find(QStringLiteral("operation-new"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The next checks are about things that must not happen, so a stray job or submit gets some
    // time to show up first.
    QTest::qWait(200);
    EXPECT_EQ(link->jobs.size(), 2U);
    EXPECT_EQ(server.submits().size(), 1U);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(find(QStringLiteral("operation-result-approved")), nullptr) << "Enter starts a new operation";
}

// Before a biller is chosen the reference card says where the billers are: beside it on a wide
// window, above it on a narrow one, so the hint may not send the cashier to the left there.
TEST_F(BillPaymentScreenTest, theHintBeforeABillerPointsWhereTheBillersStandAtEitherWidth)
{
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        open(width);
        QWidget *biller = find(QStringLiteral("biller-CFE"));
        ASSERT_NE(biller, nullptr);
        // The hint is found by its opening word among the visible labels, since the rest of its
        // text is what changes with the width.
        const LTextLabel *hint = nullptr;
        for (const LTextLabel *label : screen->findChildren<LTextLabel *>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Escoge"))) {
                hint = label;
            }
        }
        ASSERT_NE(hint, nullptr) << "no biller is chosen yet";
        // Both rectangles are mapped to the screen's coordinates, because positions relative to
        // different parents could not be compared.
        const QRect billerAt(biller->mapTo(screen.get(), QPoint()), biller->size());
        const QRect hintAt(hint->mapTo(screen.get(), QPoint()), hint->size());
        const bool besideIt = billerAt.right() < hintAt.left();
        EXPECT_EQ(besideIt, width == 1280) << "the cards stand side by side only on the wide window";
        EXPECT_EQ(hint->text().contains(QStringLiteral("a la izquierda")), besideIt)
            << hint->text().toStdString();
        EXPECT_EQ(hint->text().contains(QStringLiteral("arriba")), !besideIt) << hint->text().toStdString();
    }
}
