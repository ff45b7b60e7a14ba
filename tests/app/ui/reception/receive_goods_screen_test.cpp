/*
 * Drives the goods-reception page as a cashier would, typing, scanning and clicking on widgets
 * found by object name, and then checks the page's texts, its draft lines and what the register
 * stored. The fixture holds one register, one saved supplier and the inputs; open() builds a new
 * window and page from them, so a test sets them up before that call. The page reports its end
 * through a callback that fills closings: a supplier after a recorded delivery, nullopt after
 * leaving. Money is counted in cents, so a cost of 1800 shows as $18.00. Stored results are read
 * back from the register's repositories and its unsent events.
 */
#include "ui/reception/receive_goods_screen.h"

#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"
#include "support/screen_sheet.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <map>

namespace {

// A free coroutine gets its parameters copied into its own frame, whereas a lambda coroutine would
// reach its captures through the lambda object. Only the pointer is copied, so the counter behind
// it has to outlive the call.
QCoro::Task<bool> answerWithdrawalGate(int *asked, bool allow)
{
    ++*asked;
    co_return allow;
}

// Takes the answer by value, so a later change to the caller's variable does not alter an answer
// already given. nullopt stands for a product form left unsaved.
QCoro::Task<std::optional<Product>> answerNewProduct(std::optional<Product> created)
{
    co_return created;
}

// Handling one round of events can post more, hence several passes. With no event loop running,
// processEvents() leaves deferred deletions queued; sending them by hand makes widgets dropped
// with deleteLater() vanish before a test looks for them.
void settleReception()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A shop with two products in stock and one supplier, and the reception page for that supplier.
class ReceiveGoods : public ::testing::Test
{
protected:
    // The fourth argument of addProduct is the cost the page later proposes: 1800 for the milk and
    // 900 for the bread. The fixture keeps the supplier that save() returns, and the page is
    // opened with that one.
    ReceiveGoods()
    {
        shop.addProduct(QStringLiteral("leche"), QStringLiteral("Leche entera 1 L"), 2600, 1800, 5);
        shop.addProduct(QStringLiteral("pan"), QStringLiteral("Pan de caja"), 4500, 900, 0);
        Supplier lala;
        lala.id = QStringLiteral("s-lala");
        lala.name = QStringLiteral("Lácteos Ñuñez");
        supplier = shop.reg->suppliers().save(lala);
    }

    // Can be called again within one test: assigning the new window destroys the earlier one
    // together with its page. The register stays, so stock, balances and events carry over from
    // one opening to the next.
    ReceiveGoodsScreen *open(int width = 900)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ReceiveGoodsScreen(
            receptionStoresOf(*shop.reg), supplier, inputs,
            [this](const std::optional<Supplier> &recorded) { closings.push_back(recorded); });
        // The layout makes the page a child of the window, which from then on owns it.
        layout->addWidget(screen);
        LOverlay::install(window.get());
        window->show();
        settleReception();
        return screen;
    }

    // ASSERT_NE returns without a value and so cannot stand in a function that returns one. A
    // missing field is reported with its key, and null goes back to the caller.
    QLineEdit *field(const QString &key) const
    {
        auto *found = window->findChild<QLineEdit *>(key);
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found;
    }

    // Replaces the whole content of a field. No Return is sent, yet the tests read lines() and the
    // totals straight afterwards, so an edit has to count without being confirmed.
    void type(const QString &key, const QString &text)
    {
        QLineEdit *input = field(key);
        input->setFocus();
        input->selectAll();
        // keyClicks() with an empty text sends no key at all, so the selected content has to be
        // removed with Backspace.
        if (text.isEmpty()) {
            QTest::keyClick(input, Qt::Key_Backspace);
        }
        QTest::keyClicks(input, text);
        settleReception();
    }

    // Works like a hand scanner: the characters, then Return. The field is looked up again for
    // Return because type() has let the page handle events in between.
    void scan(const QString &text)
    {
        type(QStringLiteral("receive-scan"), text);
        QTest::keyClick(field(QStringLiteral("receive-scan")), Qt::Key_Return);
        settleReception();
    }

    // The ASSERT leaves only this helper, not the test that called it; a missing button therefore
    // shows up as a failure with its key, and the test runs on.
    void click(const QString &key)
    {
        auto *button = window->findChild<QWidget *>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settleReception();
    }

    // A missing label and a hidden one both give an empty string. Checks for an empty text thus
    // hold in either case, while a check for a non-empty text also proves that the label is
    // visible.
    QString text(const QString &key) const
    {
        auto *label = window->findChild<LTextLabel *>(key);
        return label != nullptr && label->isVisible() ? label->text() : QString();
    }

    // Reads the page's draft and not its widgets, as pairs of quantity and unit cost in cents. The
    // order of the lines counts in comparisons, but the product does not appear in the pair.
    std::vector<std::pair<double, qint64>> lines() const
    {
        std::vector<std::pair<double, qint64>> found;
        for (const SupplierDeliveryLine &line : screen->logic().draft().lines()) {
            found.emplace_back(line.quantity, line.unitCost);
        }
        return found;
    }

    // Goes through the unsent events afresh on each call. The count grows over a test, so tests
    // that loop over rows compare it with a count taken earlier.
    int eventsOf(EventType type)
    {
        int count = 0;
        for (const Event &event : shop.reg->events().unsent()) {
            count += event.type() == type ? 1 : 0;
        }
        return count;
    }

    void sheet(const QString &name) { saveSheet(*window, name); }

    // The cashier's answer when cash would leave the drawer; counts the questions.
    void gateAnswers(bool allow)
    {
        // Has to be set before open(), which hands the inputs to the page. The answer is fixed
        // here, while the count goes to the fixture's gateAsked.
        inputs.requireWithdrawal = [this, allow](QPointer<QWidget>) {
            return answerWithdrawalGate(&gateAsked, allow);
        };
    }

    // "Recibir y pagar" with an amount typed (or left empty) and a method.
    void payNow(const QString &amount, const QString &method = QStringLiteral("cash"))
    {
        click(QStringLiteral("receive-and-pay"));
        // Stops this helper when the dialog did not open, before it looks for the method and
        // amount inside it.
        ASSERT_NE(window->findChild<QWidget *>(QStringLiteral("receive-pay-now")), nullptr);
        click(QStringLiteral("receive-method-") + method);
        // An empty amount leaves the field as the dialog presents it, which is not the same as
        // typing a zero: the first is paid in full, the second pays nothing.
        if (!amount.isEmpty()) {
            type(QStringLiteral("receive-paid"), amount);
        }
        click(QStringLiteral("confirm-receive-paid"));
    }

    // Counts the withdrawal questions since the start of the test, or since a row set it back to
    // zero.
    int gateAsked = 0;

    SaleTestRegister shop;
    Supplier supplier;
    ReceptionInputs inputs;
    // Declared after shop and therefore destroyed before it, so the page is gone by the time the
    // register it works on goes.
    std::unique_ptr<QWidget> window;
    // Not owned here: it points into window and is valid only as long as that window lives.
    ReceiveGoodsScreen *screen = nullptr;
    // One entry for each time the page reported its end. An empty list means that the page is
    // still waiting for the cashier.
    std::vector<std::optional<Supplier>> closings;
};

} // namespace

// Covers the three ways into the draft, by code, by description and by a chosen suggestion, and
// the text that matches nothing.
TEST_F(ReceiveGoods, addsLinesByCodeOrSearchAndTotalsThem)
{
    open();
    EXPECT_FALSE(text(QStringLiteral("receive-empty")).isEmpty());

    scan(QStringLiteral("leche"));
    scan(QStringLiteral("leche"));
    // Found by description when no code matches; proposed at the catalogue cost.
    scan(QStringLiteral("caja"));
    // The second scan at the same cost raises the quantity of the first line instead of adding
    // one. The milk comes to 2 × 1800 = 3600, shown as $36.00, and with 900 for the bread the
    // total is $45.00.
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{2, 1800}, {1, 900}}));
    EXPECT_NE(window->findChild<QWidget *>(QStringLiteral("line-leche-0")), nullptr);
    EXPECT_EQ(field(QStringLiteral("line-qty-0"))->text(), QStringLiteral("2"));
    EXPECT_EQ(field(QStringLiteral("line-cost-0"))->text(), QStringLiteral("18.00"));
    EXPECT_EQ(text(QStringLiteral("line-amount-0")), QStringLiteral("$36.00"));
    EXPECT_EQ(text(QStringLiteral("receive-total")), QStringLiteral("$45.00 MXN"));
    // The field has to be empty after a product is added, or the next scan would be appended to
    // the old code.
    EXPECT_TRUE(field(QStringLiteral("receive-scan"))->text().isEmpty());

    // A search offers products; choosing one adds it.
    type(QStringLiteral("receive-scan"), QStringLiteral("pa"));
    click(QStringLiteral("receive-suggestion-pan"));
    // The suggestion follows the same rule as a scan: the bread is already there at 900, so its
    // line goes from 1 to 2.
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{2, 1800}, {2, 900}}));
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("receive-suggestion-pan")), nullptr);

    scan(QStringLiteral("xyz"));
    EXPECT_EQ(text(QStringLiteral("receive-error")), QStringLiteral("No encontré «xyz» en el catálogo"));
    // An unknown text leaves the lines as they were.
    EXPECT_EQ(lines().size(), 2U);
}

TEST_F(ReceiveGoods, aSecondCostOfTheSameProductStartsItsOwnLine)
{
    open();
    scan(QStringLiteral("leche"));
    type(QStringLiteral("line-cost-0"), QStringLiteral("17.50"));
    scan(QStringLiteral("leche"));
    // The scan proposes the catalogue cost of 1800 again, which no longer matches the 1750 typed
    // into the first line, so it cannot join it. The total is 1750 + 1800 = 3550.
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{1, 1750}, {1, 1800}}));
    EXPECT_EQ(text(QStringLiteral("receive-total")), QStringLiteral("$35.50 MXN"));
}

// A refused text shows a message but does not reach the draft, so the line and the total stay at
// the last good values.
TEST_F(ReceiveGoods, refusesAQuantityOrCostThatIsNoAmountAndKeepsTheLine)
{
    open();
    scan(QStringLiteral("leche"));
    type(QStringLiteral("line-qty-0"), QStringLiteral("3"));
    ASSERT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{3, 1800}}));

    const QString quantityMessage =
        QStringLiteral("La cantidad que llegó tiene que ser un número mayor que cero.");
    const QString costMessage = QStringLiteral("El costo tiene que ser un importe en pesos, de cero o más.");
    struct Row
    {
        const char *field, *typed;
        QString message;
    };
    // Text that is not a number is quoted back, while a number out of range gets the rule of its
    // field. An empty quantity falls under the rule. Zero is refused as a quantity, though the
    // cost message allows it as a cost.
    const Row rows[] = {{"line-qty-0", "0", quantityMessage},
                        {"line-qty-0", "-2", quantityMessage},
                        {"line-qty-0", "dos", QStringLiteral("«dos» no es un número.")},
                        {"line-qty-0", "", quantityMessage},
                        {"line-cost-0", "gratis", QStringLiteral("«gratis» no es un número.")},
                        {"line-cost-0", "-1", costMessage}};
    // The rows share one open page, so each starts with the previous refusal still standing, and
    // the message has to change to the one for the field typed last.
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.field) + " " + row.typed);
        type(QString::fromLatin1(row.field), QString::fromUtf8(row.typed));
        EXPECT_EQ(text(QStringLiteral("receive-error")), row.message);
        EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{3, 1800}}));
        // Still 3 × 1800 = 5400.
        EXPECT_EQ(text(QStringLiteral("receive-total")), QStringLiteral("$54.00 MXN"));
    }

    // A comma reads as the decimal point; a good text clears the message.
    type(QStringLiteral("line-qty-0"), QStringLiteral("2,5"));
    type(QStringLiteral("line-cost-0"), QStringLiteral("10.50"));
    EXPECT_TRUE(text(QStringLiteral("receive-error")).isEmpty());
    // Both edits arrive in the draft: 2.5 × 1050 = 2625, shown as $26.25.
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{2.5, 1050}}));
    EXPECT_EQ(text(QStringLiteral("receive-total")), QStringLiteral("$26.25 MXN"));
}

// The buttons move the quantity by one whole unit and keep the fraction, so 2.5 becomes 1.5 and
// then 2.5 again.
TEST_F(ReceiveGoods, stepsTheQuantityAndDropsALineStepppedToNothing)
{
    open();
    scan(QStringLiteral("leche"));
    type(QStringLiteral("line-qty-0"), QStringLiteral("2.5"));
    click(QStringLiteral("line-minus-0"));
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{1.5, 1800}}));
    EXPECT_EQ(field(QStringLiteral("line-qty-0"))->text(), QStringLiteral("1.5"));
    click(QStringLiteral("line-plus-0"));
    EXPECT_EQ(field(QStringLiteral("line-qty-0"))->text(), QStringLiteral("2.5"));
    // Three steps down from 2.5 give 1.5, 0.5 and then a value below zero. That last step removes
    // the line instead of leaving a negative quantity, and the empty notice returns.
    click(QStringLiteral("line-minus-0"));
    click(QStringLiteral("line-minus-0"));
    click(QStringLiteral("line-minus-0"));
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(text(QStringLiteral("receive-empty")).isEmpty());
}

// Both rows record into the same register, so the supplier's balance, the stock and the events of
// the first row are the starting point of the second.
TEST_F(ReceiveGoods, confirmingRecordsTheDeliveryOnceAndRaisesStockWhenInventoryIsKept)
{
    struct Row
    {
        const char *name;
        bool inventory;
        const char *reference;
        double stockAfter;
        int movements;
        std::optional<QString> storedReference;
    };
    const Row rows[] = {{"inventory kept", true, "REM-9", 5 + 2 + 1, 2, QStringLiteral("REM-9")},
                        {"inventory off", false, "   ", 5 + 2 + 1 + 0, 0, std::nullopt}};
    // These three hold the expected state so far, and each row moves them on by what it should
    // have added.
    double stockBefore = shop.reg->stock().quantity(QStringLiteral("leche"));
    int movementsBefore = eventsOf(EventType::inventoryMovement);
    qint64 owed = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BusinessSettings settings = *shop.reg->settings().read();
        settings.inventoryEnabled = row.inventory;
        // Saved before open(), so the page and the recording both meet the row's setting.
        shop.reg->settings().save(settings);
        closings.clear();
        // Gives the two deliveries different times; below, the first entry of deliveries() is
        // taken to be the one just recorded.
        shop.clock.advanceSeconds(60);
        open();
        scan(QStringLiteral("leche"));
        type(QStringLiteral("line-qty-0"), QStringLiteral("3"));
        type(QStringLiteral("line-cost-0"), QStringLiteral("12"));
        scan(QStringLiteral("pan"));
        type(QStringLiteral("receive-reference"), QString::fromUtf8(row.reference));
        // The button, then F12 again: one delivery.
        ASSERT_TRUE(window->findChild<QWidget *>(QStringLiteral("confirm-delivery"))->isEnabled());
        click(QStringLiteral("confirm-delivery"));
        // The callback only notes the closing and the window stays up, so the field still exists
        // and F12 reaches a page that has already recorded.
        QTest::keyClick(field(QStringLiteral("receive-scan")), Qt::Key_F12);
        settleReception();

        // Nothing is paid, so the whole delivery is added to the debt: 3 × 1200 + 900 = 4500,
        // making 4500 after the first row and 9000 after the second.
        owed += 3 * 1200 + 900;
        ASSERT_EQ(closings.size(), 1U);
        ASSERT_TRUE(closings.front().has_value());
        EXPECT_EQ(closings.front()->id, QStringLiteral("s-lala"));
        EXPECT_EQ(closings.front()->balance, owed);
        const std::vector<SupplierDeliverySummary> deliveries = shop.reg->suppliers().deliveries();
        ASSERT_FALSE(deliveries.empty());
        EXPECT_EQ(deliveries.front().total, 3 * 1200 + 900);
        EXPECT_EQ(deliveries.front().paidAmount, 0);
        // A reference of blanks only is stored as no reference.
        EXPECT_EQ(deliveries.front().reference, row.storedReference);
        // Without inventory the delivery and the debt are still recorded, but the stock stays put
        // and no movements are written. With it there is one movement for each of the two lines.
        const double raised = row.inventory ? 3 : 0;
        EXPECT_DOUBLE_EQ(shop.reg->stock().quantity(QStringLiteral("leche")), stockBefore + raised);
        EXPECT_EQ(eventsOf(EventType::inventoryMovement) - movementsBefore, row.movements);
        stockBefore += raised;
        movementsBefore += row.movements;
    }
    // One for each row. A second recording through F12 would raise this count.
    EXPECT_EQ(eventsOf(EventType::supplierDelivery), 2);
}

TEST_F(ReceiveGoods, aFailedRecordingKeepsNothingAndLeavesTheLinesToTryAgain)
{
    open();
    scan(QStringLiteral("leche"));
    const double stockBefore = shop.reg->stock().quantity(QStringLiteral("leche"));
    // The delivery's own table is gone: the recording fails part-way through.
    shop.reg->database().connection().exec("DROP TABLE supplier_delivery_lines");
    click(QStringLiteral("confirm-delivery"));
    // A failed recording must not report an end, since the host would then take the delivery as
    // done.
    EXPECT_TRUE(closings.empty());
    EXPECT_EQ(text(QStringLiteral("receive-error")),
              QStringLiteral("No se pudo registrar la entrada. Nada quedó guardado: inténtalo otra vez."));
    EXPECT_EQ(lines().size(), 1U);
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("confirm-delivery"))->isEnabled());
    // Everything written before the failure has to be undone with it: no events, the same stock
    // and no debt with the supplier.
    EXPECT_EQ(eventsOf(EventType::supplierDelivery), 0);
    EXPECT_EQ(eventsOf(EventType::inventoryMovement), 0);
    EXPECT_DOUBLE_EQ(shop.reg->stock().quantity(QStringLiteral("leche")), stockBefore);
    EXPECT_EQ(shop.reg->suppliers().findById(QStringLiteral("s-lala"))->balance, 0);
}

// Covers both ways out: an empty page closes at once, while one with lines asks first and closes
// only on the discard answer.
TEST_F(ReceiveGoods, leavingRecordsNothingAndAsksBeforeDroppingLines)
{
    open();
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("confirm-delivery"))->isEnabled());
    // F12 has to respect the same condition as the disabled button, as the shortcut does not go
    // through a click.
    QTest::keyClick(field(QStringLiteral("receive-scan")), Qt::Key_F12);
    EXPECT_TRUE(closings.empty());
    QTest::keyClick(field(QStringLiteral("receive-scan")), Qt::Key_Escape);
    settleReception();
    ASSERT_EQ(closings.size(), 1U);
    // nullopt tells the host that nothing was recorded.
    EXPECT_FALSE(closings.front().has_value());

    closings.clear();
    open();
    scan(QStringLiteral("leche"));
    // The property is looked up by name, and an unknown name reads as false, so this also guards
    // the spelling that other code may rely on.
    EXPECT_TRUE(screen->property("refusesClose").toBool());
    QTest::keyClick(field(QStringLiteral("receive-scan")), Qt::Key_Escape);
    settleReception();
    EXPECT_TRUE(closings.empty());
    click(QStringLiteral("seguir-recibiendo"));
    EXPECT_TRUE(closings.empty());
    EXPECT_EQ(lines().size(), 1U);

    // Calling leave() directly leads to the same question as Escape. This time the discard button
    // is chosen, and the page ends with nullopt.
    screen->leave();
    settleReception();
    click(QStringLiteral("descartar-entrada"));
    ASSERT_EQ(closings.size(), 1U);
    EXPECT_FALSE(closings.front().has_value());
    EXPECT_EQ(eventsOf(EventType::supplierDelivery), 0);
    EXPECT_EQ(eventsOf(EventType::inventoryMovement), 0);
    EXPECT_TRUE(shop.reg->suppliers().deliveries().empty());
}

TEST_F(ReceiveGoods, sheetsAtTheWidthClasses)
{
    for (const int width : {420, 900, 1280}) {
        SCOPED_TRACE(width);
        open(width);
        scan(QStringLiteral("leche"));
        scan(QStringLiteral("pan"));
        type(QStringLiteral("line-qty-1"), QStringLiteral("12"));
        // Typed without Return, so the suggestions stay open and appear in the picture together
        // with the two lines.
        type(QStringLiteral("receive-scan"), QStringLiteral("le"));
        EXPECT_NE(window->findChild<QWidget *>(QStringLiteral("receive-suggestion-leche")), nullptr);
        EXPECT_NE(window->findChild<QWidget *>(QStringLiteral("line-pan-1")), nullptr);
        sheet(QStringLiteral("recibir-%1").arg(width));
    }
}

namespace {

// Where a control stands in the window.
QRect receptionPlaceOf(const QWidget *control)
{
    // Expresses the place in window coordinates, so that widgets with different parents can be
    // compared. QRect::right() is left + width - 1: a control at 10 with a width of 20 ends at 29.
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

} // namespace

// Checks the titles for each width, with and without an order, and then compares the place of each
// title with the cells of both lines.
TEST_F(ReceiveGoods, theTableHeaderNamesTheColumnsTheWidthShowsAboveTheirCells)
{
    shop.addProduct(QStringLiteral("queso"), QStringLiteral("Queso fresco"), 9000, 6000, 0);
    const PurchaseOrder order =
        shop.reg->purchaseOrders().create(supplier.id, {{.productId = QStringLiteral("leche"),
                                                         .description = QStringLiteral("Leche entera 1 L"),
                                                         .quantity = 10,
                                                         .unitCost = 1750,
                                                         .expiresAt = std::nullopt,
                                                         .lot = std::nullopt}});
    struct Row
    {
        int width;
        bool againstOrder;
        QStringList titles;
        // What the ordered quantity of the milk's line says, and under which key.
        const char *orderedKey;
        QString ordered;
    };
    // At 420 only the product and the amount have titles. 900 adds the arrived quantity and the
    // cost, and 1280 the expiry. The ordered quantity has a column from 900 on when there is an
    // order; at 420 it moves into a note on the line. An empty expected text means that no such
    // label is visible.
    const Row rows[] = {
        {420, false, {"Producto", "Importe"}, "line-ordered-qty-0", {}},
        {420, true, {"Producto", "Importe"}, "line-ordered-0", QStringLiteral("Pedido 10")},
        {900, false, {"Producto", "Llegó", "Costo", "Importe"}, "line-ordered-qty-0", {}},
        {900, true, {"Producto", "Pedido", "Llegó", "Costo", "Importe"}, "line-ordered-qty-0", "10"},
        {1280, false, {"Producto", "Llegó", "Costo", "Caducidad", "Importe"}, "line-ordered-qty-0", {}},
        {1280,
         true,
         {"Producto", "Pedido", "Llegó", "Costo", "Caducidad", "Importe"},
         "line-ordered-qty-0",
         "10"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.width).arg(row.againstOrder).toStdString());
        inputs.order = row.againstOrder ? std::optional<PurchaseOrder>(order) : std::nullopt;
        open(row.width);
        if (!row.againstOrder) {
            scan(QStringLiteral("leche"));
        }
        // Matches the ten ordered, so the note at 420 reads «Pedido 10». With fewer arrived, the
        // receipt test finds a shortage message under the same key.
        type(QStringLiteral("line-qty-0"), QStringLiteral("10"));
        // A product that is not on the order.
        scan(QStringLiteral("queso"));
        auto *header = window->findChild<QWidget *>(QStringLiteral("receive-table-header"));
        ASSERT_NE(header, nullptr);
        QStringList titles;
        std::map<QString, QRect> titlePlaces;
        // findChildren() returns hidden labels too, so titles that a width does not show must not
        // exist in the header at all. The list is compared in the order of the children.
        for (LTextLabel *title : header->findChildren<LTextLabel *>()) {
            titles << title->text();
            titlePlaces[title->text()] = receptionPlaceOf(title);
        }
        EXPECT_EQ(titles, row.titles);
        EXPECT_EQ(text(QString::fromLatin1(row.orderedKey)), row.ordered);
        if (row.titles.contains(QStringLiteral("Pedido"))) {
            EXPECT_EQ(text(QStringLiteral("line-ordered-qty-1")), QStringLiteral("—")) << "not on the order";
        }
        // Each title stands over its cells, and no cell leaves the window.
        for (int line = 0; line < 2; ++line) {
            const QRect amount =
                receptionPlaceOf(window->findChild<QWidget *>(QStringLiteral("line-amount-%1").arg(line)));
            // The amounts are compared by their right edge, the quantity and expiry columns by
            // their left.
            EXPECT_EQ(amount.right(), titlePlaces[QStringLiteral("Importe")].right());
            EXPECT_LE(amount.right(), window->width());
            const QRect plus =
                receptionPlaceOf(window->findChild<QWidget *>(QStringLiteral("line-plus-%1").arg(line)));
            const QRect cost =
                receptionPlaceOf(window->findChild<QWidget *>(QStringLiteral("line-cost-%1").arg(line)));
            EXPECT_LE(cost.right(), window->width());
            EXPECT_LT(plus.right(), cost.left());
            // The index operator of std::map would insert an empty rectangle for a missing title,
            // so columns that depend on the width are looked up with count() first.
            if (titlePlaces.count(QStringLiteral("Llegó")) != 0) {
                const QRect minus =
                    receptionPlaceOf(window->findChild<QWidget *>(QStringLiteral("line-minus-%1").arg(line)));
                EXPECT_EQ(minus.left(), titlePlaces[QStringLiteral("Llegó")].left());
                // The cost title does not share an edge with its field: it begins to the left of
                // it and reaches past the field's left edge.
                EXPECT_LT(titlePlaces[QStringLiteral("Costo")].left(), cost.left());
                EXPECT_GT(titlePlaces[QStringLiteral("Costo")].right(), cost.left());
            }
            if (titlePlaces.count(QStringLiteral("Caducidad")) != 0) {
                const QRect expiry = receptionPlaceOf(
                    window->findChild<QWidget *>(QStringLiteral("line-expiry-%1").arg(line)));
                EXPECT_EQ(expiry.left(), titlePlaces[QStringLiteral("Caducidad")].left());
            }
        }
        sheet(QStringLiteral("recibir-tabla-%1-%2").arg(row.width).arg(row.againstOrder ? "orden" : "libre"));
    }
}

TEST_F(ReceiveGoods, theSuppliersProductsAreOfferedWhileNothingIsCountedOrSuggested)
{
    // One of the supplier's products left the catalogue.
    supplier.productIds = {QStringLiteral("pan"), QStringLiteral("ya-no-existe"), QStringLiteral("leche")};
    // The product list has to be saved before open(), and the page gets the supplier as it came
    // back from the store.
    supplier = shop.reg->suppliers().save(supplier);
    open(420);
    ASSERT_NE(window->findChild<QWidget *>(QStringLiteral("receive-supplied")), nullptr);
    // Gives the names of the visible pills. The prefix ends in a dash, which leaves out the
    // container called receive-supplied, and hidden pills do not count.
    const auto pills = [this] {
        QStringList keys;
        for (SBtn *pill : window->findChildren<SBtn *>()) {
            if (pill->objectName().startsWith(QStringLiteral("receive-supplied-")) && pill->isVisible()) {
                keys << pill->objectName();
            }
        }
        return keys;
    };
    // In the order the supplier lists them, without the one that left.
    EXPECT_EQ(pills(), (QStringList{QStringLiteral("receive-supplied-leche"),
                                    QStringLiteral("receive-supplied-pan")}));
    sheet(QStringLiteral("recibir-lo-que-te-surte-420"));

    // Suggestions take their place while they show.
    type(QStringLiteral("receive-scan"), QStringLiteral("le"));
    EXPECT_TRUE(pills().isEmpty());
    // Clearing the scan field removes the suggestions, and the pills return because no line has
    // been counted yet.
    type(QStringLiteral("receive-scan"), QString());
    EXPECT_EQ(pills().size(), 2);

    // A pill adds its product at the proposed cost; with a line counted the offer goes.
    click(QStringLiteral("receive-supplied-pan"));
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{1, 900}}));
    EXPECT_TRUE(pills().isEmpty());
    // The container may be either gone or hidden; both satisfy this check.
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("receive-supplied")) != nullptr
                 && window->findChild<QWidget *>(QStringLiteral("receive-supplied"))->isVisible());
    // Steps the only line from 1 to nothing, which removes it and empties the draft.
    click(QStringLiteral("line-minus-0"));
    EXPECT_EQ(pills().size(), 2) << "back when the last line goes";
}

TEST_F(ReceiveGoods, theFooterFitsEveryWidth)
{
    for (const int width : {360, 420, 500, 501, 620, 800, 1280}) {
        SCOPED_TRACE(width);
        open(width);
        scan(QStringLiteral("leche"));
        // Makes the total long: 1250 × 1800 cents is $22,500.00, which needs far more room than a
        // single unit at $18.00.
        type(QStringLiteral("line-qty-0"), QStringLiteral("1250"));
        auto *footer = window->findChild<QWidget *>(QStringLiteral("receive-footer"));
        ASSERT_NE(footer, nullptr);
        const QRect area = receptionPlaceOf(footer);
        auto *total = window->findChild<LTextLabel *>(QStringLiteral("receive-total"));
        const std::vector<QWidget *> parts = {
            total, window->findChild<QWidget *>(QStringLiteral("confirm-delivery")),
            window->findChild<QWidget *>(QStringLiteral("receive-and-pay"))};
        // Compares each pair once by starting the inner loop one further on; the three parts give
        // three pairs.
        for (std::size_t one = 0; one < parts.size(); ++one) {
            ASSERT_NE(parts[one], nullptr);
            const QRect place = receptionPlaceOf(parts[one]);
            EXPECT_TRUE(area.contains(place)) << parts[one]->objectName().toStdString();
            // A part narrower than its size hint would have its text cut, even if it lies inside
            // the footer and overlaps nothing.
            EXPECT_GE(place.width(), parts[one]->sizeHint().width())
                << parts[one]->objectName().toStdString();
            for (std::size_t other = one + 1; other < parts.size(); ++other) {
                EXPECT_FALSE(place.intersects(receptionPlaceOf(parts[other])))
                    << parts[one]->objectName().toStdString() << " over "
                    << parts[other]->objectName().toStdString();
            }
        }
        // The buttons' colours ease in when they become usable.
        QTest::qWait(300);
        sheet(QStringLiteral("recibir-pie-%1").arg(width));
    }
}

// Follows an order from partly to fully received: an earlier delivery is recorded straight through
// the repository, the rest through the page.
TEST_F(ReceiveGoods, receivingAnOrderStartsWithWhatIsStillMissingAndFollowsItsReceipt)
{
    shop.addProduct(QStringLiteral("queso"), QStringLiteral("Queso fresco"), 9000, 6000, 0);
    SupplierDeliveryLine leche{.productId = QStringLiteral("leche"),
                               .description = QStringLiteral("Leche entera 1 L"),
                               .quantity = 10,
                               .unitCost = 1750,
                               .expiresAt = std::nullopt,
                               .lot = std::nullopt};
    SupplierDeliveryLine queso{.productId = QStringLiteral("queso"),
                               .description = QStringLiteral("Queso fresco"),
                               .quantity = 2,
                               .unitCost = 6000,
                               .expiresAt = std::nullopt,
                               .lot = std::nullopt};
    PurchaseOrderRepository &orders = shop.reg->purchaseOrders();
    const PurchaseOrder order = orders.create(supplier.id, {leche, queso});
    // Four of the milk and all the cheese arrived before.
    DeliveryDraft earlier(supplier.id);
    // Changes the quantity alone; the product and the ordered cost stay as in the order.
    earlier.add(leche.copyWith({.quantity = 4}));
    earlier.add(queso);
    // Passing the order's id is what makes this delivery count towards the order.
    shop.reg->suppliers().recordDelivery(earlier, nullptr, std::nullopt, DeliveryPayment{}, order.id);

    // Read again from the store, because the order object created above knows nothing of the
    // delivery recorded since.
    inputs.order = orders.findById(order.id);
    open(1280);
    // Of the milk 10 - 4 = 6 are missing, and of the cheese 2 - 2 = 0, so it gets no line. The
    // cost is the 1750 of the order and not the 1800 of the catalogue, hence 6 × 1750 = 10500 in
    // the total.
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{6, 1750}}));
    EXPECT_NE(window->findChild<QWidget *>(QStringLiteral("line-leche-0")), nullptr);
    EXPECT_EQ(text(QStringLiteral("line-ordered-qty-0")), QStringLiteral("10"));
    EXPECT_EQ(text(QStringLiteral("line-ordered-0")), QStringLiteral("Llegó menos de lo pedido"));
    EXPECT_EQ(text(QStringLiteral("receive-total")), QStringLiteral("$105.00 MXN"));
    // Opening the page records nothing, so the order is still partial until the delivery is
    // confirmed.
    EXPECT_EQ(orders.findById(order.id)->receiptStatus(), ReceiptStatus::partial);
    sheet(QStringLiteral("recibir-orden-1280"));

    click(QStringLiteral("confirm-delivery"));
    ASSERT_EQ(closings.size(), 1U);
    // The six now received complete the ten of the milk, and the cheese was complete before.
    EXPECT_EQ(orders.findById(order.id)->receiptStatus(), ReceiptStatus::received);
}

TEST_F(ReceiveGoods, payingOnTheSpotTakesFromNothingToTheWholeTotal)
{
    struct Row
    {
        const char *name, *typed;
        bool shiftOpen;
        bool allow;
        bool recorded;
        qint64 paid;
        int withdrawals, asked;
    };
    // Leche at $18.00 and pan at $9.00: $27.00 in all.
    const Row rows[] = {{"empty pays it all", "", true, true, true, 2700, 1, 1},
                        {"a part leaves the rest owed", "12,5", true, true, true, 1250, 1, 1},
                        {"nothing is unpaid, no question", "0", true, true, true, 0, 0, 0},
                        {"no shift, no drawer", "", false, true, true, 2700, 0, 1},
                        {"refused withdrawal records nothing", "", true, false, false, 0, 0, 1}};
    // Lives across the rows: one shift serves the first three, is closed for the fourth, and a new
    // one is opened for the fifth.
    std::optional<QString> shiftId;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.shiftOpen && !shiftId) {
            shiftId = shop.reg->shifts().open(shop.owner.id, shop.owner.name, 50000).id;
        } else if (!row.shiftOpen && shiftId) {
            shop.reg->shifts().close(*shiftId, 50000);
            shiftId.reset();
        }
        // Deliveries and withdrawals of earlier rows stay in the register, so each row is judged
        // by the difference.
        const int deliveriesBefore = eventsOf(EventType::supplierDelivery);
        const int withdrawalsBefore = eventsOf(EventType::registerCashMovement);
        closings.clear();
        gateAsked = 0;
        gateAnswers(row.allow);
        shop.clock.advanceSeconds(60);
        open();
        scan(QStringLiteral("leche"));
        scan(QStringLiteral("pan"));
        payNow(QString::fromUtf8(row.typed));
        settleReception();

        EXPECT_EQ(gateAsked, row.asked);
        EXPECT_EQ(eventsOf(EventType::registerCashMovement) - withdrawalsBefore, row.withdrawals);
        EXPECT_EQ(eventsOf(EventType::supplierDelivery) - deliveriesBefore, row.recorded ? 1 : 0);
        if (row.recorded) {
            ASSERT_EQ(closings.size(), 1U);
            EXPECT_EQ(shop.reg->suppliers().deliveries().front().paidAmount, row.paid);
        } else {
            // A refused withdrawal stops the delivery as well. The page stays open with both
            // lines, and the button can be used again.
            EXPECT_TRUE(closings.empty());
            EXPECT_EQ(lines().size(), 2U);
            EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("receive-and-pay"))->isEnabled());
        }
    }
}

// The total is $18.00, so 18.01 tests the limit by a single cent. No shift is opened here, which
// is why the cash note appears.
TEST_F(ReceiveGoods, thePayNowDialogRefusesMoreThanTheTotalAndAsksTheReference)
{
    gateAnswers(true);
    open();
    scan(QStringLiteral("leche"));
    click(QStringLiteral("receive-and-pay"));
    EXPECT_EQ(
        text(QStringLiteral("receive-cash-note")),
        QStringLiteral("No hay turno abierto: el pago se anota, pero no se descuenta de ningún cajón."));
    struct Row
    {
        const char *method, *typed, *message;
    };
    const Row rows[] = {{"cash", "18.01", "Lo pagado tiene que ir de $0 al total de la entrega"},
                        {"cash", "-5", "Lo pagado tiene que ir de $0 al total de la entrega"},
                        {"cash", "diez", "Lo pagado tiene que ir de $0 al total de la entrega"},
                        {"transfer", "18", "Falta: folio o clave de rastreo"}};
    // The dialog stays open after each refusal, so the rows run in the same one. The last row has
    // a valid amount and fails only for its missing reference, which leaves the dialog ready for
    // the steps after the loop.
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.typed);
        click(QStringLiteral("receive-method-") + QString::fromLatin1(row.method));
        type(QStringLiteral("receive-paid"), QString::fromUtf8(row.typed));
        click(QStringLiteral("confirm-receive-paid"));
        EXPECT_EQ(text(QStringLiteral("receive-paid-error")), QString::fromUtf8(row.message));
        EXPECT_NE(window->findChild<QWidget *>(QStringLiteral("receive-pay-now")), nullptr);
    }
    type(QStringLiteral("receive-pay-fol"), QStringLiteral("0291"));
    click(QStringLiteral("confirm-receive-paid"));
    ASSERT_EQ(closings.size(), 1U);
    // The refused cash amounts never got as far as the question, and a transfer takes nothing from
    // the drawer.
    EXPECT_EQ(gateAsked, 0);
    EXPECT_EQ(shop.reg->suppliers().deliveries().front().paidAmount, 1800);
    // The payment of 1800 covers the whole delivery, so it leaves no debt.
    EXPECT_EQ(closings.front()->balance, 0);
}

TEST_F(ReceiveGoods, aFailedPaidRecordingTakesNoCashAndTheRetryRecordsOnce)
{
    shop.reg->shifts().open(shop.owner.id, shop.owner.name, 50000);
    gateAnswers(true);
    open();
    scan(QStringLiteral("leche"));
    SQLite::Database &db = shop.reg->database().connection();
    // The trigger makes the insert fail while leaving the table whole, so dropping it is enough
    // for the retry to work. Being temporary, it belongs to this connection, which has to be the
    // one the register uses.
    db.exec("CREATE TEMP TRIGGER refuse_lines BEFORE INSERT ON supplier_delivery_lines "
            "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    payNow(QString());
    EXPECT_TRUE(closings.empty());
    EXPECT_FALSE(text(QStringLiteral("receive-error")).isEmpty());
    // The gate had said yes, yet no cash movement may remain: the withdrawal and the delivery are
    // kept together or not at all.
    EXPECT_EQ(eventsOf(EventType::registerCashMovement), 0);
    EXPECT_EQ(eventsOf(EventType::supplierDelivery), 0);

    db.exec("DROP TRIGGER refuse_lines");
    // The retry uses the same page and the line still in its draft, with no new scan.
    payNow(QString());
    ASSERT_EQ(closings.size(), 1U);
    EXPECT_EQ(eventsOf(EventType::registerCashMovement), 1);
    EXPECT_EQ(eventsOf(EventType::supplierDelivery), 1);
    // Each attempt asks again; a permission given for the failed one is not carried over.
    EXPECT_EQ(gateAsked, 2);
}

// Follows the expiry and the lot from the dialog through the draft and the button's label into the
// recorded event.
TEST_F(ReceiveGoods, expiryAndLotGoWithTheLineIntoTheDelivery)
{
    open(1280);
    scan(QStringLiteral("leche"));
    EXPECT_EQ(window->findChild<SBtn *>(QStringLiteral("line-expiry-0"))->spec().label,
              QStringLiteral("Anotar"));
    // A third of a unit at $10.00 is $3.33.
    type(QStringLiteral("line-qty-0"), QStringLiteral("0.333"));
    type(QStringLiteral("line-cost-0"), QStringLiteral("10"));
    // 0.333 × 1000 cents gives 333.
    EXPECT_EQ(text(QStringLiteral("line-amount-0")), QStringLiteral("$3.33"));

    click(QStringLiteral("line-expiry-0"));
    // Read with the day first and a two-digit year: 5 March 2027. The blanks around the lot are
    // removed when it is saved.
    type(QStringLiteral("caducidad"), QStringLiteral("05/03/27"));
    type(QStringLiteral("lote"), QStringLiteral("  L-2611 "));
    sheet(QStringLiteral("recibir-caducidad-1280"));
    click(QStringLiteral("guardar-caducidad"));
    // Guards the next line, since front() on an empty vector is undefined.
    ASSERT_EQ(screen->logic().draft().lines().size(), 1U);
    const SupplierDeliveryLine &line = screen->logic().draft().lines().front();
    EXPECT_EQ(line.expiresAt, QDate(2027, 3, 5));
    EXPECT_EQ(line.lot, QStringLiteral("L-2611"));
    EXPECT_EQ(window->findChild<SBtn *>(QStringLiteral("line-expiry-0"))->spec().label,
              QStringLiteral("05/03/27 · L-2611"));

    // Cancelling leaves it; clearing the date drops the expiry.
    click(QStringLiteral("line-expiry-0"));
    type(QStringLiteral("caducidad"), QString());
    // Escape closes the dialog without saving, so the cleared date does not reach the draft.
    QTest::keyClick(field(QStringLiteral("lote")), Qt::Key_Escape);
    settleReception();
    EXPECT_EQ(screen->logic().draft().lines().front().expiresAt, QDate(2027, 3, 5));

    click(QStringLiteral("confirm-delivery"));
    const std::vector<SupplierDeliverySummary> deliveries = shop.reg->suppliers().deliveries();
    ASSERT_EQ(deliveries.size(), 1U);
    // Reads the stored event itself, where the date is in year-month-day form and not in the
    // day-first form of the screen.
    SQLite::Statement recorded(
        shop.reg->database().connection(),
        "SELECT json_extract(payload, '$.lines[0].expiresAt'), "
        "json_extract(payload, '$.lines[0].lot') FROM events WHERE type = 'supplier.delivery'");
    ASSERT_TRUE(recorded.executeStep());
    EXPECT_EQ(recorded.getColumn(0).getString(), "2027-03-05");
    EXPECT_EQ(recorded.getColumn(1).getString(), "L-2611");
    EXPECT_EQ(deliveries.front().total, 333);
}

// The product form is replaced by a callback that notes the code it was given and returns whatever
// the test has put into created.
TEST_F(ReceiveGoods, anUnknownCodeOffersANewProductThatJoinsTheDelivery)
{
    std::vector<QString> asked;
    std::optional<Product> created;
    // Captures by reference, so changing created between two clicks changes the next answer
    // without opening the page again.
    inputs.createProduct = [&](QPointer<QWidget>, QString code) {
        asked.push_back(code);
        return answerNewProduct(created);
    };
    open();
    scan(QStringLiteral("7509999"));
    auto *offer = window->findChild<SBtn *>(QStringLiteral("surtido-dar-de-alta"));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->spec().label, QStringLiteral("Dar de alta «7509999» y surtirlo"));

    // Left unsaved: nothing joins.
    click(QStringLiteral("surtido-dar-de-alta"));
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("7509999")}));
    EXPECT_TRUE(lines().empty());

    // The product is now in the catalogue with a cost of 950, and the line added for it takes that
    // cost.
    created = shop.addProduct(QStringLiteral("atole"), QStringLiteral("Atole de vainilla"), 1500, 950, 0);
    click(QStringLiteral("surtido-dar-de-alta"));
    EXPECT_EQ(lines(), (std::vector<std::pair<double, qint64>>{{1, 950}}));
    // Once the product has joined, both the offer and the message about the unknown code have to
    // go.
    EXPECT_EQ(window->findChild<SBtn *>(QStringLiteral("surtido-dar-de-alta")), nullptr);
    EXPECT_TRUE(text(QStringLiteral("receive-error")).isEmpty());
}
