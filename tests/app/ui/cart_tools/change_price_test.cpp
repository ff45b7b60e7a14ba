/*
 * Drives the change-price dialog with typed text and keys, first by itself and then through the
 * flow that applies the new price to the cart. The dialog's task yields the price in cents, or
 * nothing when cancelled; the flow's task yields whether the price changed, and on success writes
 * both the cart line and the shared overrides. A test fills the fixture's cart, starts the task,
 * lets the events settle so the dialog is up, and then types. The task's result is taken once it
 * reports ready.
 */
#include "cart_tools_fixture.h"
#include "data/held_sales/price_overrides.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/sale/dialogs/change_price_dialog.h"

#include <QScrollArea>

namespace {

class ChangePriceTest : public CartToolsTest
{
protected:
    // The task comes back still running, with the dialog on screen, so the caller can type before
    // waiting for it. The line is an index into cart.lines() and is not checked here, so it must
    // exist.
    QCoro::Task<std::optional<qint64>> open(int line)
    {
        QCoro::Task<std::optional<qint64>> shown =
            showChangePriceDialog(page(), cart.lines()[static_cast<size_t>(line)], overrides, currencies);
        settle();
        return shown;
    }

    PriceOverrides overrides;
};

} // namespace

TEST_F(ChangePriceTest, readsThePriceOrAsksForItAgain)
{
    cart.add(productOf("a", 2500), 1);
    struct Row
    {
        const char *typed;
        std::optional<qint64> cents;
    };
    // Expected values are cents: "12.5" is 1250, and in "$ 1,250" the comma groups thousands,
    // giving 125000. Zero and a negative price are refused just as letters are. "25" equals the
    // line's present price of 2500 and still counts as an answer.
    const Row rows[] = {{"0", std::nullopt}, {"-5", std::nullopt}, {"abc", std::nullopt},
                        {"12.5", 1250},      {"$ 1,250", 125000},  {"25", 2500}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        QCoro::Task<std::optional<qint64>> shown = open(0);
        EXPECT_EQ(focused(), field("precio-nuevo"));
        fill("precio-nuevo", QString::fromUtf8(row.typed));
        key(Qt::Key_Return);
        if (row.cents) {
            ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
            EXPECT_EQ(waitForTask(std::move(shown)), row.cents);
        } else {
            // A refused price leaves the dialog open and the task pending, so Escape has to end it
            // before the next row opens another dialog.
            EXPECT_EQ(textOf("precio-nuevo-error"), QStringLiteral("Captura el precio"));
            EXPECT_FALSE(shown.isReady());
            key(Qt::Key_Escape);
            ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
            EXPECT_EQ(waitForTask(std::move(shown)), std::nullopt);
        }
    }
}

TEST_F(ChangePriceTest, showsTheListPriceAndTheUnitOfTheLine)
{
    cart.add(productOf("a", 2500), 1);
    cart.add(productOf("queso", 18000, "kg"), 0.5);
    // The first line now sells at 2000, yet its row below expects $25.00: the list price is the
    // one from before the override.
    overrides.applyPriceOverride(cart.lineAt(0), 2000, QStringLiteral("Ana"));
    struct Row
    {
        int line;
        const char *listPrice;
        const char *label;
    };
    const Row rows[] = {{0, "$25.00", "Precio nuevo por pieza"}, {1, "$180.00", "Precio nuevo por kg"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        QCoro::Task<std::optional<qint64>> shown = open(row.line);
        EXPECT_EQ(textOf("precio-lista"), QString::fromUtf8(row.listPrice));
        // The label belongs to the money field itself, so the fields are searched for it. Hidden
        // ones are skipped, or a field that is not on screen could satisfy the check.
        bool labelled = false;
        for (LMoneyField *field : _window->findChildren<LMoneyField *>()) {
            labelled = labelled || (field->isVisible() && field->label() == QString::fromUtf8(row.label));
        }
        EXPECT_TRUE(labelled) << row.label;
        if (row.line == 1) {
            picture(QStringLiteral("cambiar-precio-1000"));
        }
        key(Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
    }
}

// Reached by its key as often as by a tap: the toast names the keys that choose a line.
TEST_F(ChangePriceTest, withoutALineSaysWhichKeysChooseOne)
{
    cart.add(productOf("a", 2500), 1);
    const Cashier owner = make("Dueña", "1111");
    // No selection and index 3 in a cart of one line must end alike: the task finishes without a
    // key press, no dialog opens and the toast explains.
    for (const std::optional<int> selected : {std::optional<int>(), std::optional<int>(3)}) {
        QCoro::Task<bool> changing =
            changeSelectedLinePrice(page(), cart, selected, overrides, owner, store(), currencies);
        ASSERT_TRUE(eventually([&] { return changing.isReady(); }));
        EXPECT_FALSE(waitForTask(std::move(changing)));
        EXPECT_FALSE(isOpen("cambiar-precio"));
        EXPECT_EQ(toasts(),
                  QStringList{QStringLiteral(
                      "Elige con ↑ y ↓ el renglón del ticket al que le quieres cambiar el precio.")});
    }
}

TEST_F(ChangePriceTest, recordsWhoAllowedTheChange)
{
    cart.add(productOf("a", 2500), 1);
    const Cashier owner = make("Dueña", "1111");
    QCoro::Task<bool> changing =
        changeSelectedLinePrice(page(), cart, 0, overrides, owner, store(), currencies);
    settle();
    fill("precio-nuevo", QStringLiteral("20"));
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return changing.isReady(); }));
    EXPECT_TRUE(waitForTask(std::move(changing)));
    EXPECT_EQ(cart.lines()[0].unitPrice, 2000);
    // The override pairs the price before the change, 2500, with the name of the cashier passed
    // in; the new 2000 is on the cart line.
    EXPECT_EQ(overrides.priceOverrideOf(cart.lines()[0]), (PriceOverride{2500, owner.name}));
}

TEST_F(ChangePriceTest, cancellingChangesNothing)
{
    cart.add(productOf("a", 2500), 1);
    // An earlier change gives the test something to lose: if Escape applied the typed 15, the line
    // would read 1500 and the override would name the owner instead of Ana.
    overrides.applyPriceOverride(cart.lineAt(0), 2000, QStringLiteral("Ana"));
    const Cashier owner = make("Dueña", "1111");
    QCoro::Task<bool> changing =
        changeSelectedLinePrice(page(), cart, 0, overrides, owner, store(), currencies);
    settle();
    fill("precio-nuevo", QStringLiteral("15"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return changing.isReady(); }));
    EXPECT_FALSE(waitForTask(std::move(changing)));
    EXPECT_EQ(cart.lines()[0].unitPrice, 2000);
    EXPECT_EQ(overrides.priceOverrideOf(cart.lines()[0]), (PriceOverride{2500, QStringLiteral("Ana")}));
}

// On the smallest counter screen the dialog shows the whole note under the price, "Queda
// registrado quién lo cambió…", not its top lines only: the body scrolls only when it cannot fit.
TEST_F(ChangePriceTest, theNoteUnderThePriceIsShownWholeOnTheSmallScreen)
{
    cart.add(productOf("a", 2500), 1);
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        // The page is replaced before open(), so that the dialog is laid out for this window size.
        _page = new QWidget(openWindow(size));
        QCoro::Task<std::optional<qint64>> shown = open(0);
        LMoneyField *price = nullptr;
        for (LMoneyField *field : _window->findChildren<LMoneyField *>()) {
            price = field->isVisible() ? field : price;
        }
        ASSERT_NE(price, nullptr);
        // heightForWidth is the height the field needs at its real width, with the note wrapped. A
        // smaller actual height would mean the text is clipped.
        EXPECT_GE(price->height(), price->heightForWidth(price->width())) << "the note is cut";
        auto *scroll = find<QScrollArea>(QStringLiteral("dialog-scroll"));
        ASSERT_NE(scroll, nullptr);
        // The field's rectangle is moved into the viewport's coordinates; lying wholly inside the
        // viewport's own rectangle means that nothing has to be scrolled to read it.
        const QRect inView(price->mapTo(scroll->viewport(), QPoint()), price->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "the dialog needs no scrolling";
        _window->grab().save(
            QStringLiteral("/tmp/cambiar-precio-%1x%2.png").arg(size.width()).arg(size.height()));
        key(Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return shown.isReady(); }));
    }
}
