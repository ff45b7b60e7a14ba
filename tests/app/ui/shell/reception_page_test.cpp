/*
 * Checks that a goods reception opened from the receipts list calls back when a delivery was
 * recorded, and stays silent when the page is left without one. The fixture builds a shell with
 * one product and one saved supplier. The test opens the page twice through receptionPagesOf() and
 * counts the callbacks in recorded.
 */
#include "data/settings/business_settings_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/sale/cart.h"
#include "support/sale_test_register.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/reception/receive_goods_screen.h"
#include "ui/reception/supplier_receipts_list.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The test looks for the page's absence with findChild(), so deferred deletes are sent here;
// processEvents() would leave them waiting.
void settleReceptionPage()
{
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A shell whose receptions list opens the goods reception as one of its pages.
struct ShellReceptionPage : ::testing::Test
{
    ShellReceptionPage()
    {
        shop.reg->settings().markOnboardingDone();
        shop.addProduct(QStringLiteral("leche"), QStringLiteral("Leche entera 1 L"), 2600, 1800, 5);
        Supplier lala;
        lala.id = QStringLiteral("s-lala");
        lala.name = QStringLiteral("Lácteos Ñuñez");
        // The returned record is kept, not lala, so the page opens with the supplier as the
        // repository gives it back.
        supplier = shop.reg->suppliers().save(lala);
        window.resize(1280, 800);
        LOverlay::install(&window);
        shell = new RegisterShell(ShellInputs{.reg = *shop.reg, .cart = cart}, ShellScreens{}, &window);
        shell->resize(window.size());
        window.show();
        settleReceptionPage();
    }

    ReceiveGoodsScreen *page() const { return window.findChild<ReceiveGoodsScreen *>(); }

    SaleTestRegister shop;
    Cart cart;
    QWidget window;
    RegisterShell *shell = nullptr;
    Supplier supplier;
    int recorded = 0;
};

} // namespace

TEST_F(ShellReceptionPage, callsBackOnlyWhenThePageClosesWithARecordedDelivery)
{
    const ReceptionPages pages = receptionPagesOf(*shell);
    pages.openReception(supplier, [this] { ++recorded; });
    settleReceptionPage();
    ASSERT_NE(page(), nullptr);
    // Nothing has been scanned yet, so Escape closes the page at once and the counter stays at 0.
    QTest::keyClick(page(), Qt::Key_Escape);
    settleReceptionPage();
    EXPECT_EQ(page(), nullptr);
    EXPECT_EQ(recorded, 0);

    pages.openReception(supplier, [this] { ++recorded; });
    settleReceptionPage();
    ASSERT_NE(page(), nullptr);
    ModuleFrame *frame = shell->topPage();
    ASSERT_NE(frame, nullptr);
    QLineEdit *scan = page()->findChild<QLineEdit *>(QStringLiteral("receive-scan"));
    ASSERT_NE(scan, nullptr);
    // Typing the id the product was added with, then Return, enters a line, and that line is what
    // makes the frame refuse to close below.
    QTest::keyClicks(scan, QStringLiteral("leche"));
    QTest::keyClick(scan, Qt::Key_Return);
    settleReceptionPage();
    // The frame's own keys do not drop typed lines.
    EXPECT_FALSE(frame->requestClose());
    EXPECT_EQ(shell->topPage(), frame);
    // Confirming records the delivery, closes the page and runs the callback once, so recorded
    // goes from 0 to 1 over both openings.
    page()->confirm();
    settleReceptionPage();
    EXPECT_EQ(page(), nullptr);
    EXPECT_EQ(shell->topPage(), nullptr);
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(shop.reg->suppliers().deliveries().size(), 1U);
}
