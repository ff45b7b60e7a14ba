/*
 * Drives the refund dialog through its widgets and checks the RefundRequest it answers with, then
 * checks the line text from refundLineText() on its own. A dialog test starts the coroutine with
 * open(), clicks and types by object name, and ends it with F12 or Escape before handing the task
 * to waitForTask(). An empty optional means the dialog was dismissed without a refund. Amounts are
 * whole cents, so 8000 stands for $80.00.
 */
#include "ui/after_sale/refund_dialog.h"

#include "after_sale_fixture.h"
#include "support/window_reach.h"
#include "ui/design/tokens/l_fonts.h"

namespace {

class Refunds : public AfterSaleTest
{
protected:
    // The window must exist first because show() takes it as its parent. settle() runs before the
    // task is handed back, so a caller can look up widgets at once. The returned task is still
    // pending: the test has to confirm or dismiss the dialog before it waits for the answer.
    QCoro::Task<std::optional<RefundRequest>> open(SaleRecord record, SaleAuthorization authorization,
                                                   bool restock = false, QSize size = {1000, 760})
    {
        openWindow(size);
        QCoro::Task<std::optional<RefundRequest>> task = RefundDialog::show(
            _window.get(), {std::move(record), std::move(authorization), restock}, currencies);
        settle();
        return task;
    }

    // A missing button gives an empty string, so the comparison in the test fails with a readable
    // difference instead of dereferencing null.
    QString buttonLabel() const
    {
        auto *button = find<LPrimaryButton>(QStringLiteral("refund-confirm"));
        return button != nullptr ? button->spec().label : QString();
    }
};

} // namespace

TEST_F(Refunds, stepsByWhatRemainsAndStopsAtIt)
{
    struct Row
    {
        const char *name;
        double refundedBefore;
        int presses;
        const char *shown;
        // The text shows only three decimals, so a stored 1.4999999 would also read "1.500".
        // Whether plus is still enabled tells if the limit itself was reached.
        bool plusEnabled;
    };
    // The step follows what is left to refund, not what was sold. With 1.5 sold and nothing
    // refunded it is 0.1, so fifteen presses give 1.500. With 0.5 refunded before, 1 is left, the
    // step becomes 1, and the first press already reaches the limit.
    const Row rows[] = {
        {"fractional remainder steps by a tenth", 0, 1, "0.100", true},
        {"fifteen tenths store exactly the whole", 0, 15, "1.500", false},
        {"a whole remainder steps by one", 0.5, 1, "1", false},
        {"plus stops at the refundable quantity", 0.5, 3, "1", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SaleRecord record = sale({line("p1", "Queso", 1.5, 8000)});
        if (row.refundedBefore > 0) {
            record.refunds.push_back(refundOf("p1", row.refundedBefore, 4000));
        }
        QCoro::Task<std::optional<RefundRequest>> task = open(record, owner());
        // The counter hides the fixture's press() inside this loop; the Escape below works because
        // it stands after the loop's scope.
        for (int press = 0; press < row.presses; ++press) {
            click("refund-plus-p1");
        }
        EXPECT_EQ(textOf("refund-qty-p1"), QString::fromLatin1(row.shown));
        EXPECT_EQ(enabled("refund-plus-p1"), row.plusEnabled);
        press(Qt::Key_Escape);
        EXPECT_FALSE(waitForTask(std::move(task)));
    }
}

TEST_F(Refunds, showsTheCashAndCreditPartsAndTheRounding)
{
    // The figures fit together: 10000 + 5000 of goods with a rounding of -30 make the total 14970.
    // Credit covers 5000 of it, which leaves 9970 to hand back in cash.
    SaleRecord record = sale({line("p1", "Arroz", 1, 10000), line("p2", "Frijol", 1, 5000)},
                             {{QStringLiteral("cash"), 10000, {}}, {QStringLiteral("credit"), 5000, {}}});
    record.creditPortion = 5000;
    record.rounding = -30;
    record.total = 14970;
    QCoro::Task<std::optional<RefundRequest>> task = open(record, owner(), true);
    // With nothing chosen yet the button carries no amount; further down the same button names the
    // total.
    EXPECT_EQ(buttonLabel(), QStringLiteral("Devolver"));
    // The rounding belongs to the ticket as a whole, so it joins the refund only once every line
    // is fully chosen. After p1 alone the text must stay empty.
    click("refund-all-p1");
    EXPECT_EQ(textOf("refund-rounding"), QString()) << "half the sale brings no rounding back";
    click("refund-all-p2");
    EXPECT_EQ(textOf("refund-total"), QStringLiteral("$149.70 MXN"));
    EXPECT_EQ(textOf("refund-cash"), QStringLiteral("$99.70 MXN"));
    EXPECT_EQ(textOf("refund-split"),
              QStringLiteral("$50.00 MXN bajan la deuda de el cliente; $99.70 MXN se entregan en efectivo."));
    EXPECT_EQ(textOf("refund-rounding"),
              QStringLiteral("Incluye el redondeo del ticket (-$0.30 MXN): se devuelve el ticket completo."));
    EXPECT_EQ(textOf("refund-restock"), QStringLiteral("La mercancía devuelta regresa al inventario."));
    EXPECT_EQ(buttonLabel(), QStringLiteral("Devolver $149.70 MXN"));
    picture(QStringLiteral("refund-dialog"));
    // The button toggles: on a line that is already fully chosen it sets the quantity back to
    // zero.
    click("refund-all-p2");
    EXPECT_EQ(textOf("refund-qty-p2"), QStringLiteral("0")) << "Todo twice is back to nothing";
    press(Qt::Key_Escape);
    EXPECT_FALSE(waitForTask(std::move(task)));
}

TEST_F(Refunds, validatesBeforeAskingAnybodyAndAnswersTheRequest)
{
    QCoro::Task<std::optional<RefundRequest>> task = open(sale({line("p1", "Pan", 3, 1000)}), owner());
    // F12 confirms. The checks run in order, quantity first and then reason, so the first press
    // complains about the pieces although the reason is missing too.
    press(Qt::Key_F12);
    EXPECT_EQ(textOf("refund-error"), QStringLiteral("Elige al menos una pieza para devolver"));
    click("refund-plus-p1");
    EXPECT_EQ(textOf("refund-error"), QString()) << "stepping clears the error";
    press(Qt::Key_F12);
    EXPECT_EQ(textOf("refund-error"), QStringLiteral("Escribe por qué se devuelve"));
    // A quick reason writes its text into the reason field, and that text is what the request
    // carries.
    click("motivo-2");
    EXPECT_EQ(field("refund-reason")->text(), QStringLiteral("Producto dañado"));
    press(Qt::Key_F12);
    const std::optional<RefundRequest> request = waitForTask(std::move(task));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->reason, QStringLiteral("Producto dañado"));
    // Only chosen quantities count: one of the three pieces sold was stepped up, so the total is
    // 1000 and not 3000.
    ASSERT_EQ(request->lines.size(), 1U);
    EXPECT_EQ(request->lines.front().quantity, 1);
    EXPECT_EQ(request->total(), 1000);
    EXPECT_EQ(request->authoriser->id, QStringLiteral("o1"));
}

TEST_F(Refunds, asksAnotherPersonWhenTheCashierMayNotRefund)
{
    struct Row
    {
        const char *name;
        bool askNumber;
        const char *number;
        bool known;
        int calls;
        // Null marks the row that succeeds; the end of the loop branches on it.
        const char *error;
    };
    // A number that is too short is refused before the authorisation callback runs, hence 0 calls
    // even though the callback would have accepted it. A wrong PIN costs one call. The refusal
    // mentions the number only when the dialog asks for one.
    const Row rows[] = {
        {"three digits are not asked about", true, "123", true, 0,
         "Ese número y PIN no pueden autorizar una devolución"},
        {"an unknown PIN", false, "", false, 1, "Ese PIN no puede autorizar una devolución"},
        {"a full number and a good PIN", true, "0042", true, 1, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The counter lives in the fixture and would otherwise carry over from the row before.
        authorizeCalls = 0;
        // The callback writes here by reference, so this has to outlive the dialog of the same
        // row.
        std::optional<qint64> askedNumber;
        SaleAuthorization authorization =
            withoutRights(row.askNumber, [&](std::optional<qint64> number, const QString &) {
                askedNumber = number;
                return row.known ? std::optional(someone("a9", "Marta")) : std::nullopt;
            });
        QCoro::Task<std::optional<RefundRequest>> task =
            open(sale({line("p1", "Pan", 1, 1000)}), authorization);
        EXPECT_EQ(
            textOf("autoriza-aviso"),
            row.askNumber
                ? QStringLiteral("Beto no tiene permiso para devolver. Pide a un administrador que teclee su "
                                 "número y su PIN.")
                : QStringLiteral(
                    "Beto no tiene permiso para devolver. Pide a un administrador que teclee su PIN."));
        click("refund-all-p1");
        typeIn("refund-reason", QStringLiteral("roto"));
        if (row.askNumber) {
            typeIn("autoriza-numero", QString::fromLatin1(row.number));
        }
        typeIn("autoriza-pin", QStringLiteral("1234"));
        press(Qt::Key_F12);
        // row is a reference into rows, so the pointer difference is its index and each picture
        // gets its own name. A copy in the loop header would break this.
        picture(QStringLiteral("refund-authorization-") + QString::number(&row - rows));
        EXPECT_EQ(authorizeCalls, row.calls);
        if (row.error != nullptr) {
            EXPECT_EQ(textOf("refund-error"), QString::fromUtf8(row.error));
            EXPECT_EQ(field("refund-reason")->text(), QStringLiteral("roto"))
                << "the fields stay for a retry";
            press(Qt::Key_Escape);
            EXPECT_FALSE(waitForTask(std::move(task)));
        } else {
            const std::optional<RefundRequest> request = waitForTask(std::move(task));
            ASSERT_TRUE(request);
            // The field holds "0042" but the callback receives a number, so the leading zeros are
            // gone.
            EXPECT_EQ(askedNumber, 42);
            EXPECT_EQ(request->authoriser->name, QStringLiteral("Marta"));
        }
    }
}

TEST_F(Refunds, wrongPinsCountTowardsTheLockOut)
{
    // This test uses real cashiers in the store instead of a stubbed callback, because the count
    // of wrong attempts is what it is about. None of the guesses below matches either PIN.
    make("Dueña", "1111");
    const Cashier plain = make("Beto", "2222");
    QCoro::Task<std::optional<RefundRequest>> task =
        open(sale({line("p1", "Pan", 1, 1000)}), SaleAuthorization::of(plain, store()));
    // Quantity and reason are filled in first, so the PIN is the only thing left for F12 to
    // refuse.
    click("refund-all-p1");
    typeIn("refund-reason", QStringLiteral("roto"));
    for (const char *guess : {"0001", "0002", "0003", "0004", "0005"}) {
        SCOPED_TRACE(guess);
        field("autoriza-pin")->clear();
        typeIn("autoriza-pin", QString::fromLatin1(guess));
        press(Qt::Key_F12);
        ASSERT_TRUE(eventually([&] { return !textOf("refund-error").isEmpty(); }));
    }
    // Checked after the fifth guess only; the earlier ones just have to show some error.
    EXPECT_TRUE(textOf("refund-error").startsWith(QStringLiteral("Demasiados intentos")))
        << textOf("refund-error").toStdString();
    press(Qt::Key_Escape);
    EXPECT_FALSE(waitForTask(std::move(task)));
}

// The quick reasons flow as the design system's chip rows do: each chip as wide as its text, from
// the left, eight pixels apart, the next line when one is full. They stood in two columns, each chip
// stretched to half the dialog with its text centred.
TEST_F(Refunds, theQuickReasonsFlowAsAChipRowAtBothSizes)
{
    // Chip widths come from measured text, so the fonts must be loaded before a dialog is laid
    // out.
    loadDesignFonts();
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        QCoro::Task<std::optional<RefundRequest>> task =
            open(sale({line("p1", "Pan", 3, 1000)}), owner(), false, size);
        picture(QStringLiteral("devolucion-motivos-%1").arg(size.width()));
        // This local hides the fixture's field() for the rest of the loop body.
        QWidget *field = find(QStringLiteral("refund-reason"));
        ASSERT_NE(field, nullptr);
        // No chip can sit at -1, so the first one is always taken as the start of a line.
        int lineTop = -1;
        int nextLeft = 0;
        for (int index = 1; index <= 4; ++index) {
            SCOPED_TRACE(index);
            QWidget *chip = find(QStringLiteral("motivo-") + QString::number(index));
            ASSERT_NE(chip, nullptr);
            EXPECT_EQ(chip->width(), chip->sizeHint().width()) << "as wide as its text";
            const QPoint at = chip->mapTo(_window.get(), QPoint());
            const int left = chip->parentWidget()->mapTo(_window.get(), QPoint()).x();
            // A new y means the row wrapped, and the expected x returns to the parent's left edge.
            // The expectation builds on the real position of the previous chip: one at x 40 that
            // is 100 wide puts the next at 148.
            if (at.y() != lineTop) {
                lineTop = at.y();
                nextLeft = left;
            }
            EXPECT_EQ(at.x(), nextLeft) << "after the one before it, or at the left of a new line";
            nextLeft = at.x() + chip->width() + 8;
        }
        EXPECT_EQ(cutTexts(*_window), QStringList());
        EXPECT_EQ(controlsOutOfReach(*_window), QStringList());
        press(Qt::Key_Escape);
        EXPECT_FALSE(waitForTask(std::move(task)));
    }
}

TEST(RefundLineText, saysWhatWasSoldOrWhatIsLeftInTheRightNumberAndUnit)
{
    struct Row
    {
        double sold;
        double refundable;
        const char *unit;
        const char *expected;
    };
    // The singular is used for exactly 1 piece; 0.5 takes the plural and three decimals. Weights
    // and litres show three decimals even when whole. Once the refundable quantity is below the
    // sold one, the text switches from what was sold to what is left.
    const Row rows[] = {
        {1, 1, "unit", "1 vendida · $28.50 MXN c/u"},
        {2, 2, "unit", "2 vendidas · $28.50 MXN c/u"},
        {0.5, 0.5, "unit", "0.500 vendidas · $28.50 MXN c/u"},
        {1.5, 1.5, "unit", "1.500 vendidas · $28.50 MXN c/u"},
        {3, 1, "unit", "Quedan 1 de 3 · $28.50 MXN c/u"},
        {0.5, 0.5, "kg", "0.500 kg vendidos · $28.50 MXN/kg"},
        {1, 1, "kg", "1.000 kg vendidos · $28.50 MXN/kg"},
        {0.5, 0.25, "kg", "Quedan 0.250 kg de 0.500 kg · $28.50 MXN/kg"},
        {2, 2, "liter", "2.000 L vendidos · $28.50 MXN/L"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(refundLineText(row.sold, row.refundable, QStringLiteral("$28.50 MXN"),
                                 QString::fromUtf8(row.unit)),
                  QString::fromUtf8(row.expected));
    }
}
