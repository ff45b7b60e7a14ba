/*
 * Tests taking a payment against a customer's credit, from reading the amount to lowering the
 * balance. The first test drives the form's logic without a window, the next two work the dialog
 * with keys and clicks, and the last one settles a whole balance through the customer service and
 * a real database. Amounts are typed in pesos and kept in cents, so 120 becomes 12000. The dialog
 * answers through a task, which is awaited once the payment has been confirmed.
 */
#include "ui/after_sale/credit_payment_dialog.h"

#include "after_sale_fixture.h"
#include "data/customers/customer_service.h"
#include "data/shifts/shift_repository.h"

namespace {

// The tickets share the same default timestamp, so nothing in their dates tells them apart. Amount
// and paid are in cents.
CreditTicket ticket(const char *id, const char *receipt, qint64 amount, qint64 paid = 0)
{
    return {QString::fromLatin1(id), QString::fromLatin1(receipt), Timestamp(), amount, paid};
}

// The balance is what the customer owes, in cents.
Customer rosa(qint64 balance, qint64 limit = 100000)
{
    Customer customer;
    customer.id = QStringLiteral("k1");
    customer.name = QStringLiteral("Rosa");
    customer.balance = balance;
    customer.creditLimit = limit;
    return customer;
}

class CreditPayments : public AfterSaleTest
{
protected:
    QCoro::Task<std::optional<CreditPaymentResult>> open(Customer customer, std::vector<CreditTicket> tickets,
                                                         bool settleMode = false,
                                                         std::optional<QString> saleEventId = std::nullopt)
    {
        // The window has to exist before the dialog is created over it. After settle the dialog is
        // on screen, and the task stays open until the test confirms.
        openWindow();
        QCoro::Task<std::optional<CreditPaymentResult>> task =
            showCreditPaymentDialog(_window.get(), std::move(customer), std::move(saleEventId), settleMode,
                                    std::move(tickets), currencies);
        settle();
        return task;
    }

    void setAmount(const QString &text)
    {
        field("abono-importe")->setFocus();
        // Selecting the text first makes the typed amount replace the old one. typeIn alone would
        // add to it.
        field("abono-importe")->selectAll();
        typeIn("abono-importe", text);
    }
};

} // namespace

TEST_F(CreditPayments, readsTheAmountAndNamesWhatIsMissing)
{
    struct Row
    {
        const char *name;
        const char *amount;
        CreditPaymentMethod method;
        QHash<QString, QString> references;
        // Empty when the text is no usable amount. Zero and negative amounts count as unusable,
        // just like letters.
        std::optional<qint64> cents;
        // Null means that the payment is accepted.
        const char *error;
        const char *reference;
    };
    // 1,234.5 reads as 1234.50 pesos, so 123450 cents. The rows without a reference still have an
    // amount of 1000: the amount is read on its own, and confirm is what refuses the payment.
    const Row rows[] = {
        {"thousands comma and one decimal", "1,234.5", CreditPaymentMethod::cash, {}, 123450, nullptr, ""},
        {"not a number",
         "abc",
         CreditPaymentMethod::cash,
         {},
         std::nullopt,
         "Captura el importe del abono",
         ""},
        {"zero", "0", CreditPaymentMethod::cash, {}, std::nullopt, "Captura el importe del abono", ""},
        {"negative", "-5", CreditPaymentMethod::cash, {}, std::nullopt, "Captura el importe del abono", ""},
        {"card without its authorisation",
         "10",
         CreditPaymentMethod::card,
         {},
         1000,
         "Falta: autorización o folio del voucher",
         ""},
        {"transfer without folio and name",
         "10",
         CreditPaymentMethod::transfer,
         {{"ban", "BBVA"}},
         1000,
         "Falta: folio o clave de rastreo, nombre de quien transfiere",
         ""},
        {"card with both fields",
         "10",
         CreditPaymentMethod::card,
         {{"aut", " 483920 "}, {"ult", "4421"}},
         1000,
         nullptr,
         "Aut. 483920 · Term. 4421"},
        {"card with the authorisation only",
         "10",
         CreditPaymentMethod::card,
         {{"aut", "483920"}},
         1000,
         nullptr,
         "Aut. 483920"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CreditPaymentLogic logic({rosa(23000), {}});
        logic.setAmountText(QString::fromLatin1(row.amount));
        logic.chooseMethod(row.method);
        // Runs after the method is chosen, and the keys name the fields of that method. The
        // transfer row fills only the bank, so the error lists the two other fields.
        for (auto it = row.references.begin(); it != row.references.end(); ++it) {
            logic.setReferenceText(it.key(), it.value());
        }
        EXPECT_EQ(logic.amount(), row.cents);
        const std::optional<CreditPaymentResult> result = logic.confirm();
        EXPECT_EQ(logic.error().value_or(QString()), QString::fromUtf8(row.error ? row.error : ""));
        // A refused payment gives no result, so the reference is compared only for accepted ones.
        // Spaces around the typed value are gone, and an optional field left out adds nothing to
        // the text.
        if (result) {
            EXPECT_EQ(result->reference.value_or(QString()), QString::fromUtf8(row.reference));
            // A cash payment has no reference at all, which is not the same as an empty one.
            EXPECT_EQ(result->reference.has_value(), *row.reference != '\0');
        }
    }
}

// Follows the preview as the amount and the chosen ticket change. Without a choice the money goes
// down the list from the first ticket; a chosen ticket is paid first and the rest goes down the
// list.
TEST_F(CreditPayments, previewsTheSpreadOverTheOpenTickets)
{
    const std::vector<CreditTicket> tickets{ticket("s1", "A-1", 10000), ticket("s2", "A-2", 5000),
                                            ticket("s3", "A-3", 8000)};
    QCoro::Task<std::optional<CreditPaymentResult>> task = open(rosa(23000), tickets);
    EXPECT_NE(find(QStringLiteral("abono-repartir")), nullptr);
    // 12000 cents pay the 10000 of A-1, and the 2000 left over lower A-2 from 5000 to 3000.
    setAmount(QStringLiteral("120"));
    EXPECT_EQ(textOf("abono-reparto-A-1"), QStringLiteral("queda pagado"));
    EXPECT_EQ(textOf("abono-reparto-A-2"), QStringLiteral("le quedan $30.00 MXN"));
    // Choosing a ticket puts what it still owes in the amount, here 8000 cents.
    click("abono-ticket-A-3");
    EXPECT_EQ(field("abono-importe")->text(), QStringLiteral("80.00"));
    // Changing the amount keeps the chosen ticket. A-3 takes 8000 and the other 4000 go to A-1,
    // which still owes 6000.
    setAmount(QStringLiteral("120"));
    EXPECT_EQ(textOf("abono-reparto-A-3"), QStringLiteral("queda pagado"));
    EXPECT_EQ(textOf("abono-reparto-A-1"), QStringLiteral("le quedan $60.00 MXN"));
    picture(QStringLiteral("credit-payment"));
    press(Qt::Key_F12);
    const std::optional<CreditPaymentResult> result = waitForTask(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->amount, 12000);
    // The result names the ticket by its id, while the widget keys use the receipt number.
    EXPECT_EQ(result->ticket, QStringLiteral("s3"));
    EXPECT_EQ(result->method, CreditPaymentMethod::cash);
}

TEST_F(CreditPayments, keepsReferencesAcrossMethodsAndAcceptsMoreThanTheBalance)
{
    QCoro::Task<std::optional<CreditPaymentResult>> task = open(rosa(23000), {ticket("s1", "A-1", 23000)});
    EXPECT_EQ(find(QStringLiteral("abono-repartir")), nullptr) << "one open ticket has no choice";
    // 30000 cents against a balance of 23000 leave 7000 in the customer's favour. The dialog says
    // so and still accepts the payment.
    setAmount(QStringLiteral("300"));
    EXPECT_EQ(textOf("abono-a-favor"),
              QStringLiteral("Abona más que su saldo: le quedan $70.00 MXN a favor."));
    press(Qt::Key_F2);
    typeIn("abono-aut", QStringLiteral("483920"));
    // Leaves the card method, so its field disappears. Coming back to card must bring back the
    // number typed before.
    press(Qt::Key_F3);
    EXPECT_EQ(field("abono-aut"), nullptr);
    click("abono-metodo-card");
    EXPECT_EQ(field("abono-aut")->text(), QStringLiteral("483920"));
    click("abono-registrar");
    const std::optional<CreditPaymentResult> result = waitForTask(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->amount, 30000);
    EXPECT_EQ(result->reference, QStringLiteral("Aut. 483920"));
}

TEST_F(CreditPayments, settlingAsksAgainWhenTheBalanceMovedMeanwhile)
{
    // Declared before the service, whose cash callback is built from it, so it is also destroyed
    // after the service.
    ShiftRepository shifts{_data.database, _data.clock, _data.ids};
    CustomerService service{_data.database, _data.recorder(), openShiftCashIn(shifts)};
    // Records an event and applies it to the customer repository in the same step, so the balance
    // is up to date as soon as the call returns.
    const auto record = [&](EventType type, const Json &payload) {
        _data.record(type, payload, [&](const Event &event) { service.repository().applyEvent(event); });
    };
    record(EventType::customerSaved, Json{{"customerId", "k1"}, {"name", "Rosa"}});
    const auto creditSale = [&](const char *receipt, qint64 amount) {
        // Moves the clock a minute on, so that the two sales do not happen at the same moment.
        _data.clock.advanceSeconds(60);
        record(EventType::saleRecorded,
               Json{{"customerId", "k1"},
                    {"receiptNumber", receipt},
                    {"total", amount},
                    {"payments", Json::array({Json{{"method", "credit"}, {"amount", amount}}})}});
    };
    creditSale("A-1", 23000);
    openWindow();
    // The customer is passed in as read now, owing 23000. That figure goes stale when the second
    // sale arrives.
    QCoro::Task<std::optional<Customer>> task = settleCustomerBalance(
        _window.get(), service, *service.repository().findById(QStringLiteral("k1")), {}, currencies);
    settle();
    EXPECT_EQ(textOf("abono-saldo"), QStringLiteral("$230.00"));
    // Settling means paying the whole balance, so the amount cannot be edited.
    EXPECT_TRUE(field("abono-importe")->isReadOnly());
    creditSale("A-2", 5000); // synced in while the dialog is open
    // The dialog still shows $230.00, but 23000 and 5000 now make 28000. This press pays nothing:
    // it refreshes the figure and explains why, so the cashier does not collect an amount that is
    // out of date.
    press(Qt::Key_F12);
    EXPECT_EQ(service.repository().findById(QStringLiteral("k1"))->balance, 28000) << "nothing paid yet";
    EXPECT_EQ(textOf("abono-saldo"), QStringLiteral("$280.00"));
    EXPECT_TRUE(textOf("abono-aviso").contains(QStringLiteral("$280.00 MXN")));
    picture(QStringLiteral("credit-settle-again"));
    // Nothing has moved since the notice, so this second press confirms the $280.00 on screen and
    // brings the balance to zero.
    press(Qt::Key_F12);
    const std::optional<Customer> paid = waitForTask(std::move(task));
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->balance, 0);
}
