/*
 * Checks the discount dialog on screen and, for parsing and starting values, its logic object
 * without a window. Applying a discount goes from typed text through validation to an
 * authorisation callback, and the cart changes after that callback allows it. The tests supply the
 * callback, either answering at once or held open by a signal, and count its calls in
 * authorizations. They then compare the preview, the error text and the cart itself.
 */
#include "ui/sale/dialogs/discount_dialog.h"

#include "cart_tools_fixture.h"
#include "register_core/domain/domain_builders.h"

#include <QCoro/QCoroSignal>

namespace {

// Holds the authorisation open until the test answers it.
class PendingApproval : public QObject
{
    Q_OBJECT

signals:
    // Q_OBJECT in a .cpp file needs moc's output included at the end of this file; without it the
    // signal has no definition.
    void answer();
};

// Suspends until answer is emitted, then returns the given verdict. The object is held by plain
// pointer, so it must outlive the wait.
QCoro::Task<bool> approveLater(PendingApproval *pending, bool allowed)
{
    co_await qCoro(pending, &PendingApproval::answer);
    co_return allowed;
}

// Finishes without suspending, for tests where the moment of the answer does not matter.
QCoro::Task<bool> answerNow(bool allowed)
{
    co_return allowed;
}

class DiscountDialogTest : public CartToolsTest
{
protected:
    // The ticket lists at 2 × 10000 + 5000 + 5000 = 30000 cents. The promotion takes 2000 off the
    // pair of "a", which leaves 28000 as the base for a ticket discount.
    DiscountDialogTest()
    {
        cart.setPromotions(promotions);
        cart.add(CartToolsTest::productOf("a", 10000), 2);
        cart.add(CartToolsTest::productOf("b", 5000), 1);
        cart.add(CartToolsTest::productOf("c", 5000), 1);
    }

    QCoro::Task<bool> open(std::optional<int> line, bool allowed = true)
    {
        // Counts the requests before answering, so a test can tell a refused discount from one
        // that was not asked about.
        DiscountAuthorize authorize = [this, allowed] {
            ++authorizations;
            return answerNow(allowed);
        };
        QCoro::Task<bool> shown = showDiscountDialog(page(), std::move(authorize), cart, line, currencies);
        settle();
        return shown;
    }

    QString preview() const
    {
        return QStringList{textOf("discount-preview-base"), textOf("discount-preview-discount"),
                           textOf("discount-preview-remaining")}
            .join(QStringLiteral(" / "));
    }

    // Two of "a" cost 18000 together instead of 20000.
    const PromotionTable promotions{{bundleOf("a", 2, 18000)}};
    int authorizations = 0;
};

} // namespace

TEST_F(DiscountDialogTest, tenPercentOfTheTicketPreviewsAndIsRecorded)
{
    // The preview below rests on these two figures: 30000 − 2000 = 28000, ten percent of that is
    // 2800, and 25200 remains. Stopping here shows a pricing change for what it is.
    ASSERT_EQ(cart.pricing().subtotal(), 30000);
    ASSERT_EQ(cart.pricing().promotionsTotal(), 2000);
    QCoro::Task<bool> shown = open(std::nullopt);
    ASSERT_TRUE(isOpen("discount-dialog"));
    EXPECT_EQ(focused(), field("discount-value"));
    type(QStringLiteral("10"));
    settle();
    EXPECT_EQ(preview(), QStringLiteral("$280.00 MXN / -$28.00 MXN / $252.00 MXN"));
    picture(QStringLiteral("descuento-ticket-1000"));
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
    EXPECT_TRUE(waitForTask(std::move(shown)));
    EXPECT_EQ(authorizations, 1);

    Payment cash;
    cash.method = QStringLiteral("cash");
    // The payment covers the discounted total, and the draft is then read to show that the
    // discount reaches the recorded sale with its amount and its label.
    cash.amount = cart.total();
    const SaleRecordedDraft sale = cart.toSaleDraft(0, {cash}, QStringLiteral("A-1"), std::nullopt).sale;
    EXPECT_EQ(sale.ticketDiscount, 2800);
    EXPECT_EQ(sale.ticketDiscountLabel, QStringLiteral("10%"));
}

TEST_F(DiscountDialogTest, refusesWhatIsNotADiscountOfItsKind)
{
    struct Row
    {
        const char *typed;
        bool percent;
        std::optional<Discount> expected;
    };
    // Percentages are held in hundredths of a percent, so 12.5 is 1250 and 100 is 10000; amounts
    // are in cents. A comma works as the decimal sign in "1,5", and a missing digit on one side of
    // the point is accepted, but a lone point or a third decimal is not.
    const Row rows[] = {
        {"12.5", true, Discount::percent(1250)},
        {"100", true, Discount::percent(10000)},
        {"100.01", true, std::nullopt},
        {"0", true, std::nullopt},
        {"", true, std::nullopt},
        {"1,5", false, Discount::amount(150)},
        {" $ 20 ", false, Discount::amount(2000)},
        {"$20", false, Discount::amount(2000)},
        {"20.", false, Discount::amount(2000)},
        {".5", false, Discount::amount(50)},
        {".", false, std::nullopt},
        {"1.234", false, std::nullopt},
        {"abc", false, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        DiscountDialogLogic logic(cart, std::nullopt);
        logic.setKind(row.percent ? DiscountKind::percent : DiscountKind::amount);
        logic.setText(QString::fromUtf8(row.typed));
        EXPECT_EQ(logic.validated(), row.expected);
        // An error must be present exactly when there is no value, so the dialog cannot refuse
        // without saying why.
        EXPECT_EQ(logic.error().has_value(), !row.expected.has_value());
        if (!row.expected) {
            EXPECT_EQ(*logic.error(), row.percent ? QStringLiteral("Escribe un porcentaje entre 0.01 y 100")
                                                  : QStringLiteral("Escribe cuántos pesos se descuentan"));
        }
    }
}

TEST_F(DiscountDialogTest, opensOnTheCurrentDiscountOfALineAndRemovesItWithoutAsking)
{
    cart.setLineDiscount(1, Discount::amount(1000));
    const DiscountDialogLogic logic(cart, 1);
    EXPECT_EQ(logic.kind(), DiscountKind::amount);
    EXPECT_EQ(logic.text(), QStringLiteral("10"));
    EXPECT_EQ(logic.base(), 5000) << "the line's own discount is not deducted";
    // Cents appear when they are not zero, always as two digits: 1250 gives "12.50" and 5 gives
    // "0.05", while the 1000 above gives plain "10".
    EXPECT_EQ(DiscountDialogLogic::valueText(1250), QStringLiteral("12.50"));
    EXPECT_EQ(DiscountDialogLogic::valueText(5), QStringLiteral("0.05"));

    QCoro::Task<bool> shown = open(1);
    press("discount-remove");
    ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
    EXPECT_TRUE(waitForTask(std::move(shown)));
    EXPECT_FALSE(cart.lines()[1].discount);
    // The callback would have allowed it, so a count of zero shows that removing does not ask.
    EXPECT_EQ(authorizations, 0);
}

TEST_F(DiscountDialogTest, anAmountAboveTheBaseTakesOffTheWholeBase)
{
    // Drops the constructor's ticket so that the base is exactly 12000. The 500 pesos typed, 50000
    // cents, are then cut to 12000 and nothing remains.
    cart.clear();
    cart.add(CartToolsTest::productOf("d", 12000), 1);
    QCoro::Task<bool> shown = open(0);
    press("discount-kind-amount");
    type(QStringLiteral("500"));
    settle();
    EXPECT_EQ(preview(), QStringLiteral("$120.00 MXN / -$120.00 MXN / $0.00 MXN"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
    EXPECT_FALSE(waitForTask(std::move(shown)));
    EXPECT_FALSE(cart.lines()[0].discount) << "cancelled";
}

TEST_F(DiscountDialogTest, asksOnceAndKeepsTheTextWhenRefused)
{
    // Declared before the task because approveLater waits on its address.
    PendingApproval pending;
    DiscountAuthorize authorize = [&] {
        ++authorizations;
        return approveLater(&pending, false);
    };
    QCoro::Task<bool> shown =
        showDiscountDialog(page(), std::move(authorize), cart, std::nullopt, currencies);
    settle();
    press("discount-preset-15");
    EXPECT_EQ(field("discount-value")->text(), QStringLiteral("15"));
    key(Qt::Key_Return);
    // Nothing has been emitted yet, so this second Return arrives while the first request is still
    // open.
    key(Qt::Key_Return);
    EXPECT_EQ(authorizations, 1) << "Enter pressed twice asks once";
    // Resumes approveLater, which returns false; the dialog must stay open with its text and leave
    // the cart without a discount.
    emit pending.answer();
    settle();
    EXPECT_EQ(textOf("discount-error"), QStringLiteral("Sin autorización no se aplica el descuento"));
    EXPECT_EQ(field("discount-value")->text(), QStringLiteral("15"));
    EXPECT_FALSE(cart.ticketDiscount());
    type(QStringLiteral("0"));
    settle();
    EXPECT_EQ(textOf("discount-error"), QString()) << "editing clears the message";
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
    EXPECT_FALSE(waitForTask(std::move(shown)));
}

#include "discount_dialog_test.moc"
