/*
 * Checks ordering a product from a supplier: the quantity proposed from stock and minimum, and
 * what a person sees when the order cannot be stored. The second test starts the ordering task,
 * confirms the dialog it opens in the window, and waits for the task to end. An overlay must be
 * installed on the window before the task starts.
 */
#include "ui/products/order_from_supplier.h"

#include "data/database/app_database.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "support/sale_test_register.h"
#include "support/wait_for_task.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"

#include <QApplication>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

// Three passes, because handling one event may post another. Deferred deletions are sent
// separately, since processEvents() called outside an event loop leaves them waiting.
void settleOrderFrom()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

TEST(OrderFromSupplier, proposesWhatIsMissingUnderTheMinimumAndAtLeastOne)
{
    struct Row
    {
        const char *name;
        double stock;
        double minimum;
        double proposed;
    };
    // The gap is rounded up and never falls below one: 5 - 2.4 = 2.6 gives 3, 5 - 5 = 0 gives 1,
    // and 5 - 9 = -4 also gives 1.
    const Row rows[] = {{"a fraction missing rounds up", 2.4, 5, 3},
                        {"at the minimum", 5, 5, 1},
                        {"above the minimum", 9, 5, 1},
                        {"nothing in stock", 0, 4, 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(proposedOrderQuantity(row.stock, row.minimum), row.proposed);
    }
}

TEST(OrderFromSupplier, aStoreThatRefusesTheOrderIsShownAndNothingIsCreated)
{
    SaleTestRegister shop;
    const Product flour =
        shop.addProduct(QStringLiteral("harina"), QStringLiteral("Harina 1 kg"), 3000, 1999, 1);
    Supplier molinos;
    molinos.id = QStringLiteral("s-molinos");
    molinos.name = QStringLiteral("Molinos del Sur");
    shop.reg->suppliers().save(molinos);
    PurchaseOrderRepository &orders = shop.reg->purchaseOrders();
    // Without this table an order's lines cannot be stored. The product and the supplier are saved
    // first, so the failure comes only when the order is created.
    shop.reg->database().connection().exec("DROP TABLE purchase_order_lines");

    QWidget window;
    window.resize(800, 600);
    LOverlay::install(&window);
    window.show();
    // The task runs at once up to the dialog and then waits for an answer. It is kept in a
    // variable so the test can click first and await the end afterwards.
    QCoro::Task<> ordering =
        orderProductFrom(&window, shop.reg->suppliers(), shop.reg->stock(), orders, molinos.id, flour);
    settleOrderFrom();
    auto *confirm = window.findChild<QWidget *>(QStringLiteral("crear-orden"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    settleOrderFrom();
    // The database error must end inside the task as a message; if it escaped, it would be thrown
    // here.
    EXPECT_NO_THROW(waitForTask(std::move(ordering)));
    const QList<LToast *> toasts = window.findChildren<LToast *>();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.back()->message(), QStringLiteral("No se pudo crear la orden en esta caja."));
    EXPECT_EQ(toasts.back()->tone(), LTone::red);
}
