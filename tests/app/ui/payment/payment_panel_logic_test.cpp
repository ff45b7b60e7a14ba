/*
 * Drives a payment panel's logic without any widgets and checks what it takes, refuses and hands
 * back. A test shapes the panel through the options given to it, then acts as the cashier would by
 * typing amounts, choosing methods and pressing keys. Completed payments and steps back reach the
 * fixture through callbacks, and the tests read those next to the panel's own state. The card
 * terminal, the credit lookup and the print question are fakes that answer within the call, so
 * most outcomes can be checked straight away. When a test holds a gate it must set it before the
 * action that asks, then release it and run the event loop before looking at the result. Amounts
 * are whole cents, so 35000 is 350.00.
 */
#include "ui/payment/payment_panel_logic.h"

#include "payment_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <memory>

namespace {

// A held answer resumes its waiter through the event loop.
void deliver()
{
    // Call this after Gate::release(): until the pending events have run, the coroutine waiting on
    // the gate may not have stored its outcome yet.
    QCoreApplication::processEvents();
}

// The last value is the price of one unit in peso cents: 20.00 dollars are 2000 cents, and 2000 *
// 1750 / 100 gives 35000, that is 350.00 pesos.
const ForeignTender dollars{QStringLiteral("USD"), QStringLiteral("US$"), QStringLiteral("Dólares"), 1750};
const ForeignTender euros{QStringLiteral("EUR"), QStringLiteral("€"), QStringLiteral("Euros"), 2000};

// GoogleTest builds a new fixture for each TEST_F, so the counters start empty in every test. The
// rows of one test share them, which is why loops that count outcomes reset them.
class PaymentPanelLogicTest : public ::testing::Test
{
protected:
    // Builds the smallest set of inputs, with callbacks that write into this fixture. Tests change
    // the returned value before open(), since it is the panel's starting state.
    PaymentPanelInputs inputs(qint64 total)
    {
        PaymentPanelInputs given;
        given.total = total;
        // Keeps every result in arrival order instead of only the last, so a payment handed over
        // twice shows up as a size of 2.
        given.onComplete = [this](const PaymentResult &result) { results.push_back(result); };
        given.onBack = [this] { ++backs; };
        return given;
    }

    // Replaces the current panel and returns the new one. The earlier panel is destroyed here, so
    // a reference from a previous call must not be used afterwards. The results and backs gathered
    // so far are left as they are.
    PaymentPanelLogic &open(PaymentPanelInputs given)
    {
        logic = std::make_unique<PaymentPanelLogic>(std::move(given));
        // The question is connected before open(), so the panel is complete by the time it starts
        // working.
        logic->setPrintQuestion(question.seam());
        logic->open();
        return *logic;
    }

    // Owns the one panel alive at a time; the references the tests hold point into it.
    std::unique_ptr<PaymentPanelLogic> logic;
    std::vector<PaymentResult> results;
    int backs = 0;
    // Shared by all panels a test opens, so its answer, its count and its gate carry over from row
    // to row unless they are set again.
    FakePrintQuestion question;
};

// Covers adding tenders and reading typed text. Covered is the sum of the tenders, and only one of
// remaining and change can be above zero: 100 and 250.50 on a total of 500.00 cover 35050 and
// leave 14950, while 20 on 10.00 leaves nothing and gives 1000 back.
TEST_F(PaymentPanelLogicTest, cashTendersAddUpAndTheExcessIsChange)
{
    struct Row
    {
        const char *name;
        qint64 total;
        std::vector<const char *> typed;
        qint64 covered;
        qint64 remaining;
        qint64 change;
    };
    // A comma followed by three digits separates thousands, so 1,500 is 150000 cents. Followed by
    // one or two digits it is a decimal mark, so 25,50 is 2550 and 1,5 is 150. Half a cent goes
    // up, which turns 0.005 into 1.
    const Row rows[] = {
        {"one exact bill", 35000, {"350"}, 35000, 0, 0},
        {"twenty on ten", 1000, {"20"}, 2000, 0, 1000},
        {"two tenders short", 50000, {"100", "250.50"}, 35050, 14950, 0},
        {"thousands comma", 120000, {"1,500"}, 150000, 0, 30000},
        {"decimal comma", 2550, {"25,50"}, 2550, 0, 0},
        {"one decimal after a comma is not a hundred-fold amount", 1000, {"1,5"}, 150, 850, 0},
        {"half a cent rounds away from zero", 100, {"0.005"}, 1, 99, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new panel per row keeps the tenders of one row from counting toward the next.
        PaymentPanelLogic &panel = open(inputs(row.total));
        for (const char *text : row.typed) {
            panel.addCash(QString::fromUtf8(text));
            // Checked after each tender, so a refused amount is reported at the text that caused
            // it and not only as a wrong sum at the end.
            EXPECT_FALSE(panel.error()) << panel.error().value_or(QString()).toStdString();
        }
        EXPECT_EQ(panel.covered(), row.covered);
        EXPECT_EQ(panel.remaining(), row.remaining);
        EXPECT_EQ(panel.change(), row.change);
        EXPECT_TRUE(panel.amountText().isEmpty());
    }
}

// Refused text must leave no tender behind and must explain itself. Exponents and words such as
// NaN are refused although general number parsers often accept them, and so are zero and negative
// amounts.
TEST_F(PaymentPanelLogicTest, refusedAmountsTakeNothingAndSayWhy)
{
    struct Row
    {
        const char *text;
        const char *error;
    };
    const Row rows[] = {
        {"abc", "Importe inválido"},
        {"NaN", "Importe inválido"},
        {"Infinity", "Importe inválido"},
        {"1e999", "Importe inválido"},
        {"1e3", "Importe inválido"},
        {"0", "Importe inválido"},
        {"-20", "Importe inválido"},
        {"", "Importe inválido"},
        // A comma that is neither a thousands separator nor two decimals is never read as a
        // hundred-fold amount.
        {"1,50,0",
         "No se entiende «1,50,0»: usa la coma solo para los miles (1,500) o para dos decimales (25,50)."},
        {"12,3456",
         "No se entiende «12,3456»: usa la coma solo para los miles (1,500) o para dos decimales (25,50)."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        PaymentPanelLogic &panel = open(inputs(5000));
        // The text goes in both ways: through the field, which feeds the running figure
        // typedCents(), and as the argument of addCash(). Text that is refused has to count as 0
        // in the first and take nothing in the second.
        panel.setAmountText(QString::fromUtf8(row.text));
        EXPECT_EQ(panel.typedCents(), 0);
        panel.addCash(QString::fromUtf8(row.text));
        EXPECT_TRUE(panel.tenders().empty());
        EXPECT_EQ(panel.error(), QString::fromUtf8(row.error));
    }
}

// A foreign tender is stored with its peso value, its own amount and the rate used, and change is
// counted in pesos. The two conversions round differently, as the rows below show.
TEST_F(PaymentPanelLogicTest, foreignCashIsTakenAtTheShiftRateWithChangeInPesos)
{
    struct Row
    {
        const char *name;
        qint64 total;
        const char *typed;
        qint64 remainingInDollars;
        qint64 amount;
        qint64 change;
    };
    // What remains is rounded up so that paying it always suffices: 35001 / 17.50 is just over
    // 2000, so 2001 is asked. Back in pesos, 2001 * 17.50 is 35017.5, which rounds to 35018 and
    // leaves 17 of change. Likewise 3 * 17.50 is 52.5 and becomes 53.
    const Row rows[] = {
        {"exactly the total", 35000, "20.00", 2000, 35000, 0},
        {"remaining rounded up in dollars", 35001, "20.01", 2001, 35018, 17},
        {"half a cent rounds up", 35000, "0.03", 2000, 53, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PaymentPanelInputs given = inputs(row.total);
        given.options.foreignTenders = {dollars, euros};
        PaymentPanelLogic &panel = open(std::move(given));
        panel.selectForeign(QStringLiteral("USD"));
        // Read before anything is typed, so it is the whole total expressed in dollars.
        EXPECT_EQ(panel.remainingInTender(), row.remainingInDollars);
        panel.setAmountText(QString::fromUtf8(row.typed));
        // The peso value shown while typing must equal the amount stored once the tender is taken,
        // or the cashier would see one figure and charge another.
        EXPECT_EQ(panel.typedPrimary(), row.amount);
        panel.addCash(panel.amountText());
        ASSERT_EQ(panel.tenders().size(), 1u);
        const Payment &tender = panel.tenders().front();
        EXPECT_EQ(tender.method, QStringLiteral("cash"));
        EXPECT_EQ(tender.amount, row.amount);
        EXPECT_EQ(tender.currency, QStringLiteral("USD"));
        EXPECT_EQ(tender.amountInCurrency, typedAmountCents(QString::fromUtf8(row.typed)));
        EXPECT_EQ(tender.exchangeRate, 1750);
        EXPECT_EQ(panel.change(), row.change);
        EXPECT_TRUE(panel.foreign()) << "the foreign tender stays selected";
    }
}

// The block applies to peso cash only. Foreign notes are still taken under the same blocked
// drawer, and 20.00 dollars cover the 350.00 total exactly.
TEST_F(PaymentPanelLogicTest, aBlockedDrawerRefusesPesosButTakesForeignCash)
{
    PaymentPanelInputs given = inputs(35000);
    given.options.foreignTenders = {dollars};
    given.options.cashBlocked = [] { return true; };
    PaymentPanelLogic &panel = open(std::move(given));
    panel.addCash(QStringLiteral("20"));
    EXPECT_TRUE(panel.tenders().empty());
    EXPECT_EQ(
        panel.error(),
        QStringLiteral("El cajón rebasó su tope: haz un retiro en Turno antes de recibir más efectivo"));
    panel.selectForeign(QStringLiteral("USD"));
    // Selecting the currency clears the earlier refusal, so the message does not linger over a
    // tender that is allowed.
    EXPECT_FALSE(panel.error());
    panel.addCash(QStringLiteral("20.00"));
    ASSERT_EQ(panel.tenders().size(), 1u);
    EXPECT_EQ(panel.tenders().front().amount, 35000);
}

// Cash is offered whatever the list says. Without a list, card, transfer and voucher are offered
// too, and credit if it is enabled; check appears only when it is listed. Credit needs both to be
// allowed by the list and to be enabled.
TEST_F(PaymentPanelLogicTest, offersTheMethodsTheBusinessAcceptsInFixedOrder)
{
    struct Row
    {
        const char *name;
        std::optional<std::vector<QString>> enabled;
        bool creditEnabled;
        const char *initial;
        // The order expected is the panel's own and not that of the list: check, credit, voucher
        // comes out as cash, voucher, credit, check.
        std::vector<QString> expected;
        // The method the panel starts on. An initial method that is not offered falls back to
        // cash.
        const char *opensOn;
    };
    // Turns plain literals into the list type the panel uses, to keep the rows short.
    const auto keys = [](std::initializer_list<const char *> names) {
        std::vector<QString> list;
        for (const char *name : names) {
            list.push_back(QString::fromLatin1(name));
        }
        return list;
    };
    const Row rows[] = {
        {"no list, credit on", std::nullopt, true, "cash",
         keys({"cash", "card", "transfer", "voucher", "credit"}), "cash"},
        {"no list, credit off", std::nullopt, false, "transfer",
         keys({"cash", "card", "transfer", "voucher"}), "transfer"},
        {"card only keeps cash", keys({"card"}), true, "card", keys({"cash", "card"}), "card"},
        {"check accepted, listed out of order", keys({"check", "credit", "voucher"}), true, "check",
         keys({"cash", "voucher", "credit", "check"}), "check"},
        {"check not accepted opens on cash", std::nullopt, true, "check",
         keys({"cash", "card", "transfer", "voucher", "credit"}), "cash"},
        {"credit listed but not enabled", keys({"credit"}), false, "credit", keys({"cash"}), "cash"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PaymentPanelInputs given = inputs(1000);
        given.options.enabledMethods = row.enabled;
        given.creditEnabled = row.creditEnabled;
        given.initialMethod = QString::fromLatin1(row.initial);
        PaymentPanelLogic &panel = open(std::move(given));
        EXPECT_EQ(panel.availableMethods(), row.expected);
        EXPECT_EQ(panel.method(), QString::fromLatin1(row.opensOn));
    }
}

// The return value tells the caller whether the key was used up. A key that is not handled, such
// as a digit or Enter, stays free for the amount field.
TEST_F(PaymentPanelLogicTest, keysDoWhatTheTableSays)
{
    struct Row
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        const char *method;
        std::optional<QString> foreign;
        int results;
        int backs;
    };
    // F6 counts as handled even though check is not accepted here, while F9 is left alone because
    // no third currency exists. Shift or Ctrl turns a shortcut off, but the keypad modifier does
    // not, since it only says where the key sits.
    const Row rows[] = {
        {"Esc goes back", Qt::Key_Escape, Qt::NoModifier, true, "cash", std::nullopt, 0, 1},
        {"F1 cash", Qt::Key_F1, Qt::NoModifier, true, "cash", std::nullopt, 0, 0},
        {"F2 card", Qt::Key_F2, Qt::NoModifier, true, "card", std::nullopt, 0, 0},
        {"F3 transfer", Qt::Key_F3, Qt::NoModifier, true, "transfer", std::nullopt, 0, 0},
        {"F4 voucher", Qt::Key_F4, Qt::NoModifier, true, "voucher", std::nullopt, 0, 0},
        {"F5 credit", Qt::Key_F5, Qt::NoModifier, true, "credit", std::nullopt, 0, 0},
        {"F6 check is not accepted: nothing", Qt::Key_F6, Qt::NoModifier, true, "cash", std::nullopt, 0, 0},
        {"F7 first currency", Qt::Key_F7, Qt::NoModifier, true, "cash", QStringLiteral("USD"), 0, 0},
        {"F8 second currency", Qt::Key_F8, Qt::NoModifier, true, "cash", QStringLiteral("EUR"), 0, 0},
        {"F9 without a third currency", Qt::Key_F9, Qt::NoModifier, false, "cash", std::nullopt, 0, 0},
        {"F12 finishes", Qt::Key_F12, Qt::NoModifier, true, "cash", std::nullopt, 1, 0},
        {"F11 finishes", Qt::Key_F11, Qt::NoModifier, true, "cash", std::nullopt, 1, 0},
        {"Shift+F12 does not", Qt::Key_F12, Qt::ShiftModifier, false, "cash", std::nullopt, 0, 0},
        {"Ctrl+F2 does not", Qt::Key_F2, Qt::ControlModifier, false, "cash", std::nullopt, 0, 0},
        {"keypad F12 still does", Qt::Key_F12, Qt::KeypadModifier, true, "cash", std::nullopt, 1, 0},
        {"a digit is for the field", Qt::Key_5, Qt::NoModifier, false, "cash", std::nullopt, 0, 0},
        {"Enter is for the field", Qt::Key_Return, Qt::NoModifier, false, "cash", std::nullopt, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        results.clear();
        backs = 0;
        PaymentPanelInputs given = inputs(1000);
        given.creditEnabled = true;
        given.customerId = QStringLiteral("cliente-1");
        // The order matters: F7 selects the first entry and F8 the second.
        given.options.foreignTenders = {dollars, euros};
        PaymentPanelLogic &panel = open(std::move(given));
        // Typed but not yet taken. It equals the total of 1000, so F11 and F12 take it and finish
        // in a single press.
        panel.setAmountText(QStringLiteral("10"));
        EXPECT_EQ(panel.handleKey(row.key, row.modifiers), row.handled);
        EXPECT_EQ(panel.method(), QString::fromLatin1(row.method));
        // Compares only the currency code, and an empty value stands for paying in pesos.
        EXPECT_EQ(panel.foreign() ? std::optional(panel.foreign()->code) : std::nullopt, row.foreign);
        EXPECT_EQ(static_cast<int>(results.size()), row.results);
        EXPECT_EQ(backs, row.backs);
    }
}

TEST_F(PaymentPanelLogicTest, keysAreIgnoredWhileSomethingCoversThePanel)
{
    bool active = false;
    PaymentPanelInputs given = inputs(1000);
    // Captured by reference and asked when a key arrives, so flipping the variable later changes
    // the panel's behaviour without opening it again.
    given.isActive = [&active] { return active; };
    PaymentPanelLogic &panel = open(std::move(given));
    panel.setAmountText(QStringLiteral("10"));
    EXPECT_FALSE(panel.handleKey(Qt::Key_F12, Qt::NoModifier));
    EXPECT_TRUE(results.empty());
    active = true;
    EXPECT_TRUE(panel.handleKey(Qt::Key_F12, Qt::NoModifier));
    EXPECT_EQ(results.size(), 1u);
}

// Finishing must happen once, both when the result is handed within the first key press and when
// the print question is still pending. In the second case the later keys arrive while the first
// finish is waiting.
TEST_F(PaymentPanelLogicTest, handsOneResultHoweverManyFinishingKeysArrive)
{
    for (const ReceiptPrintMode mode : {ReceiptPrintMode::always, ReceiptPrintMode::ask}) {
        SCOPED_TRACE(toKey(mode).toStdString());
        results.clear();
        PaymentPanelInputs given = inputs(1000);
        given.options.receiptPrintMode = mode;
        PaymentPanelLogic &panel = open(std::move(given));
        // Set before any key is pressed, because the fake looks at the gate only at the moment it
        // is asked.
        question.gate.held = mode == ReceiptPrintMode::ask;
        question.answer = true;
        panel.setAmountText(QStringLiteral("20"));
        for (const int key : {Qt::Key_F12, Qt::Key_F12, Qt::Key_F11, Qt::Key_F10, Qt::Key_F12, Qt::Key_F11}) {
            panel.handleKey(key, Qt::NoModifier);
        }
        panel.enterPressed();
        panel.finish();
        // True only in ask mode, where the first F12 is still waiting for its answer.
        if (question.gate.held) {
            EXPECT_TRUE(results.empty()) << "nothing is handed while the question is open";
            question.gate.release();
            deliver();
        }
        // Repeated once the result has gone out: a payment already handed over must not be handed
        // again.
        for (const int key : {Qt::Key_F12, Qt::Key_F11}) {
            panel.handleKey(key, Qt::NoModifier);
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().payments.size(), 1u) << "the cash was taken once";
        // 20 on a total of 10.00. Had the cash been taken twice, the change would be 3000.
        EXPECT_EQ(results.front().change, 1000);
        EXPECT_FALSE(panel.canFinish());
    }
}

// F12 prints according to the mode and F11 finishes without printing or asking. A dismissed
// question still completes the payment, only without a ticket, because by then the money has been
// taken.
TEST_F(PaymentPanelLogicTest, finishingDecidesWhetherTheTicketPrints)
{
    struct Row
    {
        const char *name;
        ReceiptPrintMode mode;
        int key;
        std::optional<bool> answer;
        bool prints;
        int asked;
    };
    const Row rows[] = {
        {"always, F12", ReceiptPrintMode::always, Qt::Key_F12, std::nullopt, true, 0},
        {"always, F11", ReceiptPrintMode::always, Qt::Key_F11, std::nullopt, false, 0},
        {"ask, F11 never asks", ReceiptPrintMode::ask, Qt::Key_F11, std::nullopt, false, 0},
        {"ask, yes", ReceiptPrintMode::ask, Qt::Key_F12, true, true, 1},
        {"ask, no", ReceiptPrintMode::ask, Qt::Key_F12, false, false, 1},
        {"ask, dismissed", ReceiptPrintMode::ask, Qt::Key_F12, std::nullopt, false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        results.clear();
        // The question outlives the panels, so its count starts again for each row.
        question.asked = 0;
        question.answer = row.answer;
        PaymentPanelInputs given = inputs(1000);
        given.options.receiptPrintMode = row.mode;
        PaymentPanelLogic &panel = open(std::move(given));
        panel.addCash(QStringLiteral("10"));
        panel.handleKey(row.key, Qt::NoModifier);
        // No event loop run is needed: the gate is not held, so the answer arrives within
        // handleKey().
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().print, row.prints);
        EXPECT_EQ(question.asked, row.asked);
    }
}

// Cash that falls short is refused whole: 5 on a total of 10.00 is not kept as a partial tender by
// finish(). An empty field gets its own message, because nothing was typed rather than too little.
TEST_F(PaymentPanelLogicTest, finishingWithCashThatDoesNotReachTheTotalSaysSo)
{
    struct Row
    {
        const char *typed;
        const char *error;
    };
    const Row rows[] = {{"5", "Falta dinero para cubrir el total"}, {"", "Captura con cuánto paga"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        PaymentPanelLogic &panel = open(inputs(1000));
        panel.setAmountText(QString::fromLatin1(row.typed));
        EXPECT_FALSE(panel.canFinish());
        panel.finish();
        EXPECT_TRUE(panel.tenders().empty());
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(panel.error(), QString::fromUtf8(row.error));
    }
}

// For methods other than cash, an amount below what remains is taken as one tender and the payment
// stays open. Here 100.00 of 300.00 goes on card, and a transfer with no amount pays the other
// 200.00 and completes it.
TEST_F(PaymentPanelLogicTest, aPartialCardTenderStaysOpenAndGoesBackToCash)
{
    PaymentPanelLogic &panel = open(inputs(30000));
    panel.selectMethod(QStringLiteral("card"));
    panel.setReferenceText(QStringLiteral("aut"), QStringLiteral(" 483920 "));
    panel.setPartialText(QStringLiteral("100.00"));
    EXPECT_TRUE(panel.isPartial());
    // Being able to finish means that this tender can be taken, not that the total is covered.
    EXPECT_TRUE(panel.canFinish());
    panel.finish();
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(panel.tenders().size(), 1u);
    EXPECT_EQ(panel.tenders().front().amount, 10000);
    // The stored reference is trimmed and prefixed, so the blanks typed around the number do not
    // reach the payment.
    EXPECT_EQ(panel.tenders().front().reference, QStringLiteral("Aut. 483920"));
    EXPECT_EQ(panel.method(), QStringLiteral("cash"));
    EXPECT_EQ(panel.remaining(), 20000);
    // The fields are emptied once the tender is taken, so the number cannot be reused by accident
    // on a second card.
    EXPECT_TRUE(panel.referenceText(QStringLiteral("aut")).isEmpty());

    panel.selectMethod(QStringLiteral("transfer"));
    panel.setReferenceText(QStringLiteral("fol"), QStringLiteral("0291"));
    panel.setReferenceText(QStringLiteral("nom"), QStringLiteral("Ana"));
    panel.finish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().payments.back().amount, 20000) << "a blank amount is all that remains";
    EXPECT_EQ(results.front().change, 0);
}

// Unlike cash, these methods give no change, so an amount over what remains blocks finishing: 600
// is 60000 against 50000. Required references block it too, and text made only of blanks counts as
// missing.
TEST_F(PaymentPanelLogicTest, aNonCashTenderNeverPaysMoreThanRemainsOrWithoutItsReferences)
{
    struct Row
    {
        const char *name;
        const char *method;
        bool customer;
        std::vector<std::pair<const char *, const char *>> references;
        const char *amount;
        bool canFinish;
        // The required references not yet filled in, by the names shown to the cashier. It stays
        // empty when the only problem is the amount.
        QStringList missing;
    };
    const Row rows[] = {
        {"amount above remaining", "transfer", false, {{"fol", "1"}, {"nom", "Ana"}}, "600", false, {}},
        {"transfer with only the name",
         "transfer",
         false,
         {{"nom", "Ana"}},
         "",
         false,
         {QStringLiteral("folio o clave de rastreo")}},
        {"blanks are missing",
         "voucher",
         false,
         {{"fol", "   "}},
         "",
         false,
         {QStringLiteral("folio del vale"), QStringLiteral("emisor")}},
        {"cheque needs all three",
         "check",
         false,
         {{"num", "1"}, {"ban", "Banorte"}},
         "",
         false,
         {QStringLiteral("nombre del titular")}},
        {"credit without customer", "credit", false, {{"rec", "Ana"}}, "", false, {}},
        {"credit with customer", "credit", true, {{"rec", "Ana"}}, "", true, {}},
        {"card optional field blank", "card", false, {{"aut", "1"}}, "", true, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PaymentPanelInputs given = inputs(50000);
        given.creditEnabled = true;
        // Check has to be listed to be offered; otherwise its row could not select it.
        given.options.enabledMethods = std::vector<QString>{
            QStringLiteral("card"), QStringLiteral("transfer"), QStringLiteral("voucher"),
            QStringLiteral("check"), QStringLiteral("credit")};
        if (row.customer) {
            given.customerId = QStringLiteral("c1");
        }
        PaymentPanelLogic &panel = open(std::move(given));
        panel.selectMethod(QString::fromLatin1(row.method));
        for (const auto &[key, text] : row.references) {
            panel.setReferenceText(QString::fromLatin1(key), QString::fromUtf8(text));
        }
        panel.setPartialText(QString::fromLatin1(row.amount));
        EXPECT_EQ(panel.canFinish(), row.canFinish);
        // A credit tender with no customer is stopped for that reason alone, so its list of
        // missing references is not compared.
        if (!panel.creditWithoutCustomer()) {
            EXPECT_EQ(panel.missing(), row.missing);
        }
        // Called even when canFinish() is false: finish() has to enforce the same rules itself and
        // hand over nothing.
        panel.finish();
        EXPECT_EQ(results.size(), row.canFinish ? 1u : 0u);
        results.clear();
    }
}

// Leaving a method drops its references and its amount, and coming back does not restore them. A
// name typed for a transfer therefore cannot end up on another tender.
TEST_F(PaymentPanelLogicTest, changingMethodEmptiesEveryReference)
{
    PaymentPanelLogic &panel = open(inputs(1000));
    panel.selectMethod(QStringLiteral("transfer"));
    panel.setReferenceText(QStringLiteral("nom"), QStringLiteral("Ana"));
    panel.setReferenceText(QStringLiteral("ban"), QStringLiteral("BBVA"));
    panel.setPartialText(QStringLiteral("5"));
    panel.selectMethod(QStringLiteral("voucher"));
    panel.selectMethod(QStringLiteral("transfer"));
    EXPECT_TRUE(panel.referenceText(QStringLiteral("nom")).isEmpty());
    EXPECT_TRUE(panel.referenceText(QStringLiteral("ban")).isEmpty());
    EXPECT_TRUE(panel.partialText().isEmpty());
}

// A decline shows the terminal's own message. A call that throws is different, since the outcome
// of the charge is unknown, so its text is wrapped in a warning to look at the terminal before
// charging again.
TEST_F(PaymentPanelLogicTest, theTerminalChargesAndAFailedChargeLeavesNothingTaken)
{
    struct Row
    {
        const char *name;
        std::optional<QString> failure;
        std::optional<QString> declined;
        std::optional<QString> error;
        bool taken;
    };
    const Row rows[] = {
        {"approved", std::nullopt, std::nullopt, std::nullopt, true},
        {"declined", std::nullopt, QStringLiteral("Tarjeta rechazada"), QStringLiteral("Tarjeta rechazada"),
         false},
        {"the call failed", QStringLiteral("sin red"), std::nullopt,
         QStringLiteral("La terminal no respondió (sin red). Revisa la terminal antes de volver a cobrar."),
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        results.clear();
        FakeCardTerminal terminal;
        terminal.failure = row.failure;
        terminal.declined = row.declined;
        PaymentPanelInputs given = inputs(25000);
        given.options.chargeCard = terminal.seam();
        PaymentPanelLogic &panel = open(std::move(given));
        panel.selectMethod(QStringLiteral("card"));
        EXPECT_TRUE(panel.usesTerminal());
        // The authorisation comes from the terminal, so no reference has to be typed.
        EXPECT_TRUE(panel.missing().isEmpty());
        panel.handleKey(Qt::Key_F12, Qt::NoModifier);
        // With no amount typed, the terminal is asked for all that remains. The fake records the
        // request before it fails or declines, so this counts attempts and not approved charges.
        EXPECT_EQ(terminal.charged, std::vector<qint64>{25000});
        // The busy state has to end after a failure as well, or the retry below would be ignored.
        EXPECT_FALSE(panel.isBusy());
        EXPECT_EQ(panel.error(), row.error);
        EXPECT_EQ(results.size(), row.taken ? 1u : 0u);
        if (!row.taken) {
            EXPECT_TRUE(panel.tenders().empty());
            panel.handleKey(Qt::Key_F12, Qt::NoModifier);
            EXPECT_EQ(terminal.charged.size(), 2u) << "F12 charges again";
        } else {
            EXPECT_EQ(results.front().payments.front().reference, QStringLiteral("Aut. 777"));
        }
    }
}

// While the charge is pending, more finishing keys must not start a second one. An answer that
// arrives after close() changes nothing: no tender is added and no result is handed over.
TEST_F(PaymentPanelLogicTest, whileTheTerminalWaitsThePanelCannotFinishAndALateAnswerIsDropped)
{
    for (const bool closesMeanwhile : {false, true}) {
        SCOPED_TRACE(closesMeanwhile ? "closed while waiting" : "still open");
        results.clear();
        FakeCardTerminal terminal;
        // Held before finish(), which makes the charge stop after recording the amount and before
        // answering.
        terminal.gate.held = true;
        PaymentPanelInputs given = inputs(25000);
        given.options.chargeCard = terminal.seam();
        PaymentPanelLogic &panel = open(std::move(given));
        panel.selectMethod(QStringLiteral("card"));
        panel.finish();
        EXPECT_TRUE(panel.isBusy());
        EXPECT_FALSE(panel.canFinish());
        panel.handleKey(Qt::Key_F12, Qt::NoModifier);
        panel.handleKey(Qt::Key_F11, Qt::NoModifier);
        // Switching to a typed voucher now could record the same card twice, once by hand and once
        // when the terminal answers.
        panel.setManualCard();
        EXPECT_FALSE(panel.manualCard()) << "the manual capture waits for the terminal";
        if (closesMeanwhile) {
            panel.close();
        }
        terminal.gate.release();
        deliver();
        EXPECT_EQ(terminal.charged.size(), 1u);
        EXPECT_EQ(panel.tenders().size(), closesMeanwhile ? 0u : 1u);
        EXPECT_EQ(results.size(), closesMeanwhile ? 0u : 1u);
    }
}

// A card the terminal charged is money already taken: going back is refused while it is among the
// tenders, choosing the customer hands it over, and a payment opened again with it keeps it. Taken
// off by hand, or typed from a voucher, a card goes back as any tender does.
TEST_F(PaymentPanelLogicTest, aCardTheTerminalChargedIsNeverDroppedByGoingBack)
{
    const QString refusal = QStringLiteral("Ya se cobró con tarjeta en la terminal: termina la venta o quita "
                                           "ese pago antes de volver al carrito.");
    FakeCardTerminal terminal;
    std::optional<TakenTenders> handed;
    // Kept and passed by copy, because the same inputs are filled in further and used to open the
    // payment a second time.
    PaymentPanelInputs given = inputs(25000);
    given.creditEnabled = true;
    given.options.chargeCard = terminal.seam();
    given.onPickCustomer = [&handed](const TakenTenders &taken) { handed = taken; };
    PaymentPanelLogic &panel = open(given);
    panel.selectMethod(QStringLiteral("card"));
    // 100 of 250.00, so the approved card stays among the tenders instead of completing the
    // payment.
    panel.setPartialText(QStringLiteral("100"));
    panel.finish();
    ASSERT_EQ(panel.tenders().size(), 1u) << "a partial charge approved";
    // A copy, since opening the next panel destroys the one that holds the tender.
    const Payment charged = panel.tenders().front();
    // Esc is used up even though going back is refused; the panel answers it with the message.
    EXPECT_TRUE(panel.handleKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(panel.error(), refusal);
    EXPECT_EQ(panel.tenders().size(), 1u);

    panel.selectMethod(QStringLiteral("credit"));
    panel.pickCustomer();
    ASSERT_TRUE(handed.has_value());
    // The two lists differ in meaning: the first holds every tender taken, the second those the
    // terminal charged. Without the second, a payment opened again could not tell this card from
    // one typed by hand.
    EXPECT_EQ(handed->tenders, std::vector<Payment>{charged});
    EXPECT_EQ(handed->charged, std::vector<Payment>{charged});

    given.taken = *handed;
    given.customerId = QStringLiteral("c-rosa");
    given.initialMethod = QStringLiteral("credit");
    // Destroys the first panel, so what this one knows about the charged card comes only from the
    // inputs.
    PaymentPanelLogic &again = open(given);
    EXPECT_EQ(again.covered(), 10000);
    again.back();
    EXPECT_EQ(backs, 0) << "the payment opened again still holds the charged card";
    again.removePayment(0);
    again.back();
    EXPECT_EQ(backs, 1) << "taken off by hand, the card no longer holds the payment";

    // No terminal is set here, so the card needs a typed authorisation and leaves no charge that
    // could hold the payment.
    PaymentPanelLogic &typed = open(inputs(25000));
    typed.selectMethod(QStringLiteral("card"));
    typed.setReferenceText(QStringLiteral("aut"), QStringLiteral("9"));
    typed.setPartialText(QStringLiteral("100"));
    typed.finish();
    ASSERT_EQ(typed.tenders().size(), 1u);
    typed.back();
    // The count goes on from the step back above, as opening a panel does not reset it.
    EXPECT_EQ(backs, 2) << "a voucher typed by hand goes back with the other tenders";
}

// Capturing by hand turns the terminal off for this card, so the authorisation becomes required
// and finishing must not send a charge.
TEST_F(PaymentPanelLogicTest, cardCapturedByHandNeedsTheAuthorisation)
{
    FakeCardTerminal terminal;
    PaymentPanelInputs given = inputs(25000);
    given.options.chargeCard = terminal.seam();
    PaymentPanelLogic &panel = open(std::move(given));
    panel.selectMethod(QStringLiteral("card"));
    panel.setManualCard();
    EXPECT_FALSE(panel.usesTerminal());
    EXPECT_EQ(panel.missing(), QStringList{QStringLiteral("autorización o folio del voucher")});
    panel.setReferenceText(QStringLiteral("aut"), QStringLiteral("9"));
    panel.finish();
    EXPECT_TRUE(terminal.charged.empty());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().payments.front().reference, QStringLiteral("Aut. 9"));
}

// Needs a cash amount first. With an empty field it only shows the message; with 100 typed it
// takes 10000 and moves to card for the rest, clearing the earlier message.
TEST_F(PaymentPanelLogicTest, combineTakesTheCashAndMovesOnToCard)
{
    PaymentPanelLogic &panel = open(inputs(30000));
    panel.combine();
    EXPECT_EQ(panel.error(), QStringLiteral("Escribe primero cuánto se cobra en efectivo."));
    panel.setAmountText(QStringLiteral("100"));
    panel.combine();
    EXPECT_EQ(panel.covered(), 10000);
    EXPECT_EQ(panel.method(), QStringLiteral("card"));
    EXPECT_FALSE(panel.error());
}

// With pesos it writes what remains into the field and waits for the cashier to confirm, so 12345
// becomes 123.45. With a foreign tender it does nothing, and with another method it finishes for
// the full amount.
TEST_F(PaymentPanelLogicTest, exactPaymentWritesTheRemainingWithCashAndFinishesOtherwise)
{
    PaymentPanelInputs given = inputs(12345);
    given.options.foreignTenders = {dollars};
    PaymentPanelLogic &panel = open(std::move(given));
    panel.selectForeign(QStringLiteral("USD"));
    panel.exactPayment();
    EXPECT_TRUE(panel.amountText().isEmpty()) << "nothing with a foreign tender";
    panel.selectPrimaryCurrency();
    panel.exactPayment();
    EXPECT_EQ(panel.amountText(), QStringLiteral("123.45"));
    EXPECT_TRUE(results.empty());
    panel.selectMethod(QStringLiteral("card"));
    panel.setReferenceText(QStringLiteral("aut"), QStringLiteral("1"));
    panel.exactPayment();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().payments.front().amount, 12345);
}

// Enter takes the typed cash and finishes only once the total is covered. On 300.00, the first 100
// leaves 200.00 open; the following 250 covers it and gives 5000 back.
TEST_F(PaymentPanelLogicTest, enterTakesTheTypedCashAndFinishesOnceCovered)
{
    PaymentPanelLogic &panel = open(inputs(30000));
    panel.enterPressed();
    EXPECT_EQ(panel.error(), QStringLiteral("Captura el importe"));
    panel.setAmountText(QStringLiteral("1"));
    EXPECT_EQ(panel.error(), std::nullopt) << "typing clears the refusal, as a keypad key does";
    panel.setAmountText(QStringLiteral("abc"));
    panel.enterPressed();
    EXPECT_EQ(panel.error(), QStringLiteral("Importe inválido"));
    panel.setAmountText(QStringLiteral("100"));
    panel.enterPressed();
    EXPECT_TRUE(results.empty());
    panel.setAmountText(QStringLiteral("250"));
    panel.enterPressed();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().change, 5000);
}

TEST_F(PaymentPanelLogicTest, theKeypadEditsTheAmount)
{
    struct Row
    {
        const char *name;
        std::vector<const char *> keys;
        const char *text;
    };
    // The point on an empty field gains a leading zero, and a number keeps one point at most, so 1
    // . 5 . stays 1.5. Deleting from an empty field does nothing.
    const Row rows[] = {
        {"point on empty", {"."}, "0."},
        {"second point ignored", {"1", ".", "5", "."}, "1.5"},
        {"backspace on empty", {"del"}, ""},
        {"backspace drops the last", {"2", "0", "del"}, "2"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PaymentPanelLogic &panel = open(inputs(1000));
        for (const char *key : row.keys) {
            panel.pressKeypad(QString::fromLatin1(key));
        }
        EXPECT_EQ(panel.amountText(), QString::fromLatin1(row.text));
    }
}

// The credit account is read again whenever a credit tender or a removal may have changed it: once
// at open, then after the tender and after the removal, which makes three lookups.
TEST_F(PaymentPanelLogicTest, creditIsLoadedAtOpenAndReloadedAfterCreditTendersAndRemovals)
{
    FakeCreditAccounts accounts;
    accounts.answer = CreditInfo{50000, 100000, QStringLiteral("Ana")};
    PaymentPanelInputs given = inputs(30000);
    given.creditEnabled = true;
    given.customerId = QStringLiteral("c1");
    given.creditLookup = accounts.seam();
    PaymentPanelLogic &panel = open(std::move(given));
    EXPECT_EQ(accounts.lookups, 1);
    ASSERT_TRUE(panel.credit());
    EXPECT_EQ(panel.credit()->balance, 50000);

    panel.selectMethod(QStringLiteral("credit"));
    panel.setReferenceText(QStringLiteral("rec"), QStringLiteral("Ana"));
    // 100 of 300.00 keeps the panel open, so the reload that follows the tender can be observed.
    panel.setPartialText(QStringLiteral("100"));
    // Changed before finish(), because the reload runs inside that call and takes whatever answer
    // is set by then.
    accounts.answer = CreditInfo{60000, 100000, QStringLiteral("Ana")};
    panel.finish();
    EXPECT_EQ(accounts.lookups, 2);
    EXPECT_EQ(panel.credit()->balance, 60000);

    accounts.answer.reset();
    panel.removePayment(0);
    EXPECT_EQ(accounts.lookups, 3);
    ASSERT_TRUE(panel.credit()) << "a reload that finds nothing keeps what was known";
    EXPECT_EQ(panel.credit()->balance, 60000);
}

// Inputs replaced midway update the total but keep the money already taken: 40000 less 10000
// leaves 30000. The initial method counts only when a panel opens, so the cashier is not moved
// away from cash.
TEST_F(PaymentPanelLogicTest, newInputsKeepTheTendersTaken)
{
    PaymentPanelLogic &panel = open(inputs(30000));
    panel.addCash(QStringLiteral("100"));
    PaymentPanelInputs changed = inputs(40000);
    changed.initialMethod = QStringLiteral("card");
    panel.setInputs(std::move(changed));
    EXPECT_EQ(panel.covered(), 10000);
    EXPECT_EQ(panel.remaining(), 30000);
    EXPECT_EQ(panel.method(), QStringLiteral("cash"));
}

} // namespace
