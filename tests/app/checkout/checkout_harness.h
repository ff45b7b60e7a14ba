/*
 * Builds a working shop for checkout tests, replacing just the printer's transport and the card
 * journal with recorders. The constructor signs in an owner, opens a shift, stocks three products,
 * saves a promotion and wires the checkout over them, in that order because later steps use what
 * earlier ones made. A test then fills the cart, charges it, and reads the recorded jobs and
 * settlements. To catch a charge midway, it sets the transport to hold and later opens the gate.
 */
#pragma once

#include "checkout/checkout_controller.h"
#include "data/cashiers/cashier_repository.h"
#include "data/cashiers/cashier_types.h"
#include "data/held_sales/price_overrides.h"
#include "data/promotions/promotion_repository.h"
#include "data/sales/card_charge_settler.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/fake_timers.h"
#include "support/network_printer.h"
#include "support/sale_test_register.h"
#include "support/test_files.h"
#include "support/wait_for_task.h"
#include "ticket/thermal_printer.h"

#include <QFile>
#include <QObject>
#include <qcoro/qcorosignal.h>

#include <sstream>

// Holds a print job until the test lets it go, like a printer that takes its time.
class PrintGate final : public QObject
{
    Q_OBJECT

signals:
    void opened();

public:
    // The signal wakes whoever is waiting at that moment. Opening the gate before a job waits on
    // it has no effect on that job, which would then wait for another opening.
    void open() { emit opened(); }
};

// The printer at the end of the cable: it keeps every job it is sent.
class CapturingTransport final : public PrinterTransport
{
public:
    // The job is stored before any waiting, so a test can count it while the print is still held.
    QCoro::Task<> send(QString, QByteArray bytes) override
    {
        jobs.push_back(bytes);
        if (holding) {
            co_await qCoro(&gate, &PrintGate::opened);
        }
    }
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }

    std::vector<QByteArray> jobs;
    bool holding = false;
    PrintGate gate;
};

// Approves every settlement and keeps each charge with its sale reference in call order, so a test
// can see which sale a charge ended on.
class ApprovingCardJournal final : public CardChargeSettler
{
public:
    CardSettlement settle(const QString &chargeId, const QString &saleReference) override
    {
        settled.emplace_back(chargeId, saleReference);
        return CardSettlement::settled;
    }
    std::vector<std::pair<QString, QString>> settled;
};

// A shop at the counter: a register without a server, its owner signed in with a shift open, three
// products on the shelf (one sold by weight, one with a promotion) and the checkout over them.
struct CheckoutHarness
{
    CheckoutHarness()
    {
        NewCashier details;
        details.role = CashierRole::owner;
        owner = waitForTask(shop.reg->cashiers().create(QStringLiteral("Lupita"), QStringLiteral("4821"),
                                                        QString::fromUtf8("Núñez"), details));
        // The drawer starts with 50000, so a balance check has to add the sales to that.
        shiftId = shop.reg->shifts().open(owner.id, owner.name, 50000).id;
        milk = shop.addProduct(QStringLiteral("p-leche"), QStringLiteral("Leche entera 1 l"), 2300, 1700, 10);
        cheese =
            shop.addProduct(QStringLiteral("p-queso"), QStringLiteral("Queso Oaxaca"), 15000, 9800, 5, "kg");
        soda = shop.addProduct(QStringLiteral("p-refresco"), QStringLiteral("Refresco de cola 600 ml"), 1800,
                               1100, 24);
        Promotion twoForThirty;
        twoForThirty.id = QStringLiteral("promo-refresco");
        twoForThirty.productId = soda.id;
        // Two sodas cost 3000 under the promotion instead of 2 × 1800 = 3600.
        twoForThirty.quantity = 2;
        twoForThirty.price = 3000;
        shop.reg->promotions().save(twoForThirty);
        cart.setPromotions(shop.reg->promotions());

        auto owned = std::make_unique<CapturingTransport>();
        // The pointer is taken before the move below, after which the local owner is null.
        transport = owned.get();
        printer = networkPrinterOver(std::move(owned), timers, shop.currencies, console,
                                     QStringLiteral("10.0.0.9"));
        checkout = std::make_unique<CheckoutController>(checkoutStoresOf(*shop.reg), cart, *printer,
                                                        shop.currencies, shop.reg->priceOverrides(), &cards);
        checkout->setContext(CheckoutController::Context{owner, shiftId, false, {}});
    }

    // Leche, 250 g of cheese and two sodas at two for $30: $90.50.
    void fillCart()
    {
        cart.add(milk, 1);
        // A quarter of 15000 is 3750; with 2300 for the milk and 3000 for the sodas, the total is
        // 9050.
        cart.add(cheese, 0.25);
        cart.add(soda, 2);
    }

    // The payment carries the amount handed over, not the total, and the change is the difference:
    // 10000 − 9050 = 950.
    static CheckoutPayment cashOf(qint64 handedOver, qint64 total, bool print = true)
    {
        Payment cash;
        cash.method = QStringLiteral("cash");
        cash.amount = handedOver;
        return CheckoutPayment{{cash}, handedOver - total, print};
    }

    // Members are destroyed in reverse order, so the checkout goes before the cards, printer, cart
    // and register it was built over. Keep it last.
    SaleTestRegister shop;
    Cashier owner;
    QString shiftId;
    Product milk;
    Product cheese;
    Product soda;
    Cart cart;
    FakeTimerFactory timers;
    std::ostringstream console;
    CapturingTransport *transport = nullptr;
    std::unique_ptr<ThermalPrinter> printer;
    ApprovingCardJournal cards;
    std::unique_ptr<CheckoutController> checkout;
};

inline QByteArray checkoutFixtureBytes(const char *name)
{
    return testFileBytes(QStringLiteral("app/checkout/fixtures/") + QString::fromUtf8(name));
}
