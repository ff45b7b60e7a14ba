#include "checkout/checkout_controller.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "support/chosen_file_selector.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/screen_sheet.h"
#include "support/test_files.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "ticket/thermal_printer.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/onboarding/onboarding_wizard.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"
#include "ui/shell/sync_indicator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace {

// What a screen of a register without a server may not say: that something goes up to a panel,
// comes down from one or waits for a signal that would bring it.
const char *const promises[] = {"panel",       "cuando haya internet", "cuando vuelva", "está bajando",
                                "suben solas", "bajan solos",          "se baja de"};

// The texts on view in the window that promise one of those, each with the key of what shows it.
QStringList promisesOnView(QWidget &window)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
    QStringList found;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisible()) {
            continue;
        }
        QStringList texts{widget->accessibleName(), widget->toolTip()};
        if (auto *label = qobject_cast<LTextLabel *>(widget)) {
            texts.append(label->text());
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            texts.append(button->text());
        }
        for (const QString &text : texts) {
            for (const char *promise : promises) {
                if (text.contains(QString::fromUtf8(promise), Qt::CaseInsensitive)) {
                    found.append(widget->objectName() + QStringLiteral(": ") + text);
                }
            }
        }
    }
    found.removeDuplicates();
    return found;
}

// Whether the sync indicator draws the amber of operations waiting to go up.
bool drawsTheWaitingMark(SyncIndicator &indicator)
{
    const QImage image = indicator.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - 0xE0) < 12 && std::abs(pixel.green() - 0xA0) < 12
                && std::abs(pixel.blue() - 0x20) < 12) {
                return true;
            }
        }
    }
    return false;
}

// A register opened without a server on a fresh data folder: nothing set up, nobody in it. The
// shell is the real one with a printer that writes its tickets to a text.
struct WithoutServer : ::testing::Test
{
    WithoutServer()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
        , printer(PrinterTransports{}, timers, currencies, console)
    {
    }

    // The shell as start-up hands it over for a register without a server: no account, no sync.
    RegisterShell *shellOn(int width, int height)
    {
        window.resize(width, height);
        auto *wiring = new ShellWiring(ShellAccount{}, &window);
        shell =
            new RegisterShell(ShellInputs{.reg = *reg, .cart = cart, .printer = &printer, .files = &files},
                              wiring->screens(), &window);
        shell->resize(window.size());
        LOverlay::install(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        QTest::qWait(50);
        return shell;
    }

    // The shell again on a register of a fresh file of its own, in a window of that size.
    void freshShellOn(QSize size, const QString &name)
    {
        window.hide();
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        reg = Register::open(dir.filePath(QStringLiteral("%1-%2.db").arg(name).arg(size.width())),
                             std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random});
        shellOn(size.width(), size.height());
    }

    // The shown control of that key, once it shows.
    QWidget *shown(const QString &key) { return shownIn(window, key, 3000); }

    void tap(const char *key)
    {
        QWidget *control = shown(QString::fromLatin1(key));
        ASSERT_NE(control, nullptr) << key;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        QTest::qWait(60);
    }

    void type(const char *key, const QString &text)
    {
        auto *field = qobject_cast<QLineEdit *>(shown(QString::fromLatin1(key)));
        ASSERT_NE(field, nullptr) << key;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::qWait(30);
    }

    // Sets up the business with no catalogue to start from, as a shopkeeper would in the wizard.
    void setUpInTheWizard()
    {
        type("asistente-nombre", QStringLiteral("Abarrotes Lupita"));
        tap("siguiente-paso");
        tap("giro-grocery");
        tap("siguiente-paso");
        tap("siguiente-paso");
        tap("siguiente-paso");
    }

    // The owner signed in with a shift open, on the sale.
    SaleScreen *selling(const Cashier &owner)
    {
        if (!reg->shifts().currentOpen()) {
            reg->shifts().open(owner.id, owner.name, 50000);
        }
        shell->signIn(owner);
        QTest::qWait(80);
        auto *sale = qobject_cast<SaleScreen *>(shell->currentScreen());
        if (sale != nullptr) {
            sale->focusCapture();
        }
        return sale;
    }

    // Opens a module of the sale screen as its entry does.
    void module(SaleScreen &sale, const char *id)
    {
        const SaleScreenInputs &given = sale.inputs();
        if (QLatin1String(id) == QLatin1String("settings") && given.settingsAction) {
            sale.runDetachedAction(*given.settingsAction);
            QTest::qWait(150);
            return;
        }
        for (const std::vector<SaleAction> *list :
             {&given.railActions, &given.functionActions, &given.tools, &given.saleTools}) {
            for (const SaleAction &action : *list) {
                if (action.id == QLatin1String(id)) {
                    sale.runDetachedAction(action);
                    QTest::qWait(150);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no entry " << id;
    }

    void closeLayers()
    {
        while (LRoute *left = LOverlay::of(&window)->topmost()) {
            left->close();
            QTest::qWait(30);
        }
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    CurrencyCatalog currencies;
    UlidGenerator ids;
    std::unique_ptr<Register> reg;
    FakeTimerFactory timers;
    std::ostringstream console;
    ThermalPrinter printer;
    // The host's file picker, answering what a test chose.
    ChosenFileSelector files;
    Cart cart;
    QWidget window;
    RegisterShell *shell = nullptr;
};

} // namespace

// A shop set up from a fresh folder without a server, at the small screen and the desk's: no
// screen on its way tells the shopkeeper that something goes up to a panel, comes down from one
// or waits for a signal that will bring it, nor offers to try again what cannot go through, and
// the narrow rail shows no sync waiting to be done.
TEST_F(WithoutServer, noScreenPromisesAnUploadAPanelOrASignalThatWillCome)
{
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        freshShellOn(size, QStringLiteral("caja"));
        const auto expectNoPromise = [&](const QString &where) {
            SCOPED_TRACE(where.toStdString());
            saveSheet(window, QStringLiteral("sin-servidor-%1-%2").arg(where).arg(size.width()));
            const QStringList found = promisesOnView(window);
            EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
        };

        setUpInTheWizard();
        ASSERT_NE(shown(QStringLiteral("catalogo-cero")), nullptr) << "the catalogue step";
        expectNoPromise(QStringLiteral("asistente-catalogo"));
        tap("catalogo-cero");
        tap("siguiente-paso");
        expectNoPromise(QStringLiteral("asistente-listo"));
        tap("siguiente-paso");

        tap("login-alta-aqui");
        ASSERT_NE(shown(QStringLiteral("alta-nombres")), nullptr) << "the new person's dialog";
        expectNoPromise(QStringLiteral("alta"));
        closeLayers();
        const Cashier owner = waitForTask(
            reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));

        SaleScreen *sale = selling(owner);
        ASSERT_NE(sale, nullptr);
        expectNoPromise(QStringLiteral("venta"));
        for (SyncIndicator *indicator : window.findChildren<SyncIndicator *>()) {
            if (indicator->isVisible()) {
                EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Sin servidor"));
                EXPECT_FALSE(drawsTheWaitingMark(*indicator)) << "a sync shown as waiting";
            }
        }
        for (const char *id : {"topups", "bill_payments"}) {
            module(*sale, id);
            ASSERT_NE(shown(QStringLiteral("services-offline")), nullptr) << id;
            expectNoPromise(QString::fromLatin1(id));
            const QWidget *retry = window.findChild<QWidget *>(QStringLiteral("services-retry"));
            EXPECT_TRUE(retry == nullptr || !retry->isVisible())
                << id << ": a retry that can never go through";
            closeLayers();
        }
        module(*sale, "settings");
        tap("settings-open-business");
        expectNoPromise(QStringLiteral("configuracion-negocio"));
        tap("editar-contacto");
        expectNoPromise(QStringLiteral("configuracion-contacto"));
        closeLayers();
        tap("settings-open-receipt");
        expectNoPromise(QStringLiteral("configuracion-ticket"));
        closeLayers();
    }
}

// Without a server the shop's name and address are changed in Configuración, and the next ticket
// carries them.
TEST_F(WithoutServer, theNameAndAddressChangedInTheSettingsArePrintedOnTheNextTicket)
{
    reg->settings().save(
        BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Lupita")));
    reg->settings().markOnboardingDone();
    const Cashier owner = waitForTask(
        reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));
    ProductDraft milk;
    milk.id = QStringLiteral("p-leche");
    milk.code = QStringLiteral("7501");
    milk.description = QStringLiteral("Leche entera 1 L");
    milk.price = 2500;
    saveProduct(reg->eventLog(), milk, std::nullopt, reg->recorder(),
                [this](const Event &event) { reg->catalog().applyProductEvent(event); });
    shellOn(800, 600);
    SaleScreen *sale = selling(owner);
    ASSERT_NE(sale, nullptr);
    module(*sale, "settings");
    tap("settings-open-business");
    tap("editar-nombre");
    type("business-name-field", QStringLiteral("Abarrotes La Luz"));
    tap("settings-save");
    tap("editar-contacto");
    type("business-address", QStringLiteral("Av. Hidalgo 12, Centro"));
    tap("settings-save");
    ASSERT_EQ(reg->settings().read()->businessName, QStringLiteral("Abarrotes La Luz"));
    closeLayers();

    auto *wiring = window.findChild<ShellWiring *>();
    ASSERT_NE(wiring, nullptr);
    cart.add(*reg->catalog().findById(QStringLiteral("p-leche")), 1);
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = 2500;
    CheckoutPayment payment;
    payment.payments = {cash};
    payment.print = true;
    console.str({});
    waitForTask(wiring->checkout(*shell).complete(payment));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !console.str().empty(); }, 3000));
    const QString ticket = QString::fromStdString(console.str());
    EXPECT_TRUE(ticket.contains(QStringLiteral("Abarrotes La Luz"))) << ticket.toStdString();
    EXPECT_TRUE(ticket.contains(QStringLiteral("Av. Hidalgo 12, Centro"))) << ticket.toStdString();
    EXPECT_FALSE(ticket.contains(QStringLiteral("Abarrotes Lupita"))) << ticket.toStdString();
}

// "Traer de un archivo" by keys alone: the catalogue import opens over the wizard, the file the
// host's picker gives is read, checked and imported, and once the import is closed the wizard goes
// on to its summary with the products in the register, the keyboard on the wizard again.
TEST_F(WithoutServer, theWizardsFileBringsTheCatalogueInAndGoesOn)
{
    const QString source = dir.filePath(QStringLiteral("catalogo-inicial.csv"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testFileBytes(QStringLiteral("app/ui/shell/fixtures/catalogo-inicial.csv")));
    }
    files.chosen = source;
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        freshShellOn(size, QStringLiteral("archivo"));
        const auto pressWaitingFor = [&](Qt::Key key, const QString &focusAfter) {
            keyAtTheWindow(window, key);
            EXPECT_TRUE(QTest::qWaitFor([&] { return focusedControl() == focusAfter; }, 3000))
                << "after the key the keyboard is on " << focusedControl().toStdString() << ", not "
                << focusAfter.toStdString();
        };

        type("asistente-nombre", QStringLiteral("Abarrotes Lupita"));
        pressWaitingFor(Qt::Key_Return, QStringLiteral("giro-grocery"));
        keyAtTheWindow(window, Qt::Key_Space);
        keyAtTheWindow(window, Qt::Key_Return);
        keyAtTheWindow(window, Qt::Key_Return);
        keyAtTheWindow(window, Qt::Key_Return);
        auto *wizard = window.findChild<OnboardingWizard *>();
        ASSERT_NE(wizard, nullptr);
        ASSERT_EQ(wizard->flow().current(), OnboardingStep::catalog);
        ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("catalogo-archivo")))
            << focusedControl().toStdString();
        keyAtTheWindow(window, Qt::Key_Space);
        ASSERT_EQ(wizard->flow().catalogStart(), CatalogStart::importFile);
        pressWaitingFor(Qt::Key_Return, QStringLiteral("import-choose-file"));
        ASSERT_NE(shown(QStringLiteral("catalog-import-screen")), nullptr);
        saveSheet(window, QStringLiteral("asistente-archivo-%1").arg(size.width()));

        pressWaitingFor(Qt::Key_Return, QStringLiteral("import-run"));
        EXPECT_EQ(files.lastFilters, QStringLiteral("Catálogo (Excel o CSV) (*.xls *.xlsx *.csv *.txt)"));
        EXPECT_EQ(wizard->flow().current(), OnboardingStep::catalog) << "the wizard waits under the import";
        keyAtTheWindow(window, Qt::Key_Return);
        ASSERT_NE(shown(QStringLiteral("import-confirm-run")), nullptr) << "¿Importar?";
        pressWaitingFor(Qt::Key_Return, QStringLiteral("import-again"));
        EXPECT_EQ(reg->catalog().count(), 3);
        const std::optional<Product> rice = reg->catalog().findByCode(QStringLiteral("7501055300075"));
        ASSERT_TRUE(rice);
        EXPECT_EQ(rice->price, 3250);

        keyAtTheWindow(window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->flow().current() == OnboardingStep::done; }, 3000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(QStringLiteral("catalog-import-screen")) == nullptr; }, 3000));
        auto *catalogue = qobject_cast<LTextLabel *>(shown(QStringLiteral("resumen-Catálogo")));
        ASSERT_NE(catalogue, nullptr);
        EXPECT_EQ(catalogue->text(), QStringLiteral("De un archivo"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto *count = qobject_cast<LTextLabel *>(shown(QStringLiteral("asistente-productos")));
                return count != nullptr && count->text() == QStringLiteral("3 productos ya en tu caja.");
            },
            3000));
        saveSheet(window, QStringLiteral("asistente-archivo-listo-%1").arg(size.width()));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "the keyboard is nowhere after the import";
        EXPECT_TRUE(wizard->isAncestorOf(focus) && focus->isVisible()) << focusedControl().toStdString();
        keyAtTheWindow(window, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->gate() == ShellGate::signIn; }, 3000))
            << static_cast<int>(shell->gate());
    }
}
