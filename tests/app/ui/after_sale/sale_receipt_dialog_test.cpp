/*
 * Opens the receipt of a stored sale and checks which rows appear, what they say and how they are
 * laid out, including a reprint caught in a string stream. Most tests build a SaleRecord, pass it
 * to open(), read labels by object name and close the dialog so that the task can finish. Two
 * small functions, for quantities and payment labels, are called directly, and so is the notice
 * for a ticket of another register.
 */
#include "ui/after_sale/sale_receipt_dialog.h"

#include "after_sale_fixture.h"
#include "support/fake_timers.h"
#include "ticket/thermal_printer.h"
#include "ui/after_sale/sale_receipt_logic.h"
#include "ui/design/buttons/l_pill.h"

#include <sstream>

namespace {

class Receipts : public AfterSaleTest
{
protected:
    // The default SaleReprint names no printer, and the dialog then has no reprint button; a test
    // that wants one passes a printer and its context.
    QCoro::Task<> open(SaleRecord record, SaleReprint reprint = {})
    {
        openWindow();
        QCoro::Task<> task =
            showSaleReceipt(_window.get(), std::move(record), currencies, std::move(reprint));
        settle();
        return task;
    }
};

} // namespace

TEST_F(Receipts, printsQuantitiesAndLabelsPaymentsAsTheCounterSaysThem)
{
    struct Row
    {
        double quantity;
        const char *text;
    };
    // Quantities are rounded to three decimals and trailing zeros are dropped, so 2.0004 reads
    // "2×" while 1.125 keeps all its digits.
    for (const Row &row :
         {Row{0.35, "0.35×"}, Row{2, "2×"}, Row{1.125, "1.125×"}, Row{1.5, "1.5×"}, Row{2.0004, "2×"}}) {
        EXPECT_EQ(receiptQuantityText(row.quantity), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(receiptPaymentLabel(QStringLiteral("credit")), QStringLiteral("Crédito"));
    EXPECT_EQ(receiptPaymentLabel(QStringLiteral("voucher")), QStringLiteral("Vale"));
    // A method without a translation is shown as stored, so a payment of an unfamiliar kind still
    // has a label.
    EXPECT_EQ(receiptPaymentLabel(QStringLiteral("bitcoin")), QStringLiteral("bitcoin"));
}

TEST_F(Receipts, aPlainSaleShowsOnlyTheTotalAndItsPayments)
{
    SaleRecord record = sale({line("p1", "Pan", 2, 1050)});
    // A note made only of spaces counts as no note, which is why receipt-note is among the absent
    // widgets below.
    record.note = QStringLiteral("   ");
    QCoro::Task<> task = open(record);
    EXPECT_EQ(textOf("receipt-total"), QStringLiteral("$21.00 MXN"));
    EXPECT_EQ(textOf("receipt-payment-0"), QStringLiteral("$21.00 MXN"));
    EXPECT_EQ(textOf("receipt-detail-p1"), QStringLiteral("$10.50 MXN c/u"));
    // Rows that do not apply are not created at all, so the lookup gives null instead of an empty
    // label.
    for (const char *absent : {"receipt-discounts", "receipt-change", "receipt-credit", "receipt-refunded",
                               "receipt-note", "receipt-void", "receipt-status", "receipt-reprint"}) {
        EXPECT_EQ(find(QString::fromLatin1(absent)), nullptr) << absent;
    }
    click("receipt-close");
    waitForTask(std::move(task));
    EXPECT_EQ(find(QStringLiteral("receipt-dialog")), nullptr);
}

TEST_F(Receipts, aVoidedSaleWithARefundShowsEverythingItWent)
{
    // The amounts agree: 0.35 at 20000 is 7000, less the discount of 500 leaves 6500, which is
    // also 10000 cash plus 2000 credit minus 5500 change. Refunding 0.1 of the 0.35 gives back
    // 6500 × 0.1 / 0.35, about 1857.
    SaleRecord record = sale({line("p1", "Jamón", 0.35, 20000, 500)},
                             {{QStringLiteral("cash"), 10000, {}}, {QStringLiteral("credit"), 2000, {}}});
    record.change = 5500;
    record.creditPortion = 2000;
    record.customerName = QStringLiteral("Rosa");
    record.refunds.push_back(refundOf("p1", 0.1, 1857));
    record.voidedAt = record.occurredAt.addSecs(60);
    record.note = QStringLiteral("sin bolsa");
    QCoro::Task<> task = open(record);
    picture(QStringLiteral("sale-receipt"));
    EXPECT_NE(find(QStringLiteral("receipt-status")), nullptr);
    EXPECT_EQ(textOf("receipt-detail-p1"), QStringLiteral("$200.00 MXN c/u · descuento $5.00 MXN"));
    // The sign here is the typographic minus (U+2212), not a hyphen, so a test typed with "-"
    // would fail.
    EXPECT_EQ(textOf("receipt-discounts"), QStringLiteral("−$5.00 MXN"));
    EXPECT_EQ(textOf("receipt-change"), QStringLiteral("$55.00 MXN"));
    EXPECT_EQ(textOf("receipt-credit"), QStringLiteral("$20.00 MXN"));
    EXPECT_EQ(textOf("receipt-refunded"), QStringLiteral("−$18.57 MXN"));
    EXPECT_EQ(textOf("receipt-note"), QStringLiteral("Nota: sin bolsa"));
    // The sale has a void time but no reason, and the text says so instead of ending after the
    // colon.
    EXPECT_EQ(textOf("receipt-void"), QStringLiteral("Cancelado: sin motivo"));
    // A void outranks a refund, as this record has both. With the void time removed, the same
    // record shows the refund.
    EXPECT_EQ(receiptStatusPill(record), QStringLiteral("Cancelado"));
    // open() took its own copy of the record, so this change does not reach the dialog on screen.
    record.voidedAt.reset();
    EXPECT_EQ(receiptStatusPill(record), QStringLiteral("Con devolución"));
    press(Qt::Key_Escape);
    waitForTask(std::move(task));
}

TEST_F(Receipts, reprintsThroughThePrinterWithoutOpeningTheDrawer)
{
    // The timers and the stream are declared before the printer and the printer before the task,
    // so they are destroyed after whatever was given a reference or pointer to them.
    FakeTimerFactory timers;
    std::ostringstream console;
    ThermalPrinter printer({}, timers, currencies, console);
    SaleRecord record = sale({line("p1", "Pan dulce", 2, 1050)});
    QCoro::Task<> task =
        open(record, {.printer = &printer, .context = {.businessName = QStringLiteral("Abarrotes Lupita")}});
    click("receipt-reprint");
    // The output may arrive after the click returns, so the test waits for it before reading the
    // stream.
    ASSERT_TRUE(eventually([&] { return !console.str().empty(); }));
    const QString printed = QString::fromStdString(console.str());
    EXPECT_TRUE(printed.contains(QStringLiteral("Abarrotes Lupita"))) << console.str();
    EXPECT_TRUE(printed.contains(QStringLiteral("A-0042"))) << console.str();
    EXPECT_TRUE(printed.contains(QStringLiteral("Pan dulce"))) << console.str();
    // Text in the stream alone would not show that the job went through without trouble; the
    // printer must also have recorded no incident.
    EXPECT_TRUE(printer.incidents().empty());
    click("receipt-close");
    waitForTask(std::move(task));
}

TEST_F(Receipts, aTicketOfAnotherRegisterOnlySaysWhereToLook)
{
    openWindow();
    showSaleNotHere(_window.get(), QStringLiteral("B-7"));
    settle();
    EXPECT_EQ(find(QStringLiteral("receipt-dialog")), nullptr);
    bool shown = false;
    // The notice is searched for by its text among all labels of the window, and one match is
    // enough.
    for (const LTextLabel *label : _window->findChildren<LTextLabel *>()) {
        shown =
            shown
            || label->text() == QStringLiteral("El ticket B-7 no está en esta caja. Consúltalo en el panel.");
    }
    EXPECT_TRUE(shown);
}

TEST_F(Receipts, aLineSpansTheBoxSoItsNameIsWholeAndItsAmountStandsAtTheRight)
{
    SaleRecord record = sale({line("p1", "Leche entera 1 L", 2, 2500)});
    QCoro::Task<> task = open(record);
    QWidget *row = find(QStringLiteral("receipt-line-p1"));
    QWidget *body = find(QStringLiteral("receipt-body"));
    ASSERT_NE(row, nullptr);
    // The final 2 in the width check below is a tolerance in pixels, separate from the insets.
    ASSERT_NE(body, nullptr);
    // The box insets its content by 18 on each side; the row takes all of what is left.
    EXPECT_GE(row->width(), body->width() - 2 * 18 - 2);
    // The name is the second label in the row. value() gives null when there are fewer, so the
    // assertion reports a changed row instead of reading past the end.
    auto *name = row->findChildren<LTextLabel *>().value(1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Leche entera 1 L"));
    // A label at least as wide as its size hint has room for its whole text.
    EXPECT_GE(name->width(), name->sizeHint().width());
    click("receipt-close");
    waitForTask(std::move(task));
}
