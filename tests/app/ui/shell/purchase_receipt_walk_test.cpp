#include "data/database/app_database.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "ui/purchasing/suppliers_module_screen.h"
#include "ui/reception/receive_goods_screen.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"

#include <QApplication>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

void settleWalk()
{
    for (int pass = 0; pass < 4; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The register with its real screens, the owner selling in an open shift, and a dairy that
// supplies the milk, which has run below its minimum.
struct PurchaseReceiptWalk : ::testing::Test, ShopRegister
{
    PurchaseReceiptWalk()
    {
        BusinessSettings settings = *reg->settings().read();
        settings.suppliersEnabled = true;
        reg->settings().save(settings);
        reg->database().connection().exec("UPDATE products SET min_stock = 4");
        Supplier dairy;
        dairy.id = QStringLiteral("s-lala");
        dairy.name = QStringLiteral("Lácteos Ñuñez");
        dairy.productIds = {QStringLiteral("p-leche")};
        reg->suppliers().save(dairy);

        window.resize(1280, 800);
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       &window);
        shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart}, wiring->screens(), &window);
        shell->resize(window.size());
        window.show();
        QApplication::setActiveWindow(&window);
        reg->shifts().open(owner.id, owner.name, 50000);
        shell->signIn(owner);
        settleWalk();
        if (auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen())) {
            screen->focusCapture();
        }
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settleWalk();
    }

    QWidget *shown(const QString &key)
    {
        QWidget *control = nullptr;
        for (QWidget *found : window.findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                control = found;
            }
        }
        return control;
    }

    // Pages change with a short animation: waits for the control to show, not for a set time.
    void tap(const QString &key)
    {
        static_cast<void>(QTest::qWaitFor([&] { return shown(key) != nullptr; }));
        QWidget *control = shown(key);
        ASSERT_NE(control, nullptr) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
        settleWalk();
    }

    qint64 eventsOfType(const char *type)
    {
        SQLite::Statement query(reg->database().connection(), "SELECT COUNT(*) FROM events WHERE type = ?");
        query.bind(1, type);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    Cart cart;
    QWidget window;
    RegisterShell *shell = nullptr;
};

} // namespace

TEST_F(PurchaseReceiptWalk, anOrderFromTheShoppingListIsReceivedAndPaidInCashOnce)
{
    press(Qt::Key_F6);
    auto *purchasing = window.findChild<SuppliersModuleScreen *>();
    ASSERT_NE(purchasing, nullptr);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(purchasing->logic().tab(), QStringLiteral("shopping"));
    tap(QStringLiteral("order-from-s-lala"));
    const std::vector<PurchaseOrder> orders = reg->purchaseOrders().list();
    ASSERT_EQ(orders.size(), 1U);
    const PurchaseOrder order = orders.front();

    // Back to the orders, whose first order stands open beside the table.
    tap(QStringLiteral("pestana-orders"));
    ASSERT_EQ(purchasing->logic().tab(), QStringLiteral("orders"));
    tap(QStringLiteral("receive-") + order.number);
    auto *reception = window.findChild<ReceiveGoodsScreen *>(QStringLiteral("recibir-mercancia"));
    ASSERT_NE(reception, nullptr);
    ASSERT_EQ(reception->logic().draft().lines().size(), 1U);
    EXPECT_EQ(reception->logic().draft().lines().front().quantity, order.lines.front().quantity);
    saveSheet(window, QStringLiteral("shell-receive-order-1280"));

    tap(QStringLiteral("receive-and-pay"));
    tap(QStringLiteral("confirm-receive-paid"));
    EXPECT_EQ(window.findChild<ReceiveGoodsScreen *>(QStringLiteral("recibir-mercancia")), nullptr);
    EXPECT_EQ(eventsOfType("register.cash_movement"), 1);
    EXPECT_EQ(eventsOfType("supplier.delivery"), 1);
    EXPECT_EQ(reg->purchaseOrders().findById(order.id)->receiptStatus(), ReceiptStatus::received);
    EXPECT_EQ(reg->suppliers().findById(QStringLiteral("s-lala"))->balance, 0);
}
