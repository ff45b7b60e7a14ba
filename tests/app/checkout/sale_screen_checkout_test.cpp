// A sale from the scanner to the printed ticket, driven through the sale screen's own controls.
#include "app/checkout/checkout_harness.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "ui/design/l_buttons.h"
#include "ui/design/l_overlay.h"
#include "ui/design/l_signal_field.h"
#include "ui/design/l_text_label.h"
#include "ui/sale/sale_checkout.h"
#include "ui/sale/sale_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QCoro::Task<WeightAnswer> weighs(double kilograms)
{
    co_return WeightAnswer{kilograms, false};
}

struct SaleScreenCheckout : ::testing::Test
{
    SaleScreenCheckout()
    {
        SaleScreenInputs inputs;
        inputs.cart = &h.cart;
        inputs.currencies = &h.shop.currencies;
        CatalogSqlite &catalog = h.shop.reg->catalog();
        inputs.lookup = [&catalog](const QString &code) { return catalog.findByCode(code); };
        // The scale answers 250 g for whatever is sold by weight.
        inputs.groceryMode = true;
        inputs.askWeight = [](QWidget *, Product, bool) { return weighs(0.25); };
        inputs.quickCharge = quickChargeThrough(*h.checkout, {});
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new SaleScreen(std::move(inputs), &window);
        layout->addWidget(screen);
        LOverlay::install(&window);
        window.show();
        window.activateWindow();
        settle();
        screen->focusCapture();
        settle();
    }

    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QLineEdit *capture() const { return screen->findChild<SField *>(QStringLiteral("captura"))->input(); }

    void scan(const QString &code)
    {
        QTest::keyClicks(capture(), code);
        QTest::keyClick(capture(), Qt::Key_Return);
        settle();
    }

    void tap(const QString &key)
    {
        QWidget *control = screen->findChild<QWidget *>(key);
        ASSERT_TRUE(control) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
        settle();
    }

    void pressF12()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_F12);
        settle();
    }

    QString chargeLabel() const
    {
        const auto *button = screen->findChild<LPrimaryButton *>(QStringLiteral("cobrar"));
        return button ? button->spec().label : QString();
    }

    QStringList toasts() const
    {
        QStringList texts;
        for (const LTextLabel *label : window.findChildren<LTextLabel *>(QStringLiteral("toast-message")))
            texts << label->text();
        return texts;
    }

    QString storedSalePayload()
    {
        SQLite::Statement query(h.shop.reg->database().connection(),
                                "SELECT payload FROM events WHERE type = 'sale.recorded' ORDER BY rowid");
        return query.executeStep() ? QString::fromStdString(query.getColumn(0).getString()) : QString();
    }

    CheckoutHarness h;
    QWidget window;
    SaleScreen *screen = nullptr;
};

} // namespace

TEST_F(SaleScreenCheckout, scanQuickCashAndF12RecordPrintAndEmptyTheCart)
{
    scan(QStringLiteral("p-leche"));
    scan(QStringLiteral("p-queso"));
    scan(QStringLiteral("2*p-refresco"));
    ASSERT_EQ(h.cart.lines().size(), 3u);
    ASSERT_EQ(h.cart.total(), 9050);
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar en efectivo"));

    tap(QStringLiteral("billete-10000"));
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar y dar $9.50 MXN"));
    EXPECT_TRUE(h.shop.sales().empty()) << "choosing the amount never charges";
    pressF12();

    ASSERT_EQ(h.shop.sales().size(), 1u);
    const QString expected = QString::fromUtf8(fixtureBytes("sale_recorded.json")).trimmed();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(storedSalePayload(), expected);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.milk.id), 9);
    EXPECT_DOUBLE_EQ(h.shop.reg->stock().quantity(h.cheese.id), 4.75);
    EXPECT_EQ(h.shop.reg->stock().quantity(h.soda.id), 22);
    EXPECT_TRUE(h.shop.reg->shifts().hasEntry(QStringLiteral("sale"), h.shop.sales().front().id()));
    ASSERT_EQ(h.transport->jobs.size(), 1u);
    EXPECT_TRUE(h.transport->jobs.front().contains("A-000001"));
    EXPECT_TRUE(toasts().contains(QString::fromUtf8("Cobrado A-000001 · Cambio $9.50 MXN")));
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_EQ(screen->logic().quickTender(), std::nullopt);
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("carrito-vacio")));
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar en efectivo"));
    EXPECT_EQ(QApplication::focusWidget(), capture()) << "the next customer's first scan goes in";
}

TEST_F(SaleScreenCheckout, f12TwiceWhileTheTicketPrintsRecordsTheSaleOnce)
{
    scan(QStringLiteral("p-leche"));
    tap(QStringLiteral("billete-exacto"));
    EXPECT_EQ(chargeLabel(), QStringLiteral("Cobrar sin cambio"));
    h.transport->holding = true;

    pressF12();
    pressF12();
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_FALSE(h.cart.isEmpty()) << "the cart stays until its ticket has printed";

    h.transport->gate.open();
    settle();
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_EQ(h.transport->jobs.size(), 1u);
    EXPECT_TRUE(h.cart.isEmpty());
    EXPECT_TRUE(toasts().contains(QString::fromUtf8("Cobrado A-000001 · Sin cambio")));

    // The next F12 finds nothing to charge.
    pressF12();
    EXPECT_EQ(h.shop.sales().size(), 1u);
    EXPECT_EQ(screen->logic().notice().text, QStringLiteral("Agrega un producto para cobrar"));
}
