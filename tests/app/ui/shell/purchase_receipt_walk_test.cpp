/*
 * Walks purchasing through the real shell: low stock is ordered from the shopping list, received
 * and paid in cash, and a draft order is mailed to its supplier through a fake server.
 * PurchaseReceiptWalk prepares the shop, and PurchaseOrderMailWalk adds a draft order, stored
 * credentials and the server. A test calls openShell or openOrders first, because the key and tap
 * helpers act on the window those calls fill. Results are read from the repositories, the event
 * table, the mails the server received and the toast, as well as from the screens.
 */
#include "data/database/app_database.h"
#include "data/identity/credentials.h"
#include "data/identity/credentials_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "support/dairy_supplier.h"
#include "support/fake_sync_server.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"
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

// processEvents() does not handle DeferredDelete events, so they are sent by hand; otherwise a
// page closed with deleteLater() could still be found in the window.
void settleWalk()
{
    for (int pass = 0; pass < 4; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The register with its real screens, the owner selling in an open shift once the shell opens, and
// a dairy that supplies the milk, which has run below its minimum.
struct PurchaseReceiptWalk : ::testing::Test, ShopRegister
{
    PurchaseReceiptWalk()
    {
        BusinessSettings settings = *reg->settings().read();
        settings.suppliersEnabled = true;
        reg->settings().save(settings);
        // With no WHERE, every product gets a minimum of 4, which is what puts the milk on the
        // shopping list. It is done here, before openShell() builds the screens that read it.
        reg->database().connection().exec("UPDATE products SET min_stock = 4");
        saveTheDairy(*reg);
    }

    // The shell on a new window, the owner selling; told the server's address when given one.
    void openShell(std::optional<QString> serverUrl = std::nullopt)
    {
        window.resize(1280, 800);
        // Owned by the window, so the wiring outlives this call and stays alive beside the shell
        // that takes its screens.
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       &window);
        shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart, .serverUrl = std::move(serverUrl)},
                                  wiring->screens(), &window);
        shell->resize(window.size());
        window.show();
        // press() sends keys to QApplication::focusWidget(), which is null unless a window of the
        // application is active.
        QApplication::setActiveWindow(&window);
        // Opened under the owner's id before signIn(), so that the shell goes on to the sale
        // instead of stopping to ask for a shift.
        reg->shifts().open(owner.id, owner.name, 50000);
        shell->signIn(owner);
        settleWalk();
        // Gives the keyboard focus to the sale, where F6 is then pressed. If another gate is
        // showing, the cast gives null and this step is skipped.
        if (auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen())) {
            screen->focusCapture();
        }
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settleWalk();
    }

    // Widgets with the same name can exist side by side, so hidden ones are passed over and the
    // last visible match is returned, or null when none is visible.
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
        // The result of the wait is dropped because the lookup and assertion below report a
        // missing control by its key.
        static_cast<void>(QTest::qWaitFor([&] { return shown(key) != nullptr; }));
        QWidget *control = shown(key);
        ASSERT_NE(control, nullptr) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
        settleWalk();
    }

    // With several toasts alive, the last in the child list is read; with none, the text is empty.
    QString lastToast()
    {
        const QList<LToast *> toasts = window.findChildren<LToast *>();
        return toasts.isEmpty() ? QString() : toasts.back()->message();
    }

    // Counts rows in the table itself, so an event written twice shows as 2. COUNT(*) gives a row
    // even when nothing matches, so no match reads as 0 and -1 means the query returned no row.
    qint64 eventsOfType(const char *type)
    {
        SQLite::Statement query(reg->database().connection(), "SELECT COUNT(*) FROM events WHERE type = ?");
        query.bind(1, type);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    // The window is declared after the cart, and the register sits in a base class, so the shell
    // inside the window is destroyed before both.
    Cart cart;
    QWidget window;
    RegisterShell *shell = nullptr;
};

} // namespace

TEST_F(PurchaseReceiptWalk, anOrderFromTheShoppingListIsReceivedAndPaidInCashOnce)
{
    openShell();
    press(Qt::Key_F6);
    auto *purchasing = window.findChild<SuppliersModuleScreen *>();
    ASSERT_NE(purchasing, nullptr);
    // F6 lands on the orders tab; Ctrl+PageDown moves on to the shopping list.
    press(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(purchasing->logic().tab(), QStringLiteral("shopping"));
    tap(QStringLiteral("order-from-s-lala"));
    const std::vector<PurchaseOrder> orders = reg->purchaseOrders().list();
    ASSERT_EQ(orders.size(), 1U);
    // Kept as a copy, since its number names the receive button and its id and quantity are
    // compared further down.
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
    // findChild() matches hidden widgets too, so this holds once the page has been destroyed, not
    // merely hidden.
    EXPECT_EQ(window.findChild<ReceiveGoodsScreen *>(QStringLiteral("recibir-mercancia")), nullptr);
    // One cash movement and one delivery show that receiving and paying each happened a single
    // time. The supplier's balance of 0 below shows that the cash settled the delivery and left no
    // debt.
    EXPECT_EQ(eventsOfType("register.cash_movement"), 1);
    EXPECT_EQ(eventsOfType("supplier.delivery"), 1);
    EXPECT_EQ(reg->purchaseOrders().findById(order.id)->receiptStatus(), ReceiptStatus::received);
    EXPECT_EQ(reg->suppliers().findById(QStringLiteral("s-lala"))->balance, 0);
}

namespace {

// The same register holding one draft order of milk for the dairy, and the server the register
// joined: the token it stored on joining, as start-up stores it, is one the server knows.
struct PurchaseOrderMailWalk : PurchaseReceiptWalk
{
    // Runs after the base constructor, so the dairy the order refers to is already saved. The
    // credentials are stored before openShell() creates the screens that send with them.
    PurchaseOrderMailWalk()
    {
        order = orderMilkFromTheDairy(*reg);
        server.addToken("caja-token", "r1");
        CredentialsRepository(reg->database().connection())
            .save(Credentials{QStringLiteral("caja-token"), reg->identity()});
    }

    // The orders of F6, with the order's detail open beside them.
    void openOrders(std::optional<QString> serverUrl)
    {
        openShell(std::move(serverUrl));
        press(Qt::Key_F6);
        auto *purchasing = window.findChild<SuppliersModuleScreen *>();
        ASSERT_NE(purchasing, nullptr);
        ASSERT_EQ(purchasing->logic().tab(), QStringLiteral("orders"));
    }

    // Read from the repository on each call, because the order field is a copy made when the
    // fixture was built and does not follow later changes.
    PurchaseOrderStatus status() { return reg->purchaseOrders().findById(order.id)->status; }

    FakeSyncServer server;
    PurchaseOrder order;
};

} // namespace

// Both rows use the same shell and the same order, so their sequence matters: the refusal comes
// first, while the order is still a draft, and the accepted mail then moves it to sent.
TEST_F(PurchaseOrderMailWalk, aRegisterJoinedToTheServerMailsTheOrderThroughIt)
{
    struct Row
    {
        const char *name;
        int status;
        Json answer;
        PurchaseOrderStatus after;
        QString toast;
    };
    // A refused mail leaves the draft to send again.
    const Row rows[] = {
        {"the server refuses it", 422, Json{{"error", "buzón lleno"}}, PurchaseOrderStatus::draft,
         QStringLiteral("No se pudo enviar (buzón lleno). La orden sigue sin enviar.")},
        {"the server sends it", 200, Json::object(), PurchaseOrderStatus::sent,
         QStringLiteral("Orden %1 enviada por correo")},
    };
    openOrders(server.base());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.answerOrderMail(row.status, row.answer);
        // The server keeps the mails of earlier rows, refused ones included, so the count is
        // compared with its value before: 0 becomes 1 in the first row and 1 becomes 2 in the
        // second.
        const std::size_t before = server.orderMails().size();
        tap(QStringLiteral("send-") + order.number);
        ASSERT_NE(shown(QStringLiteral("via-email")), nullptr) << "e-mail is offered";
        EXPECT_EQ(shown(QStringLiteral("send-email-unavailable")), nullptr);
        saveSheet(window, QStringLiteral("shell-send-order-email"));
        tap(QStringLiteral("confirm-send"));
        // The refusal text has no place marker and is used as it stands, since QString::arg()
        // would print a warning for it.
        const QString toast =
            row.toast.contains(QStringLiteral("%1")) ? row.toast.arg(order.number) : row.toast;
        // The answer arrives after the click has returned, so the toast is awaited for up to 10
        // seconds, and the stored status is read after it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lastToast() == toast; }, 10000))
            << lastToast().toStdString();
        EXPECT_EQ(status(), row.after);
        const std::vector<Json> mails = server.orderMails();
        ASSERT_EQ(mails.size(), before + 1) << "one request, with the register's stored token";
        EXPECT_EQ(mails.back().at("to"), "pedidos@lacteos.mx");
        EXPECT_EQ(mails.back().at("supplierName"), "Lácteos Ñuñez");
        EXPECT_EQ(mails.back().at("number"), order.number.toStdString());
    }
}

// The token is stored here as well, so it is the absent address that takes e-mail away. WhatsApp
// remains on offer, and opening the dialog sends nothing and leaves the order a draft.
TEST_F(PurchaseOrderMailWalk, withoutAServerTheSendDialogSaysWhyThereIsNoEmail)
{
    openOrders(std::nullopt);
    tap(QStringLiteral("send-") + order.number);
    EXPECT_EQ(shown(QStringLiteral("via-email")), nullptr);
    EXPECT_NE(shown(QStringLiteral("via-whatsapp")), nullptr);
    auto *why = qobject_cast<LTextLabel *>(shown(QStringLiteral("send-email-unavailable")));
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(
        why->text(),
        QStringLiteral("El correo sale del servidor de tu negocio, y esta caja no está conectada a uno."));
    saveSheet(window, QStringLiteral("shell-send-order-no-server"));
    EXPECT_TRUE(server.orderMails().empty());
    EXPECT_EQ(status(), PurchaseOrderStatus::draft);
}
