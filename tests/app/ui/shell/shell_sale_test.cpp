#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/invoices/invoice_request_log.h"
#include "data/settings/business_settings_repository.h"
#include "data/settings/invoicing_settings_store.h"
#include "data/shifts/shift_repository.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "data/sync/sync_server_requests.h"
#include "domain/events/event.h"
#include "domain/sale/cart.h"
#include "hardware/scale.h"
#include "session/register.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/network_printer.h"
#include "support/pty_scale.h"
#include "support/sale_test_register.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ticket/thermal_printer.h"
#include "ui/payment/payment_panel.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/shell_screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

QCoro::Task<std::optional<Json>> settingsFrom(SyncServerRequests &server, QString path)
{
    co_return co_await server.requestJson("GET", std::move(path), {}, std::nullopt);
}

// Lets a ticket through only when the test says so: the sale's completion waits on it meanwhile,
// as it waits on a real printer across the network.
class HeldTicketLink final : public QObject, public PrinterTransport
{
    Q_OBJECT

public:
    QCoro::Task<> send(QString, QByteArray bytes) override
    {
        jobs.push_back(bytes);
        if (holding) {
            co_await qCoro(this, &HeldTicketLink::released);
        }
    }
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }

    void release()
    {
        holding = false;
        emit released();
    }

    std::vector<QByteArray> jobs;
    bool holding = false;

signals:
    void released();
};

// A grocery's register opened without a server, an owner selling on an open shift, and three
// products: milk by the piece, cheese by the kilo and a starter product nobody has priced yet.
// The shell is the real one, with a network printer whose tickets wait while the link holds them.
struct ShellSaleTest : ::testing::Test
{
    ShellSaleTest()
        : reg(shop.reg)
    {
        reg->settings().markOnboardingDone();
        owner = waitForTask(
            reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));
        shop.addProduct(QStringLiteral("7501"), QStringLiteral("Leche entera 1 L"), 2500, 1800, 10);
        shop.addProduct(QStringLiteral("200"), QStringLiteral("Queso fresco"), 16000, 11000, 5, "kg");
        reg->catalog().seedUnpriced({BaseCatalogEntry{QStringLiteral("7509"), QStringLiteral("Frijol bayo"),
                                                      QStringLiteral("Abarrotes"), QStringLiteral("1 kg")}});
        auto owned = std::make_unique<HeldTicketLink>();
        link = owned.get();
        printer = networkPrinterOver(std::move(owned), timers, shop.currencies, console,
                                     QStringLiteral("127.0.0.2"));
    }

    // The real shell on a window of that width, selling.
    SaleScreen *selling(int width = 1280)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 800);
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       window.get());
        shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart, .printer = printer.get()},
                                  wiring->screens(), window.get());
        shell->resize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!reg->shifts().currentOpen()) {
            reg->shifts().open(owner.id, owner.name, 50000);
        }
        shell->signIn(owner);
        QTest::qWait(50);
        auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
        if (screen != nullptr) {
            screen->focusCapture();
        }
        return screen;
    }

    QLineEdit *capture() const
    {
        QWidget *holder = shell->currentScreen()->findChild<QWidget *>(QStringLiteral("captura"));
        if (auto *field = qobject_cast<QLineEdit *>(holder)) {
            return field;
        }
        return holder != nullptr ? holder->findChild<QLineEdit *>() : nullptr;
    }

    // Types into the capture field as a scanner does: the characters, then Enter.
    void scan(const QString &text)
    {
        QLineEdit *field = capture();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(60);
    }

    static void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }

    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // A control of that key that is on view.
    QWidget *shown(const QString &key) const
    {
        for (QWidget *found : window->findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    bool panelShown() const
    {
        const QList<PaymentPanel *> panels = window->findChildren<PaymentPanel *>();
        return std::any_of(panels.begin(), panels.end(),
                           [](const PaymentPanel *panel) { return panel->isVisible(); });
    }

    // The lines of the sales recorded so far, in the order they were sold.
    std::vector<Json> soldLines()
    {
        std::vector<Json> lines;
        for (const Event &sale : shop.sales()) {
            for (const Json &line : sale.payload().at("lines")) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    SaleTestRegister shop;
    std::unique_ptr<Register> &reg;
    Cashier owner;
    Cart cart;
    FakeTimerFactory timers;
    std::ostringstream console;
    HeldTicketLink *link = nullptr;
    std::unique_ptr<ThermalPrinter> printer;
    std::unique_ptr<QWidget> window;
    RegisterShell *shell = nullptr;
};

// Loose goods: a product sold by the kilo asks its weight, and "$50*" before a code sells fifty
// pesos of it.
TEST_F(ShellSaleTest, aWeighedProductAsksItsWeightAndAnAmountCaptureSellsThatMuchMoney)
{
    for (const int width : {1280, 500}) {
        SCOPED_TRACE(width);
        cart.clear();
        ASSERT_NE(selling(width), nullptr);
        scan(QStringLiteral("200"));
        ASSERT_NE(shown(QStringLiteral("weight-dialog")), nullptr) << "the weight is asked";
        EXPECT_TRUE(cart.isEmpty());
        saveSheet(*window, QStringLiteral("shell-weight-dialog-%1").arg(width));
        type(QStringLiteral("0.5"));
        press(Qt::Key_Return);
        QTest::qWait(60);
        EXPECT_EQ(shown(QStringLiteral("weight-dialog")), nullptr);
        ASSERT_EQ(cart.lines().size(), 1u);
        EXPECT_EQ(cart.lines().front().product().id, QStringLiteral("200"));
        EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 0.5);
        EXPECT_EQ(cart.total(), 8000);
    }
    cart.clear();
    selling();
    scan(QStringLiteral("$50*200"));
    ASSERT_NE(shown(QStringLiteral("amount-sale")), nullptr) << "the amount is shown before it is sold";
    press(Qt::Key_Return);
    QTest::qWait(60);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 5000.0 / 16000.0);
    EXPECT_EQ(cart.total(), 5000);
}

// The weight dialog reads the scale as the settings stand when it opens: with a port it offers the
// reading, without one the weight is typed.
TEST_F(ShellSaleTest, theWeightDialogOffersTheScaleOnlyWhileOneIsSetUp)
{
    ASSERT_NE(selling(), nullptr);
    // Saved as the settings page saves: through the register's one repository.
    ScaleSettingsRepository scales = shell->scaleSettings();
    for (const std::optional<QString> &port :
         {std::optional(QStringLiteral("/dev/ttyUSB9")), std::optional<QString>()}) {
        SCOPED_TRACE(port.value_or(QStringLiteral("sin báscula")).toStdString());
        ScaleSettings settings = scales.read();
        settings.port = port;
        scales.save(settings);
        scan(QStringLiteral("200"));
        ASSERT_NE(shown(QStringLiteral("weight-dialog")), nullptr);
        EXPECT_EQ(shown(QStringLiteral("leer-bascula")) != nullptr, port.has_value());
        press(Qt::Key_Escape);
        QTest::qWait(60);
        EXPECT_EQ(shown(QStringLiteral("weight-dialog")), nullptr);
        capture()->clear();
    }
    EXPECT_TRUE(cart.isEmpty());
}

// A real scale on the port the settings name: F2 in the weight dialog reads it, and Enter sells
// what it read.
TEST_F(ShellSaleTest, theScaleOfTheSettingsWeighsTheProductIntoTheSale)
{
    PtyScale scale;
    ScaleSettingsRepository scales(reg->database());
    ScaleSettings settings = scales.read();
    settings.port = scale.portName();
    scales.save(settings);
    ASSERT_NE(selling(), nullptr);
    scan(QStringLiteral("200"));
    ASSERT_NE(shown(QStringLiteral("weight-dialog")), nullptr);
    std::jthread device = scale.play({.answer = " 1.234 kg\r\n"});
    press(Qt::Key_F2);
    QWidget *holder = shown(QStringLiteral("weight-field"));
    ASSERT_NE(holder, nullptr);
    auto *weight = qobject_cast<QLineEdit *>(holder);
    weight = weight != nullptr ? weight : holder->findChild<QLineEdit *>();
    ASSERT_NE(weight, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return weight->text() == QStringLiteral("1.234"); }, 3000))
        << weight->text().toStdString();
    device.join();
    EXPECT_EQ(scale.requests(), QByteArray("P"));
    press(Qt::Key_Return);
    QTest::qWait(60);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines().front().product().id, QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 1.234);
}

// Outside a grocery nothing is weighed: a product sold by the kilo goes in as one, as any other.
TEST_F(ShellSaleTest, outsideAGroceryAWeighedProductIsAddedAsOne)
{
    BusinessSettings stationery =
        BusinessSettings::defaultsFor(BusinessType::stationery, QStringLiteral("Papelería Lupita"));
    reg->settings().save(stationery);
    ASSERT_NE(selling(), nullptr);
    scan(QStringLiteral("200"));
    EXPECT_EQ(shown(QStringLiteral("weight-dialog")), nullptr);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines().front().product().id, QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 1.0);
}

// A starter product priced at the till and added to the catalogue keeps that price: the next scan
// sells it without asking again.
TEST_F(ShellSaleTest, aPriceTypedForAnUnpricedProductIsKeptForTheNextScan)
{
    SaleScreen *screen = selling();
    ASSERT_NE(screen, nullptr);
    scan(QStringLiteral("7509"));
    ASSERT_NE(shown(QStringLiteral("unknown-code-dialog")), nullptr);
    auto *price = window->findChild<QLineEdit *>(QStringLiteral("unknown-code-price"));
    ASSERT_NE(price, nullptr);
    QTest::keyClicks(price, QStringLiteral("42"));
    auto *save = qobject_cast<QAbstractButton *>(shown(QStringLiteral("unknown-code-save")));
    ASSERT_NE(save, nullptr);
    save->click();
    QTest::qWait(100);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines().front().unitPrice, 4200);

    const std::optional<Product> kept = reg->catalog().findByCode(QStringLiteral("7509"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->price, 4200);
    EXPECT_EQ(shop.scalar("SELECT branch_price FROM products WHERE code = '7509'"), 4200);

    scan(QStringLiteral("7509"));
    EXPECT_EQ(shown(QStringLiteral("unknown-code-dialog")), nullptr) << "the second scan asks nothing";
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 2.0);
    EXPECT_EQ(cart.total(), 8400);
}

// A line's price changed by hand is sold at that price with who changed it and what it was; neither
// a catalogue change while the sale is open nor one more of the same puts the list price back.
TEST_F(ShellSaleTest, aPriceChangedByHandReachesTheSaleAndOutlivesACatalogueChange)
{
    SaleScreen *screen = selling();
    ASSERT_NE(screen, nullptr);
    scan(QStringLiteral("7501"));
    ASSERT_EQ(cart.lines().size(), 1u);
    screen->toggleLine(0);
    QWidget *change = shown(QStringLiteral("carrito-cambiar-precio"));
    ASSERT_NE(change, nullptr);
    QTest::mouseClick(change, Qt::LeftButton);
    QTest::qWait(60);
    ASSERT_NE(shown(QStringLiteral("cambiar-precio")), nullptr);
    type(QStringLiteral("20"));
    press(Qt::Key_Return);
    QTest::qWait(100);
    ASSERT_EQ(cart.lines().front().unitPrice, 2000);

    // The catalogue's price of milk changes before the charge.
    shop.clock.advanceSeconds(60);
    shop.addProduct(QStringLiteral("7501"), QStringLiteral("Leche entera 1 L"), 2700, 1800, 0);
    QTest::qWait(60);
    EXPECT_EQ(cart.lines().front().unitPrice, 2000) << "the changed price stays";
    waitForTask(screen->stepLine(0, 1));
    ASSERT_DOUBLE_EQ(cart.lines().front().quantity, 2.0);
    EXPECT_EQ(cart.lines().front().unitPrice, 2000) << "one more litre at the changed price";

    screen->focusCapture();
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([this] { return panelShown(); }, 2000));
    type(QStringLiteral("40"));
    press(Qt::Key_Return);
    QTest::qWait(100);
    const std::vector<Json> lines = soldLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().at("unitPrice"), 2000);
    EXPECT_EQ(lines.front().at("quantity"), 2.0);
    EXPECT_EQ(lines.front().value("originalUnitPrice", Json()), 2500);
    EXPECT_EQ(lines.front().value("priceChangedBy", Json()), owner.name.toStdString());
}

// F12, the amount, Enter and F12 again before the ticket is out: one sale, the panel gone and the
// next scan in the cart on view.
TEST_F(ShellSaleTest, aSecondF12WhileTheSaleCompletesRecordsOnceAndLeavesTheSaleOnView)
{
    SaleScreen *screen = selling();
    ASSERT_NE(screen, nullptr);
    scan(QStringLiteral("7501"));
    ASSERT_EQ(cart.lines().size(), 1u);
    link->holding = true;

    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([this] { return panelShown(); }, 2000));
    type(QStringLiteral("100"));
    press(Qt::Key_Return);
    press(Qt::Key_F12);
    // Wait for the ticket rather than a fixed time: a loaded machine completes the sale later.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !link->jobs.empty(); }, 5000)) << "the ticket is on its way";
    QTest::qWait(100);
    EXPECT_EQ(shop.sales().size(), 1u);
    EXPECT_EQ(link->jobs.size(), 1u);

    link->release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return cart.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(shop.sales().size(), 1u);
    EXPECT_FALSE(panelShown()) << "no payment panel over the paid cart";
    EXPECT_FALSE(screen->isCovered());

    scan(QStringLiteral("7501"));
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_FALSE(panelShown());
    EXPECT_NE(shown(QStringLiteral("renglon-importe")), nullptr) << "the cart on view holds the new line";
}

// The server turns invoicing on; the completion toast then offers the invoice of the sale just
// made, and asking for it records one request for the server to stamp.
TEST_F(ShellSaleTest, withInvoicingOnTheCompletionToastAsksForTheInvoiceOfTheSale)
{
    FakeSyncServer server;
    server.addToken("token", "register");
    server.setInvoicingSettings(Json{{"enabled", true}, {"ticketLegend", "Factura con el folio {folio}"}});
    SyncServerRequests requests(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
    InvoicingSettingsStore store(reg->database(), reg->clock());
    ASSERT_TRUE(waitForTask(store.refresh([&requests](QString path) {
                    return settingsFrom(requests, std::move(path));
                })).enabled);

    SaleScreen *screen = selling();
    ASSERT_NE(screen, nullptr);
    scan(QStringLiteral("7501"));
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([this] { return panelShown(); }, 2000));
    type(QStringLiteral("100"));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return shown(QStringLiteral("after-sale-invoice")) != nullptr; }, 2000));
    ASSERT_EQ(shop.sales().size(), 1u);
    // The sale's own ticket already tells how to ask for the invoice.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !link->jobs.empty(); }, 2000));
    const std::string receipt = shop.sales().front().payload().at("receiptNumber").get<std::string>();
    EXPECT_TRUE(link->jobs.front().contains(QByteArray("Factura con el folio ") + receipt.c_str()));

    QTest::mouseClick(shown(QStringLiteral("after-sale-invoice")), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return shown(QStringLiteral("invoice-request")) != nullptr; }, 2000));
    saveSheet(*window, QStringLiteral("shell-invoice-request"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc010203xy9"));
    QTest::keyClicks(shown(QStringLiteral("invoice-zip")), QStringLiteral("06600"));
    QTest::keyClicks(shown(QStringLiteral("invoice-name")), QStringLiteral("Abarrotes la Guera"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("invoice-regime")) != nullptr; }, 2000));
    QTest::mouseClick(shown(QStringLiteral("invoice-regime")), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return shown(QStringLiteral("invoice-regime-601")) != nullptr; }, 2000));
    QTest::mouseClick(shown(QStringLiteral("invoice-regime-601")), Qt::LeftButton);
    QTest::qWait(50);
    ASSERT_NE(shown(QStringLiteral("invoice-confirm")), nullptr);
    QTest::mouseClick(shown(QStringLiteral("invoice-confirm")), Qt::LeftButton);
    QTest::qWait(50);

    const Event sale = shop.sales().front();
    SQLite::Statement asked(reg->database().connection(),
                            "SELECT payload FROM events WHERE type = 'invoice.requested'");
    ASSERT_TRUE(asked.executeStep());
    const Json payload = Json::parse(asked.getColumn(0).getString());
    EXPECT_EQ(payload.at("saleEventId"), sale.id().toStdString());
    EXPECT_EQ(payload.at("receiptNumber"), sale.payload().at("receiptNumber"));
    EXPECT_EQ(payload.at("receiver").at("taxId"), "ABC010203XY9");
    EXPECT_FALSE(asked.executeStep()) << "one request";
    EXPECT_EQ(InvoiceRequestLog(reg->database()).saleIds().size(), 1);
}

} // namespace

#include "shell_sale_test.moc"
