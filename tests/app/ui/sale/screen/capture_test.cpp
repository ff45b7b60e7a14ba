/*
 * Follows typed or scanned text from the capture field into the cart. The table at the start calls
 * readCapture directly, and the tests after it drive a real SaleScreen through the fixture's
 * scan(), then read back the cart, the notice banner and the capture field. Tests that need other
 * conditions replace a callback in needs, or change inputs or the catalogue, before they call
 * open(). The stub dialogs answer at once through ready(), so a scan can be checked on the next
 * line.
 */
#include "app/ui/sale/sale_fixture.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/screen/capture_text.h"

#include <QElapsedTimer>

namespace {

// Gives an empty string both when no banner exists and when the banner holds no label, so callers
// read empty as "no notice on screen".
QString noticeText(SaleScreen *screen)
{
    auto *banner = screen->findChild<QWidget *>(QStringLiteral("aviso"));
    if (!banner) {
        return {};
    }
    auto *label = banner->findChild<LTextLabel *>();
    return label ? label->text() : QString();
}

} // namespace

TEST(CaptureText, readsPrefixesAmountsAndPlainCodes)
{
    struct Row
    {
        const char *text;
        // In cents: "$20" reads as 2000. It stays empty when the text gives no amount to sell by,
        // which is also the case for "$*7501" and for "$20*" with no code.
        std::optional<qint64> amount;
        const char *code;
        double quantity;
        // True even when the part before the star can't be read, as in "abc*7501", but false for
        // an amount that was read together with a code, as in "$20*7501".
        bool prefix;
        bool refused;
    };
    // The digits after a comma decide its meaning: "1,5" is one and a half, "1,500" is fifteen
    // hundred, and "2,5000" fits neither form, so it is refused and the quantity stays 1. A star
    // at the very start is no prefix, and the space in "3* 7501" stays in the code.
    const Row rows[] = {{"7501", {}, "7501", 1, false, false},
                        {"3*7501", {}, "7501", 3, true, false},
                        {"2.5*7501", {}, "7501", 2.5, true, false},
                        {"1,5*7501", {}, "7501", 1.5, true, false},
                        {"1,500*7501", {}, "7501", 1500, true, false},
                        {"abc*7501", {}, "7501", 1, true, false},
                        {"-1*7501", {}, "7501", -1, true, false},
                        {"NaN*7501", {}, "7501", 1, true, false},
                        {"3*", {}, "", 3, true, false},
                        {"3* 7501", {}, " 7501", 3, true, false},
                        {"*7501", {}, "*7501", 1, false, false},
                        {"$20*7501", 2000, "7501", 1, false, false},
                        {"$1,500*7501", 150000, "7501", 1, false, false},
                        {"$*7501", {}, "7501", 1, true, false},
                        {"$20*", {}, "", 1, true, false},
                        {"2,5000*7501", {}, "7501", 1, true, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const CaptureRequest request = readCapture(QString::fromUtf8(row.text));
        // Compares optional with optional, so a missing amount would not pass for an amount of 0.
        EXPECT_EQ(request.amountCents, row.amount);
        EXPECT_EQ(request.code, QString::fromUtf8(row.code));
        EXPECT_DOUBLE_EQ(request.quantity, row.quantity);
        EXPECT_EQ(request.hasPrefix, row.prefix);
        EXPECT_EQ(!request.refusal.isEmpty(), row.refused);
    }
}

using Capture = SaleFixture;

TEST_F(Capture, typedTextsLeaveTheCartAsTheCashierMeant)
{
    struct Row
    {
        const char *name;
        // Scanned in order into the same cart, so a later text can lower the line an earlier one
        // made: 3 and then -1 leaves 2.
        QStringList scans;
        const char *productId;
        double quantity;
        int lines;
    };
    const Row rows[] = {
        {"scanning twice merges", {"7501", "7501"}, "p-leche", 2, 1},
        {"a prefix adds that many", {"3*7501"}, "p-leche", 3, 1},
        {"a minus prefix lowers the line", {"3*7501", "-1*7501"}, "p-leche", 2, 1},
        {"lowering to nothing takes the line out", {"2*7501", "-2*7501"}, "p-leche", 0, 0},
        {"a prefix that is no number reads as 1", {"abc*7501"}, "p-leche", 1, 1},
        {"a leading star is part of the code", {"*7501"}, "p-estrella", 1, 1},
        {"a description finds its product", {"arroz"}, "p-arroz", 1, 1},
        {"a fraction prefix is kept", {"2.5*7501"}, "p-leche", 2.5, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share the fixture's cart. Without this, the second row would start from the 2
        // pieces of the first and end at 5 instead of 3.
        cart.clear();
        open();
        for (const QString &text : row.scans) {
            scan(text);
        }
        // A product whose line is gone is expected to read as 0, which the row that lowers 2 by 2
        // relies on.
        EXPECT_DOUBLE_EQ(quantityOf(QString::fromUtf8(row.productId)), row.quantity);
        EXPECT_EQ(cart.lines().size(), static_cast<std::size_t>(row.lines));
        EXPECT_TRUE(captureInput()->text().isEmpty());
    }
}

TEST_F(Capture, refusesANewLineOfZeroOrLessAndKeepsTheCartSellable)
{
    open();
    // A minus prefix may only lower a line that exists. Here there is none, so the cart must stay
    // empty instead of gaining a line of -5.
    scan(QStringLiteral("-5*7501"));
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_TRUE(noticeText(screen).startsWith(QStringLiteral("La cantidad debe ser mayor que cero")));
    scan(QStringLiteral("0*7502"));
    EXPECT_TRUE(cart.isEmpty());
    scan(QStringLiteral("7501"));
    EXPECT_TRUE(noticeText(screen).isEmpty()) << "a product into the cart clears the notice";
    for (const SaleLine &line : cart.lines()) {
        EXPECT_GT(line.quantity, 0);
    }
}

TEST_F(Capture, anAmbiguousCommaInAPrefixIsRefusedWithItsMessage)
{
    open();
    scan(QStringLiteral("2,5000*7501"));
    EXPECT_TRUE(cart.isEmpty());
    // The message shows a well-formed thousands comma as its example, so the test looks for that
    // piece and not for the whole sentence.
    EXPECT_TRUE(noticeText(screen).contains(QStringLiteral("1,500")));
}

TEST_F(Capture, unknownCodesGoToTheHandlerAndAnAmountSaleSaysNotFound)
{
    open();
    // Nothing follows the star, so the code that reaches the handler is empty.
    scan(QStringLiteral("3*"));
    scan(QStringLiteral("999"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. QString() matches the first code because Qt treats null and empty strings as
    // equal.
    EXPECT_EQ(unknownCodes, (QStringList{QString(), QStringLiteral("999")}));
    EXPECT_TRUE(noticeText(screen).isEmpty());

    // With an amount prefix the miss is told in the notice, which names the bare code without
    // "$20*".
    scan(QStringLiteral("$20*999"));
    EXPECT_EQ(noticeText(screen), QStringLiteral("No encontrado: 999"));
    EXPECT_TRUE(captureInput()->text().isEmpty());
}

TEST_F(Capture, anAmountSaleAsksTheAmountDialogWithTheTypedAmount)
{
    // Stays empty until the dialog stub runs, so the later comparison with 150000 also proves that
    // the dialog was asked.
    std::optional<qint64> asked;
    needs.askAmount = [&](QWidget *, const Product &, std::optional<qint64> amount) {
        asked = amount;
        return ready(AmountAnswer{.quantity = 0.5});
    };
    open();
    scan(QStringLiteral("$1,500*200"));
    EXPECT_EQ(asked, 150000);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-queso")), 0.5);
}

TEST_F(Capture, groceryModeWeighsABulkScanButNotAPrefixedOne)
{
    int weighings = 0;
    inputs.groceryMode = true;
    needs.askWeight = [&](QWidget *, const Product &, bool) {
        ++weighings;
        return ready(WeightAnswer{.quantity = 1.25});
    };
    open();
    scan(QStringLiteral("200"));
    EXPECT_EQ(weighings, 1);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-queso")), 1.25);
    // The prefix already says how much, so the weight is not asked again: 1.25 from the scale plus
    // 3 makes 4.25.
    scan(QStringLiteral("3*200"));
    EXPECT_EQ(weighings, 1);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-queso")), 4.25);
}

TEST_F(Capture, aScaleLabelGoesInWithoutTheLookup)
{
    needs.scaleLabel = [this](const QString &code) -> std::optional<CapturedProduct> {
        if (code == QStringLiteral("2000200012504")) {
            return CapturedProduct{catalogue.value(QStringLiteral("200")), 0.125};
        }
        return std::nullopt;
    };
    open();
    scan(QStringLiteral("2000200012504"));
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-queso")), 0.125);
    // The label's own answer brings both product and quantity, so the catalogue lookup must not
    // have been used at all.
    EXPECT_EQ(lookups, 0);
}

TEST_F(Capture, anUnpricedProductCancelledAtThePriceGateAddsNothing)
{
    catalogue[QStringLiteral("7501")].price = 0;
    // An empty optional is the cashier's cancel. The price of 0 set above is what brings the
    // prompt up.
    needs.pricingPrompt = [](QWidget *, const Product &) { return ready(std::optional<Product>()); };
    open();
    scan(QStringLiteral("7501"));
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_TRUE(captureInput()->text().isEmpty());
}

TEST_F(Capture, theAgeCheckIsAskedOncePerProductInTheCart)
{
    catalogue[QStringLiteral("7502")].requiresId = true;
    open();
    scan(QStringLiteral("7502"));
    EXPECT_TRUE(cart.isEmpty()) << "waits for the answer";
    auto *yes = window->findChild<QAbstractButton *>(QStringLiteral("edad-si"));
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    // Lets the capture that was waiting for the answer resume and add its line before the cart is
    // checked.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-arroz")), 1);
    // The product is already in the cart, so this scan adds to it without another click on the
    // button.
    scan(QStringLiteral("7502"));
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-arroz")), 2);
}

TEST_F(Capture, theNoShiftStateRefusesCapturesAndGridTaps)
{
    inputs.sellingBlocked = true;
    open();
    EXPECT_FALSE(captureInput()->isEnabled());
    // The field is disabled, so the screen's entry points are called directly. waitFor runs the
    // event loop until each coroutine ends, which makes the empty cart below a final result.
    QCoro::waitFor(screen->capture(QStringLiteral("7501")));
    QCoro::waitFor(screen->addFromGrid(catalogue.value(QStringLiteral("7501"))));
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_EQ(screen->logic().notice().text, QStringLiteral("Abre el turno para vender."));
    EXPECT_TRUE(noticeText(screen).isEmpty()) << "the no-shift banner stands in its place";
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("sin-turno")));
}

TEST_F(Capture, aQuantityPillLeavesItsPrefixReadyForTheNextScan)
{
    open();
    screen->setQuantityPrefix(6);
    EXPECT_EQ(captureInput()->text(), QStringLiteral("6*"));
    // Position 2 is just after the star, so the digits typed next complete "6*7501".
    EXPECT_EQ(captureInput()->cursorPosition(), 2);
    EXPECT_EQ(QApplication::focusWidget(), captureInput());
    QTest::keyClicks(captureInput(), QStringLiteral("7501"));
    QTest::keyClick(captureInput(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-leche")), 6);
}

TEST_F(Capture, aScannerBurstLosesNoKeystroke)
{
    open();
    // 30 scans, a scanner's pace: every character and Enter as key events on the focused field.
    for (int scanNumber = 0; scanNumber < 30; ++scanNumber) {
        // Read again for each scan, as a real scanner types into whatever holds the focus. A focus
        // lost to an earlier scan stops the test here.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, captureInput()) << "scan " << scanNumber;
        // One scan in three is 7502, so 30 scans give 20 of 7501 and 10 of 7502.
        QTest::keyClicks(focus, scanNumber % 3 == 2 ? QStringLiteral("7502") : QStringLiteral("7501"));
        QTest::keyClick(focus, Qt::Key_Return);
    }
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-leche")), 20);
    EXPECT_DOUBLE_EQ(quantityOf(QStringLiteral("p-arroz")), 10);
    EXPECT_TRUE(unknownCodes.isEmpty());
    EXPECT_TRUE(captureInput()->text().isEmpty());
}
