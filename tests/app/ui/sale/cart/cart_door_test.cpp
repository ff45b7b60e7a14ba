/*
 * Checks that the cart panel passes on what is tapped: each control must reach the sale as one
 * request. A fake of SaleActions gives the panel a real cart, pricing and sale logic to draw from,
 * and writes the requests to one list of words. build() draws the panel from that fake, tap()
 * presses a control by its object name, and the tests compare the list. As the requests change
 * nothing in the cart, the panel can be tapped again and again.
 */
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "domain/sale/cart_pricing.h"
#include "ui/design/signal/l_signal.h"
#include "ui/sale/cart/cart_panel.h"
#include "ui/sale/screen/sale_actions.h"
#include "ui/sale/screen/sale_screen_inputs.h"
#include "ui/sale/screen/sale_screen_logic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands in for the sale screen behind the cart's parts: it draws them from a real cart and writes
// down what they ask for instead of doing it.
class RecordingSaleActions final : public SaleActions
{
public:
    // The pricing is taken once, after the milk is in the cart, and is not renewed; that holds
    // because none of the recorded requests alters the cart. The sale logic is built from the same
    // cart, which is declared ahead of it and so already exists.
    RecordingSaleActions()
        : sale(cart, false)
    {
        Product milk;
        milk.id = QStringLiteral("p-leche");
        milk.code = QStringLiteral("7501");
        milk.description = QStringLiteral("Leche entera 1 l");
        milk.price = 2850;
        milk.unit = QStringLiteral("unit");
        cart.add(milk, 2);
        priced = std::make_unique<CartPricing>(cart.pricing());
    }

    const SaleScreenLogic &logic() const override { return sale; }
    const CurrencyCatalog &currencies() const override { return catalog; }
    const SaleScreenInputs &inputs() const override { return given; }
    const CartPricing &pricing() const override { return *priced; }
    std::vector<SaleAction> functions() const override
    {
        return functionActions(given.functionActions, note);
    }
    QSize windowSize() const override { return {1280, 800}; }

    void runDetachedAction(const SaleAction &action) override { asked << QStringLiteral("run ") + action.id; }
    std::function<void()> cartTool(const QString &id, bool, bool) override
    {
        // The word is written when the tool is run, not when the panel asks for it.
        return [this, id] { asked << QStringLiteral("tool ") + id; };
    }
    QCoro::Task<> chargeWith(const QString &method) override
    {
        // A QCoro task starts at once, so the request is on the list even if the caller never
        // awaits it.
        asked << QStringLiteral("charge with ") + method;
        co_return;
    }
    QCoro::Task<> chargeButton() override
    {
        asked << QStringLiteral("charge");
        co_return;
    }
    void chooseTender(qint64 amount) override { asked << QStringLiteral("tender %1").arg(amount); }
    QCoro::Task<> addFromGrid(Product product) override
    {
        asked << QStringLiteral("add ") + product.id;
        co_return;
    }
    QCoro::Task<> clearCart() override
    {
        asked << QStringLiteral("clear");
        co_return;
    }
    void setPhoneCartOpen(bool open) override { asked << QStringLiteral("phone cart %1").arg(open); }
    void toggleLine(int index) override { asked << QStringLiteral("toggle %1").arg(index); }
    QCoro::Task<> stepLine(int index, int step) override
    {
        asked << QStringLiteral("step %1 %2").arg(index).arg(step);
        co_return;
    }
    void removeSelected() override { asked << QStringLiteral("remove"); }

    Cart cart;
    SaleScreenLogic sale;
    CurrencyCatalog catalog;
    SaleScreenInputs given;
    SaleAction note{.id = QStringLiteral("note"), .label = QStringLiteral("Nota")};
    std::unique_ptr<CartPricing> priced;
    QStringList asked;
};

class CartDoor : public ::testing::Test
{
protected:
    // The cart panel alone in a desk window, drawn from the fake.
    SaleCartPanel *build()
    {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        auto *panel = new SaleCartPanel(actions, SDense(1280), true);
        layout->addWidget(panel);
        panel->refresh();
        window->show();
        QApplication::processEvents();
        return panel;
    }

    void tap(const QString &key)
    {
        auto *button = window->findChild<QAbstractButton *>(key);
        // A failed ASSERT_TRUE leaves only tap(); the calling test goes on to its own checks.
        ASSERT_TRUE(button) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
    }

    RecordingSaleActions actions;
    // Declared after the actions so that it is destroyed first: the panel inside was built on
    // them.
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(CartDoor, eachControlOfThePanelAsksTheSaleForItsOwnAction)
{
    struct Row
    {
        const char *key;
        const char *asked;
    };
    // The method behind cobro-otro is empty, which is why its request ends in a blank. The last
    // row needs no setup: with no function actions given, the fake's own note supplies the button.
    const Row rows[] = {{"cobrar", "charge"},           {"cobro-card", "charge with card"},
                        {"cobro-otro", "charge with "}, {"renglon-0", "toggle 0"},
                        {"Agregar uno", "step 0 1"},    {"Quitar uno", "step 0 -1"},
                        {"funcion-note", "run note"}};
    build();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        actions.asked.clear();
        tap(QString::fromUtf8(row.key));
        EXPECT_EQ(actions.asked, QStringList{QString::fromUtf8(row.asked)});
    }
}

TEST_F(CartDoor, theSelectedLineRemovesItselfAndChangesItsPriceThroughTheSale)
{
    actions.given.tools = {
        SaleAction{.id = QStringLiteral("change_price"), .label = QStringLiteral("Precio")}};
    actions.sale.toggleLine(0);
    SaleCartPanel *panel = build();
    panel->refresh();
    tap(QStringLiteral("quitar-renglon"));
    tap(QStringLiteral("cambiar-precio-renglon"));
    EXPECT_EQ(actions.asked, (QStringList{QStringLiteral("remove"), QStringLiteral("run change_price")}));
}
