#include "app/exports/readers.h"
#include "data/backup/backup_cipher.h"
#include "data/backup/backup_service.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/internal_barcodes.h"
#include "data/catalog/product_saving.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "data/database/connection_turn.h"
#include "data/events/event_store_sqlite.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/promotions/promotion_repository.h"
#include "data/recovery/cloud_recovery.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/no_server_sync_client.h"
#include "data/terminal/charge_journal.h"
#include "data/terminal/simulated_terminal.h"
#include "data/terminal/terminal_checkout.h"
#include "domain/base/ean13.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "domain/sale/cart.h"
#include "services/backup_scheduler.h"
#include "services/card_terminal.h"
#include "services/data_location.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/chosen_file_selector.h"
#include "support/escpos_text.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/fixed_platform_folders.h"
#include "support/integrity_check_refusal.h"
#include "support/pty_scale.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/test_files.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "support/window_reach.h"
#include "ticket/network_transport.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/labels/labels_screen.h"
#include "ui/printing/printer_settings_screen.h"
#include "ui/printing/receipt_template_screen.h"
#include "ui/sale/catalogue/catalogue_grid.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// The shop's register with every module on, a printer service that reaches network printers but
// has no printer chosen yet, as on a shop's first day, and a file dialog the test answers.
struct RealShellTest : ::testing::Test, ShopRegister
{
    RealShellTest()
    {
        BusinessSettings settings = *reg->settings().read();
        settings.inventoryEnabled = true;
        settings.customersEnabled = true;
        settings.creditEnabled = true;
        settings.suppliersEnabled = true;
        settings.wholesaleEnabled = true;
        reg->settings().save(settings);
        PrinterTransports transports;
        transports.emplace(PrinterLinkKind::network, std::make_unique<NetworkTransport>());
        printer = std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console);
    }

    // The shell on a window of that width, the owner (or `who`) signed in with a shift open, on the sale.
    SaleScreen *selling(QWidget &window, int width = 1280, CardTerminal *terminal = nullptr,
                        const Cashier *who = nullptr, int height = 800)
    {
        window.resize(width, height);
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       &window);
        ShellInputs inputs{.reg = *reg, .cart = cart, .printer = printer.get()};
        inputs.printerSettingsPath = settingsFile();
        inputs.files = &files;
        inputs.cardTerminal = terminal;
        inputs.scalePorts = scalePorts;
        if (backups) {
            inputs.backups = [this] { return backups.get(); };
            inputs.location = location.get();
        }
        inputs.exitProgram = [this](int code) { exitCode = code; };
        inputs.cloudRecovery = cloudRecovery;
        inputs.restartSession = [this] { ++restarts; };
        inputs.pauseSync = [this](bool paused) { syncPauses.push_back(paused); };
        inputs.syncNow = syncNow;
        shell = new RegisterShell(std::move(inputs), wiring->screens(), &window);
        shell->resize(window.size());
        // The window's layers, as the application installs them.
        LOverlay::install(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        reg->shifts().open(owner.id, owner.name, 50000);
        shell->signIn(who != nullptr ? *who : owner);
        QTest::qWait(50);
        auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
        if (screen != nullptr) {
            screen->focusCapture();
        }
        return screen;
    }

    QString settingsFile() const { return dir.filePath(QString::fromLatin1(PrinterSettingsStore::fileName)); }

    // The shown control of that key, or none.
    static QWidget *shown(QWidget &window, const QString &key)
    {
        QWidget *control = nullptr;
        for (QWidget *found : window.findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                control = found;
            }
        }
        return control;
    }

    static void tap(QWidget &window, const QString &key)
    {
        QWidget *control = shown(window, key);
        ASSERT_NE(control, nullptr) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
        QTest::qWait(60);
    }

    // Taps the control as soon as it shows: a dialog or a row may come a few turns after the tap
    // before, more on a busy machine.
    static void tapOnceShown(QWidget &window, const QString &key)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, key) != nullptr; }, 10000))
            << key.toStdString();
        tap(window, key);
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QTest::qWait(60);
    }

    // Opens the settings with their key and shows one pane.
    static SettingsScreen *settingsPane(QWidget &window, const char *paneKey)
    {
        press(Qt::Key_F5, Qt::ShiftModifier);
        auto *settings = window.findChild<SettingsScreen *>();
        if (settings != nullptr) {
            tap(window, QString::fromLatin1(paneKey));
        }
        return settings;
    }

    // Tabs on until the control of that key has the keyboard; whether it got there.
    static bool tabTo(const QString &key)
    {
        for (int i = 0; i < 40 && QApplication::focusWidget()->objectName() != key; ++i) {
            press(Qt::Key_Tab);
        }
        return QApplication::focusWidget()->objectName() == key;
    }

    // Opens Configuración › Equipo › Respaldos by keys and waits for the page.
    static void openBackupsByKeys(QWidget &window)
    {
        press(Qt::Key_F5, Qt::ShiftModifier);
        ASSERT_TRUE(tabTo(QStringLiteral("settings-open-equipment")));
        press(Qt::Key_Space);
        ASSERT_TRUE(tabTo(QStringLiteral("equipo-backups")));
        press(Qt::Key_Space);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(window, QStringLiteral("backup-now")) != nullptr; }, 5000));
    }

    // From the sale, F4 and the milk's drawer on its price tab, with the keyboard on the button that
    // opens its promotions whole; none when a step did not come.
    SaleScreen *onTheMilksPromotionsButton(QWidget &window, int width = 1280, int height = 800)
    {
        SaleScreen *screen = selling(window, width, nullptr, nullptr, height);
        if (screen == nullptr) {
            return nullptr;
        }
        press(Qt::Key_F4);
        tapOnceShown(window, QStringLiteral("producto-p-leche"));
        tapOnceShown(window, QStringLiteral("drawer-tab-price"));
        if (shown(window, QStringLiteral("drawer-precio-promociones")) == nullptr
            || !tabTo(QStringLiteral("drawer-precio-promociones"))) {
            ADD_FAILURE() << "the drawer's promotions button is not reached by Tab";
            return nullptr;
        }
        return screen;
    }

    // Runs the sale screen's entry of that id, as its key or its tile does.
    static void runEntry(SaleScreen &screen, const QString &id)
    {
        const SaleScreenInputs &given = screen.inputs();
        for (const std::vector<SaleAction> *list : {&given.railActions, &given.tools, &given.saleTools}) {
            for (const SaleAction &action : *list) {
                if (action.id == id) {
                    screen.runDetachedAction(action);
                    QTest::qWait(100);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no entry " << id.toStdString();
    }

    static void scanMilk(SaleScreen &screen)
    {
        auto *capture = screen.findChild<QLineEdit *>(QStringLiteral("captura"));
        if (capture == nullptr) {
            if (auto *holder = screen.findChild<QWidget *>(QStringLiteral("captura"))) {
                capture = holder->findChild<QLineEdit *>();
            }
        }
        ASSERT_NE(capture, nullptr);
        QTest::keyClicks(capture, QStringLiteral("7501"));
        QTest::keyClick(capture, Qt::Key_Return);
        QTest::qWait(50);
    }

    // Configuración › Ticket › Editar opens the receipt template; "Vuelva pronto" is typed in its
    // footer and saved, and the page stays open.
    void saveAFooterOnTheTemplatePage(QWidget &window, bool withSheet)
    {
        ASSERT_NE(settingsPane(window, "settings-open-receipt"), nullptr);
        tap(window, QStringLiteral("settings-receipt-template"));
        ASSERT_NE(window.findChild<ReceiptTemplateScreen *>(), nullptr)
            << "Editar opens the receipt template";
        if (withSheet) {
            saveSheet(window, QStringLiteral("settings-receipt-template-1280"));
        }
        auto *footer = window.findChild<QLineEdit *>(QStringLiteral("receipt-footer-text"));
        ASSERT_NE(footer, nullptr);
        footer->selectAll();
        QTest::keyClicks(footer, QStringLiteral("Vuelva pronto"));
        QTest::qWait(50);
        tap(window, QStringLiteral("receipt-template-save"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return reg->settings().read()->profile.ticketFooter == QStringLiteral("Vuelva pronto"); },
            2000))
            << "the owner signed in saves the template";
    }

    // Whether the settings' footer row shows the footer the template page stored.
    static bool showsTheFooter(QWidget &window)
    {
        const QList<LTextLabel *> labels = window.findChildren<LTextLabel *>();
        return std::any_of(labels.begin(), labels.end(), [](const LTextLabel *label) {
            return label->isVisible() && label->text() == QStringLiteral("Vuelva pronto");
        });
    }

    Cart cart;
    FakeTimerFactory timers;
    std::ostringstream console;
    std::unique_ptr<ThermalPrinter> printer;
    ChosenFileSelector files;
    // The data folder and the backups, for the tests that give them to the shell.
    std::unique_ptr<FixedPlatformFolders> folders;
    std::unique_ptr<DataLocation> location;
    std::unique_ptr<BackupScheduler> backups;
    // The serial ports the scale's settings list; none lists this machine's own.
    SerialPortListing scalePorts;
    RegisterShell *shell = nullptr;
    std::optional<int> exitCode;
    // The server the backups page rebuilds from, for the tests that give one; the session's
    // restarts and synchronisation's pauses the shell asked for.
    std::optional<CloudRecoveryTarget> cloudRecovery;
    int restarts = 0;
    std::vector<bool> syncPauses;
    // What the rail's sync asks for, when a test gives it.
    std::function<void()> syncNow;
};

// A card terminal on the simulator, chosen in its settings and open, its files in the test's folder.
struct SimulatedCardTerminal
{
    SimulatedCardTerminal(const QTemporaryDir &dir, FakeClock &clock, FakeTimerFactory &timers)
        : terminal({dir.filePath(QStringLiteral("terminal.json")),
                    dir.filePath(QStringLiteral("terminal-cobros.json")),
                    [](const TerminalSettings &) { return std::make_unique<SimulatedTerminal>(); }, clock,
                    timers, random})
    {
        terminal.store().save(TerminalSettings{.provider = TerminalProvider::simulated});
        terminal.open();
    }

    FakeRandom random;
    CardTerminal terminal;
};

// What a raw TCP printer on this machine received.
struct RawPrinterPort
{
    RawPrinterPort()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    received += socket->readAll();
                    ++jobsEnded;
                });
            }
        });
    }

    QTcpServer server;
    QByteArray received;
    // Jobs whose sender closed the connection: all their bytes are in `received`.
    int jobsEnded = 0;
};

// Points the printer service at that port, as a network printer saved in the settings.
void printTo(ThermalPrinter &printer, const RawPrinterPort &port)
{
    PrinterSettings network = printer.settings();
    network.link = PrinterLinkKind::network;
    network.deviceId = QStringLiteral("127.0.0.1:") + QString::number(port.server.serverPort());
    printer.setSettings(network);
}

TEST_F(RealShellTest, theSettingsTellWhetherTheServerLetsSuggestionsBeApprovedAlone)
{
    struct Row
    {
        const char *name;
        Json access;
        const char *shown;
    };
    const Row rows[] = {
        {"no access stored", Json(), "Apagado"},
        {"promotions alone", Json{{"autoApprove", {{"promotions", true}}}}, "Encendido"},
        {"orders alone", Json{{"autoApprove", {{"orders", true}}}}, "Encendido"},
        {"both off", Json{{"autoApprove", {{"promotions", false}, {"orders", false}}}}, "Apagado"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        reg->intelligence().saveAccess(row.access);
        QWidget window;
        ASSERT_NE(selling(window), nullptr);
        ASSERT_NE(settingsPane(window, "settings-open-si"), nullptr);
        auto *line = window.findChild<QWidget *>(QStringLiteral("settings-si"));
        ASSERT_NE(line, nullptr);
        const auto *tag = line->findChild<LTag *>();
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->label(), QString::fromLatin1(row.shown));
    }
}

// A network printer chosen and its address typed by keys alone, each key as the window hands it: the
// page is drawn anew at each key, and the keyboard stays in the field (it kept "12" and the rest
// went elsewhere).
TEST_F(RealShellTest, aNetworkPrinterIsSetUpByKeysWithItsAddressTypedWhole)
{
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    ASSERT_NE(settingsPane(window, "settings-open-equipment"), nullptr);
    tap(window, QStringLiteral("settings-printer"));
    ASSERT_NE(window.findChild<PrinterSettingsScreen *>(), nullptr);
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("printer-link-network")));
    keyAtTheWindow(window, Qt::Key_Space);
    EXPECT_EQ(focusedControl(), QStringLiteral("printer-link-network"));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("printer-ip")));
    // A key at a time, the event loop turning between them and deleting the redrawn page's old
    // controls, then the rest at once, before it turns.
    for (const QString &typed : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")}) {
        typeAtTheWindow(window, typed);
    }
    typeAtTheWindow(window, QStringLiteral(".0.0.1"));
    auto *ip = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("printer-ip")));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(focusedControl(), QStringLiteral("printer-ip"));
    QTest::qWait(60);
    EXPECT_EQ(focusedControl(), QStringLiteral("printer-ip")) << "and it stays there once the loop turns";
    keyAtTheWindow(window, Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), QStringLiteral("printer-port"));
}

// The scale's port chosen by keys from its list redraws the page: the keyboard stays on the port,
// two Tabs reach "Probar lectura" and Enter reads the scale. The Tabs once left the page for the
// rail, where that Enter asked "¿Pausar la caja?".
TEST_F(RealShellTest, aScalePortChosenByKeysIsReadWithTwoTabsAndEnter)
{
    PtyScale scale;
    scalePorts = [ports = QStringList{QStringLiteral("/dev/ttyS0"),
                                      scale.portName()}]() -> QCoro::Task<QStringList> { co_return ports; };
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    keyAtTheWindow(window, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("settings-open-equipment")));
    keyAtTheWindow(window, Qt::Key_Space);
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("equipo-scale")));
    keyAtTheWindow(window, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("puerto")) != nullptr; }, 5000));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("puerto")));
    keyAtTheWindow(window, Qt::Key_Space);
    auto *port = qobject_cast<LSelect *>(shown(window, QStringLiteral("puerto")));
    ASSERT_NE(port, nullptr);
    const QString entry = port->itemKeyOf(scale.portName());
    for (int i = 0; i < 5 && focusedControl() != entry; ++i) {
        keyAtTheWindow(window, Qt::Key_Down);
    }
    ASSERT_EQ(focusedControl(), entry);
    keyAtTheWindow(window, Qt::Key_Return);
    EXPECT_EQ(focusedControl(), QStringLiteral("puerto"));

    std::jthread device = scale.play({.answer = " 1.234 kg\r\n"});
    keyAtTheWindow(window, Qt::Key_Tab);
    keyAtTheWindow(window, Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), QStringLiteral("probar-bascula"));
    keyAtTheWindow(window, Qt::Key_Return);
    EXPECT_EQ(layersOver(window), 0) << "no question opened over the page";
    const auto result = [&] {
        auto *label = qobject_cast<LTextLabel *>(shown(window, QStringLiteral("resultado-bascula")));
        return label != nullptr ? label->text() : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return result() == QStringLiteral("Lectura: 1.234 kg"); }, 5000))
        << result().toStdString();
    device.join();
    EXPECT_EQ(scale.requests(), QByteArray("P"));
}

// Whether the whole control stands inside the view of the scroll area that holds it.
bool standsInItsView(const QWidget *control)
{
    for (const QWidget *up = control->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(up)) {
            const QRect inView(control->mapTo(area->viewport(), QPoint()), control->size());
            return area->viewport()->rect().contains(inView);
        }
    }
    return true;
}

// "Probar" pressed by keys on a network printer: the answer is brought into sight and the keyboard
// stays in sight too. After a printer that answers, the keyboard moves on to the next step, "Imprimir
// prueba", beside the answer; after one that does not, it stays on "Probar" to try again. The
// answer's scroll once took "Probar", still holding the keyboard, out of the view.
TEST_F(RealShellTest, aPrinterProbedByKeysKeepsTheKeyboardInSightAndMovesOnAfterAnAnswer)
{
    struct Row
    {
        const char *name;
        bool answers;
        const char *note;
        const char *focused;
    };
    const Row rows[] = {{"printer answers", true, "printer-success", "printer-test"},
                        {"nobody at the port", false, "printer-error", "printer-probe"}};
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << size.width() << " " << row.name);
            RawPrinterPort port;
            ASSERT_TRUE(port.server.isListening());
            const QString portNumber = QString::number(port.server.serverPort());
            if (!row.answers) {
                port.server.close();
            }
            QWidget window;
            ASSERT_NE(selling(window, size.width(), nullptr, nullptr, size.height()), nullptr);
            keyAtTheWindow(window, Qt::Key_F5, Qt::ShiftModifier);
            ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("settings-open-equipment")));
            keyAtTheWindow(window, Qt::Key_Space);
            ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("settings-printer")));
            keyAtTheWindow(window, Qt::Key_Space);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return shown(window, QStringLiteral("printer-settings")); }, 5000));
            ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("printer-link-network")));
            keyAtTheWindow(window, Qt::Key_Space);
            ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("printer-ip")));
            typeAtTheWindow(window, QStringLiteral("127.0.0.1"));
            keyAtTheWindow(window, Qt::Key_Tab);
            keyAtTheWindow(window, Qt::Key_A, Qt::ControlModifier);
            typeAtTheWindow(window, portNumber);
            keyAtTheWindow(window, Qt::Key_Tab);
            ASSERT_EQ(focusedControl(), QStringLiteral("printer-probe"));
            keyAtTheWindow(window, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return shown(window, QString::fromLatin1(row.note)) != nullptr; }, 5000));
            QTest::qWait(100);
            saveSheet(window, QStringLiteral("printer-probed-%1-%2").arg(size.width()).arg(row.note));
            EXPECT_EQ(focusedControl(), QString::fromLatin1(row.focused));
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(standsInItsView(focus)) << focus->objectName().toStdString() << " is out of sight";
            if (row.answers) {
                EXPECT_TRUE(standsInItsView(shown(window, QString::fromLatin1(row.note))))
                    << "the answer stands beside the next step";
            }
        }
    }
}

TEST_F(RealShellTest, aNetworkPrinterSetUpFromTheSettingsPrintsTheNextTicket)
{
    RawPrinterPort port;
    ASSERT_TRUE(port.server.isListening());
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(settingsPane(window, "settings-open-equipment"), nullptr);
    saveSheet(window, QStringLiteral("settings-equipment-1280"));
    tap(window, QStringLiteral("settings-printer"));
    auto *page = window.findChild<PrinterSettingsScreen *>();
    ASSERT_NE(page, nullptr) << "Abrir opens the printer page";
    ASSERT_TRUE(page->isVisible());
    saveSheet(window, QStringLiteral("settings-printer-1280"));

    tap(window, QStringLiteral("printer-link-network"));
    saveSheet(window, QStringLiteral("settings-printer-network-1280"));
    auto *ip = window.findChild<QLineEdit *>(QStringLiteral("printer-ip"));
    auto *portField = window.findChild<QLineEdit *>(QStringLiteral("printer-port"));
    ASSERT_NE(ip, nullptr);
    ASSERT_NE(portField, nullptr);
    // Typed as the keyboard types: each key goes where the focus is, between turns of the event
    // loop in which the page redraws and the sale screen watches where the focus went.
    ip->setFocus();
    QTest::qWait(20);
    for (const QChar typed : QStringLiteral("127.0.0.1")) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, typed.toLatin1());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ip->text(), QStringLiteral("127.0.0.1")) << "no key is taken by the sale behind the settings";
    portField->selectAll();
    QTest::keyClicks(portField, QString::number(port.server.serverPort()));
    QTest::qWait(50);
    tap(window, QStringLiteral("printer-save"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("printer-success")) != nullptr; }, 2000));

    const QString device = QStringLiteral("127.0.0.1:") + QString::number(port.server.serverPort());
    EXPECT_EQ(printer->settings().deviceId, device) << "the running service takes the saved printer";
    EXPECT_EQ(PrinterSettingsStore(settingsFile()).read().settings.deviceId, device)
        << "and the next start reads it back";

    // Esc goes back to the settings, whose equipment names the printer just saved, and again to the sale.
    press(Qt::Key_Escape);
    EXPECT_EQ(shown(window, QStringLiteral("printer-settings")), nullptr);
    EXPECT_NE(shown(window, QStringLiteral("settings-screen")), nullptr);
    QWidget *printerButton = shown(window, QStringLiteral("settings-printer"));
    ASSERT_NE(printerButton, nullptr);
    auto *summary = printerButton->parentWidget()->findChild<LTextLabel *>(QStringLiteral("row-subtitle"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), device + QStringLiteral(" · Ticket de 58 mm · sin cajón conectado"));
    saveSheet(window, QStringLiteral("settings-equipment-network-1280"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->sectionOpen());

    screen->focusCapture();
    scanMilk(*screen);
    tap(window, QStringLiteral("billete-exacto"));
    tap(window, QStringLiteral("cobrar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.received.contains("Leche entera 1 L"); }, 5000))
        << "the ticket reaches the printer saved in the settings";
    EXPECT_TRUE(port.received.contains("Abarrotes Lupita"));
    EXPECT_TRUE(port.received.contains("A-000001"));
    EXPECT_TRUE(printer->incidents().empty());
}

// From the sale's "Etiquetas de anaquel" to the labels: a code of this register's own block for a
// cheese sold by weight without a barcode, and two of its labels on a network printer.
TEST_F(RealShellTest, aProductWithoutABarcodeGetsAnInternalCodeAndTwoLabelsOnTheNetworkPrinter)
{
    RawPrinterPort port;
    ASSERT_TRUE(port.server.isListening());
    printTo(*printer, port);
    ProductDraft cheese;
    cheese.id = QStringLiteral("p-queso");
    cheese.code = QStringLiteral("QS-1");
    cheese.description = QStringLiteral("Queso Oaxaca");
    cheese.price = 12500;
    cheese.cost = 9000;
    cheese.unit = QStringLiteral("kg");
    addProduct(cheese);
    // The code is given a minute after the cheese was entered: a later save wins.
    clock.advanceSeconds(60);
    const QString code =
        InternalBarcodes(reg->database().connection(), internalCodeBlock(reg->identity().receiptPrefix))
            .next()
            .first();
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);

    // By keys, as a cashier: Home opens the sale tools, the arrows reach the labels and Enter
    // opens them.
    press(Qt::Key_Home);
    QWidget *entry = shown(window, QStringLiteral("herramienta-labels"));
    ASSERT_NE(entry, nullptr) << "Home's menu offers Etiquetas de anaquel";
    saveSheet(window, QStringLiteral("sale-tools-labels-1280"));
    for (int step = 0; step < 10 && QApplication::focusWidget() != entry; ++step) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(QApplication::focusWidget(), entry);
    press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("labels-screen")) != nullptr; }, 10000))
        << "Enter opens the labels";
    auto *labels = window.findChild<LabelsScreen *>();
    ASSERT_NE(labels, nullptr);
    ASSERT_TRUE(labels->isVisible());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("queso"));
    tapOnceShown(window, QStringLiteral("label-row-p-queso"));
    tapOnceShown(window, QStringLiteral("labels-assign"));
    tapOnceShown(window, QStringLiteral("labels-assign-confirm"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reg->catalog().findById(QStringLiteral("p-queso"))->code == code; }, 10000));
    EXPECT_TRUE(isValidEan13(code));
    EXPECT_TRUE(code.startsWith(QLatin1String("29")));
    EXPECT_EQ(reg->catalog().findByCode(code)->description, QStringLiteral("Queso Oaxaca"))
        << "a scan of the new code finds the cheese";

    tapOnceShown(window, QStringLiteral("label-more-p-queso"));
    saveSheet(window, QStringLiteral("labels-in-shell-1280"));
    tapOnceShown(window, QStringLiteral("labels-print"));
    // Both jobs end with the printer service closing its connection; only then are all their
    // bytes in, however slowly the machine runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.jobsEnded == 2; }, 20000))
        << port.jobsEnded << " jobs: " << port.received.toHex().toStdString();
    // Each label carries the barcode symbol of the code (the printer adds its check digit) and the
    // price per kilogram.
    const QByteArray symbol = QByteArray("\x1dk\x43\x0c", 4) + code.left(12).toLatin1();
    EXPECT_EQ(port.received.count(symbol), 2) << port.received.toHex().toStdString();
    const QStringList lines = EscPosText::read(port.received).lines;
    EXPECT_EQ(lines.filter(QStringLiteral("$125.00 /kg")).size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Queso Oaxaca")).size(), 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *message = qobject_cast<LTextLabel *>(shown(window, QStringLiteral("labels-message")));
            return message != nullptr && message->text() == QStringLiteral("Se imprimieron 2 etiquetas.");
        },
        10000));
    EXPECT_TRUE(printer->incidents().empty());
}

// From the sale's "Importar catálogo" by keys: a list of twenty products picked in the file dialog
// goes into the catalogue with their stock.
TEST_F(RealShellTest, twentyProductsOfAListGoIntoTheCatalogueWithTheirStock)
{
    QString list = QStringLiteral("Código,Descripción,Precio,Existencia\n");
    for (int row = 1; row <= 20; ++row) {
        list += QStringLiteral("75020000%1,Producto %2,%3.50,%4\n")
                    .arg(row, 5, 10, QLatin1Char('0'))
                    .arg(row)
                    .arg(10 + row)
                    .arg(row * 2);
    }
    const QString source = dir.filePath(QStringLiteral("lista.csv"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(list.toUtf8());
    file.close();
    files.chosen = source;
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);

    press(Qt::Key_Home);
    QWidget *entry = shown(window, QStringLiteral("herramienta-catalog_import"));
    ASSERT_NE(entry, nullptr) << "Home's menu offers Importar catálogo";
    for (int step = 0; step < 20 && QApplication::focusWidget() != entry; ++step) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(QApplication::focusWidget(), entry);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("catalog-import-screen")) != nullptr; }, 10000))
        << "Enter opens the import";
    press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("import-run")) != nullptr; }, 10000))
        << "Enter on the focused Escoger archivo reads the list";
    saveSheet(window, QStringLiteral("catalog-import-in-shell-1280"));
    tap(window, QStringLiteral("import-run"));
    tapOnceShown(window, QStringLiteral("import-confirm-run"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("import-done-heading")) != nullptr; }, 20000));
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE(row);
        const std::optional<Product> product =
            reg->catalog().findByCode(QStringLiteral("75020000%1").arg(row, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(product.has_value());
        EXPECT_EQ(product->description, QStringLiteral("Producto %1").arg(row));
        EXPECT_EQ(product->price, (10 + row) * 100 + 50);
        EXPECT_EQ(reg->stock().quantity(product->id), row * 2);
    }
}

// Home's catalogue tools open by keys alone: Home, arrows down to the entry, Enter.
TEST_F(RealShellTest, homeOpensTheCatalogueToolsByKeys)
{
    struct Row
    {
        QString entry;
        QString screen;
    };
    for (const Row &row : {
             Row{QStringLiteral("promotions"), QStringLiteral("promociones-vacio")},
             Row{QStringLiteral("departments"), QStringLiteral("departments-screen")},
             Row{QStringLiteral("kits"), QStringLiteral("kits-screen")},
             Row{QStringLiteral("bulk_update"), QStringLiteral("bulk-update-screen")},
         }) {
        SCOPED_TRACE(row.entry.toStdString());
        QWidget window;
        SaleScreen *screen = selling(window);
        ASSERT_NE(screen, nullptr);
        press(Qt::Key_Home);
        QWidget *entry = shown(window, QStringLiteral("herramienta-") + row.entry);
        ASSERT_NE(entry, nullptr) << "Home's menu offers it";
        for (int step = 0; step < 30 && QApplication::focusWidget() != entry; ++step) {
            press(Qt::Key_Down);
        }
        ASSERT_EQ(QApplication::focusWidget(), entry);
        press(Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(window, row.screen) != nullptr; }, 10000))
            << "Enter opens its screen";
        EXPECT_EQ(shown(window, QStringLiteral("modulo-no-disponible")), nullptr);
        screen->backToSale();
    }
}

// A register without a server and with nothing in its catalogue says where its products are made,
// and the ways the card names are there: F4 opens the products, Home's tools hold the import.
TEST_F(RealShellTest, withoutAServerTheEmptyCatalogueLeadsToThisRegistersOwnProducts)
{
    // The shop's one product put away, as a first day with nothing in the catalogue.
    reg->database().connection().exec("UPDATE products SET active = 0");
    ASSERT_FALSE(reg->catalog().hasActiveProducts());

    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(shown(window, QStringLiteral("sin-catalogo")), nullptr);
    EXPECT_EQ(shown(window, QStringLiteral("traer-productos")), nullptr);
    saveSheet(window, QStringLiteral("sin-catalogo-sin-servidor-1280"));

    press(Qt::Key_Home);
    EXPECT_NE(shown(window, QStringLiteral("herramienta-catalog_import")), nullptr);
    press(Qt::Key_Escape);
    screen->focusCapture();
    press(Qt::Key_F4);
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
    EXPECT_NE(shown(window, QStringLiteral("products-new")), nullptr);
}

TEST_F(RealShellTest, thePrinterSettingsOpenFromTheLabelsAndEscGoesBackToThem)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    runEntry(*screen, QStringLiteral("labels"));
    ASSERT_NE(shown(window, QStringLiteral("labels-screen")), nullptr);

    tap(window, QStringLiteral("labels-printer-settings"));
    auto *page = qobject_cast<PrinterSettingsScreen *>(shown(window, QStringLiteral("printer-settings")));
    ASSERT_NE(page, nullptr) << "Ajustes de la impresora opens the printer page";
    // The page opens with the keyboard on its first control, so the first key already acts on it.
    const auto focusKey = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("printer-link-none"); }, 2000))
        << focusKey().toStdString();
    saveSheet(window, QStringLiteral("labels-printer-settings-1280"));

    press(Qt::Key_Escape);
    EXPECT_EQ(shown(window, QStringLiteral("printer-settings")), nullptr);
    EXPECT_NE(shown(window, QStringLiteral("labels-screen")), nullptr);
}

TEST_F(RealShellTest, shiftF1AndShiftF2OpenTheServicesScreensOverTheSaleAndEscReturnsToIt)
{
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    struct Row
    {
        Qt::Key key;
        const char *screen;
    };
    for (const Row &row : {Row{Qt::Key_F1, "topup-screen"}, Row{Qt::Key_F2, "bill-payment-screen"}}) {
        SCOPED_TRACE(row.screen);
        const QString key = QString::fromLatin1(row.screen);
        press(row.key, Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, key) != nullptr; }, 5000));
        // This register has no server credential: the screen says the services need a connection.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown(window, QStringLiteral("services-offline")) != nullptr; }, 5000));
        // The keys reach the screen's layer at once, never the sale behind it.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_FALSE(shell->currentScreen()->isAncestorOf(focused)) << focused->objectName().toStdString();
        // The first Tab lands on a control the cashier sees, not on the screen or its scroll area.
        press(Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(shown(window, key)->isAncestorOf(focused)) << focused->objectName().toStdString();
        EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(focused), nullptr);
        EXPECT_EQ(qobject_cast<QScrollBar *>(focused), nullptr);
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, key) == nullptr; }, 5000));
        EXPECT_NE(qobject_cast<SaleScreen *>(shell->currentScreen()), nullptr);
    }
}

TEST_F(RealShellTest, aSalePaidByCardOnTheSimulatedTerminalCarriesItsAuthorisationToTheTicket)
{
    RawPrinterPort port;
    ASSERT_TRUE(port.server.isListening());
    printTo(*printer, port);
    SimulatedCardTerminal simulated(dir, clock, timers);
    CardTerminal &terminal = simulated.terminal;
    QWidget window;
    window.resize(1280, 800);
    auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                   &window);
    ShellInputs inputs{.reg = *reg, .cart = cart, .printer = printer.get()};
    inputs.cardTerminal = &terminal;
    shell = new RegisterShell(std::move(inputs), wiring->screens(), &window);
    shell->resize(window.size());
    window.show();
    QApplication::setActiveWindow(&window);
    reg->shifts().open(owner.id, owner.name, 50000);
    shell->signIn(owner);
    QTest::qWait(50);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    screen->focusCapture();

    scanMilk(*screen);
    press(Qt::Key_F12);
    press(Qt::Key_F2);
    tap(window, QStringLiteral("cobrar"));
    timers.advance(std::chrono::seconds(2));
    timers.advance(std::chrono::seconds(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.received.contains("Leche entera 1 L"); }, 5000));
    EXPECT_TRUE(
        EscPosText::read(port.received).lines.join(QLatin1Char('\n')).contains(QStringLiteral("aut:")));
    SQLite::Statement last(
        reg->database().connection(),
        "SELECT payload FROM events WHERE type = 'sale.recorded' ORDER BY sequence DESC LIMIT 1");
    ASSERT_TRUE(last.executeStep());
    const QString payload = QString::fromStdString(last.getColumn(0).getString());
    EXPECT_TRUE(payload.contains(QStringLiteral("aut:100001"))) << payload.toStdString();
    EXPECT_TRUE(terminal.journal()->unresolved().empty()) << "the charge is settled with its sale";
    shell = nullptr;
}

TEST_F(RealShellTest, aPaymentAbandonedAfterItsCardWasApprovedLeavesTheChargeOutOfTheNextSale)
{
    SimulatedCardTerminal simulated(dir, clock, timers);
    CardTerminal &terminal = simulated.terminal;
    QWidget window;
    SaleScreen *screen = selling(window, 1280, &terminal);
    ASSERT_NE(screen, nullptr);

    // Part of the sale on the card, approved on the terminal; then the payment is abandoned.
    scanMilk(*screen);
    press(Qt::Key_F12);
    press(Qt::Key_F2);
    auto *amount = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("pago-importe")));
    ASSERT_NE(amount, nullptr);
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("5"));
    tap(window, QStringLiteral("cobrar"));
    timers.advance(std::chrono::seconds(2));
    timers.advance(std::chrono::seconds(2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<ChargeJournalEntry> open = terminal.journal()->unresolved();
            return open.size() == 1 && open.front().state == JournalState::approved;
        },
        5000));
    const QString approved = terminal.journal()->unresolved().front().chargeId;
    ASSERT_NE(shown(window, QStringLiteral("quitar-pago-0")), nullptr)
        << "the card tender waits for the rest";
    // Money already taken: the card is taken off the payment by hand before it can be left.
    tap(window, QStringLiteral("quitar-pago-0"));
    press(Qt::Key_Escape);
    ASSERT_EQ(shown(window, QStringLiteral("pago-importe")), nullptr) << "the payment panel is gone";

    // The same cart, now paid in cash.
    const auto salesRecorded = [this] {
        SQLite::Statement count(reg->database().connection(),
                                "SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'");
        count.executeStep();
        return count.getColumn(0).getInt();
    };
    ASSERT_EQ(salesRecorded(), 0);
    screen->focusCapture();
    tap(window, QStringLiteral("billete-exacto"));
    tap(window, QStringLiteral("cobrar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == 1; }, 5000));

    SQLite::Statement last(
        reg->database().connection(),
        "SELECT payload FROM events WHERE type = 'sale.recorded' ORDER BY sequence DESC LIMIT 1");
    ASSERT_TRUE(last.executeStep());
    const QString payload = QString::fromStdString(last.getColumn(0).getString());
    EXPECT_FALSE(payload.contains(QStringLiteral("\"card\""))) << payload.toStdString();
    EXPECT_FALSE(payload.contains(QStringLiteral("aut:"))) << payload.toStdString();
    SQLite::Statement owed(reg->database().connection(), "SELECT COUNT(*) FROM sale_follow_ups");
    ASSERT_TRUE(owed.executeStep());
    EXPECT_EQ(owed.getColumn(0).getInt(), 0) << "no settlement waits for a retry either";

    const std::optional<ChargeJournalEntry> entry = terminal.journal()->find(approved);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, JournalState::approved) << "still to be reconciled, never applied";
    EXPECT_FALSE(entry->saleReference);
    QFile written(terminal.journal()->path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).array().size(), 1) << "no second charge was made";
    shell = nullptr;
}

TEST_F(RealShellTest, theReceiptTemplateOpensFromTheSettingsAndItsFooterComesBackToThem)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    ASSERT_NO_FATAL_FAILURE(saveAFooterOnTheTemplatePage(window, true));

    press(Qt::Key_Escape);
    ASSERT_TRUE(screen->sectionOpen());
    EXPECT_EQ(shown(window, QStringLiteral("receipt-footer-text")), nullptr);
    // The settings redraw on a later turn of the event loop; on a busy machine that can take a while.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return showsTheFooter(window); }, 2000))
        << "the settings show the footer stored on the template page";
}

// Qt deletes what was left for later whenever it is asked to, and any wait does ask: after a slow
// turn of the event loop (a busy machine), the page closed by Esc and its word that it closed were
// deleted before the word reached the settings, which then never redrew the footer.
TEST_F(RealShellTest, theSettingsHearThatTheTemplateClosedWhenWhatItLeftIsDeletedAtOnce)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    ASSERT_NO_FATAL_FAILURE(saveAFooterOnTheTemplatePage(window, false));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The key's own turn only, then the deletions a wait makes, before anything else runs.
    QCoreApplication::sendPostedEvents(screen, QEvent::MetaCall);
    ASSERT_EQ(shown(window, QStringLiteral("receipt-footer-text")), nullptr) << "Esc closed the page";
    ASSERT_TRUE(screen->sectionOpen()) << "the settings are under it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return showsTheFooter(window); }, 2000))
        << "the settings show the footer stored on the template page";
}

// A page opened by keys from the settings gives the keyboard back to the button that opened it, so
// that Enter opens it again. The receipt template's return redrew the pane and handed the keyboard
// to the next row's "Editar" (the print mode), one Tab further than where the cashier was.
TEST_F(RealShellTest, aPageOpenedFromTheSettingsByKeysGivesTheKeyboardBackToItsButton)
{
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    struct Row
    {
        const char *section;
        const char *button;
    };
    for (const Row &row : {Row{"settings-open-receipt", "settings-receipt-template"},
                           Row{"settings-open-equipment", "settings-printer"}}) {
        SCOPED_TRACE(row.button);
        press(Qt::Key_F5, Qt::ShiftModifier);
        auto *settings = window.findChild<SettingsScreen *>();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(tabTo(QString::fromLatin1(row.section)));
        press(Qt::Key_Space);
        ASSERT_TRUE(tabTo(QString::fromLatin1(row.button)));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->isVisible(); }, 2000)) << "the page opened";
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }, 2000)) << "the settings are back";
        // The settings redraw their pane on a later turn once the page is gone.
        QTest::qWait(100);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(row.button));
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<SettingsScreen *>() == nullptr; }, 2000));
    }
}

// The rail's sync stands in the Tab round of the sale screen, wearing the focus ring there as every
// other stop does, and Enter on it asks for a sync. Reached by Tab, it showed nothing: the cashier
// could not tell where the keyboard was.
TEST_F(RealShellTest, tabReachesTheRailsSyncAndEnterOnItAsksForASync)
{
    const LFocusRing ring;
    int asked = 0;
    syncNow = [&asked] { ++asked; };
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    // The rail folded and unfolded by keys is a rail made anew, as a change of sync state makes it.
    ASSERT_TRUE(tabTo(QStringLiteral("rail-toggle")));
    press(Qt::Key_Return);
    ASSERT_TRUE(tabTo(QStringLiteral("rail-toggle")));
    press(Qt::Key_Return);
    QStringList walked;
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_TRUE(walked.contains(QStringLiteral("rail-sync"))) << walked.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(tabTo(QStringLiteral("rail-sync")));
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget()));
    press(Qt::Key_Return);
    EXPECT_EQ(asked, 1);
}

// The rows of a saved workbook's first sheet as python's zipfile and XML parser read them, each
// row its cells' texts in column order.
std::vector<QStringList> workbookRows(const QString &path)
{
    const std::optional<QString> json =
        readers::run(readers::python(), {testFilePath(QStringLiteral("app/exports/xlsx_reader.py")), path});
    if (!json) {
        ADD_FAILURE() << "python could not read " << path.toStdString();
        return {};
    }
    const QJsonObject cells = QJsonDocument::fromJson(json->toUtf8())
                                  .object()[QStringLiteral("sheets")]
                                  .toArray()[0]
                                  .toObject()[QStringLiteral("cells")]
                                  .toObject();
    std::map<int, std::map<QString, QString>> byRow;
    for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
        const QString reference = cell.key();
        const qsizetype digits = reference.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
        byRow[reference.mid(digits).toInt()][reference.left(digits)] = cell.value().toArray()[1].toString();
    }
    std::vector<QStringList> rows;
    for (const auto &[number, row] : byRow) {
        QStringList texts;
        for (const auto &[column, text] : row) {
            texts.append(text);
        }
        rows.push_back(texts);
    }
    return rows;
}

// The row that starts with that text, or an empty list.
QStringList rowStartingWith(const std::vector<QStringList> &rows, const QString &first)
{
    for (const QStringList &row : rows) {
        if (!row.isEmpty() && row.front() == first) {
            return row;
        }
    }
    return {};
}

TEST_F(RealShellTest, theProductsListAndTheSalesHistoryExportTheirRowsToExcel)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    scanMilk(*screen);
    tap(window, QStringLiteral("billete-exacto"));
    tap(window, QStringLiteral("cobrar"));
    ASSERT_TRUE(cart.isEmpty());

    files.saveTo = dir.filePath(QStringLiteral("productos"));
    press(Qt::Key_F4);
    tap(window, QStringLiteral("herramientas-products"));
    tap(window, QStringLiteral("herramienta-products-export"));
    ASSERT_NE(shown(window, QStringLiteral("export-menu")), nullptr);
    saveSheet(window, QStringLiteral("export-menu-products-1280"));
    tap(window, QStringLiteral("export-xlsx"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(*files.saveTo + QStringLiteral(".xlsx")); }, 5000));
    EXPECT_TRUE(files.lastSuggestedName.startsWith(QStringLiteral("productos-")));
    const std::vector<QStringList> products = workbookRows(*files.saveTo + QStringLiteral(".xlsx"));
    const QStringList milk = rowStartingWith(products, QStringLiteral("7501"));
    ASSERT_GE(milk.size(), 6) << "the product's row";
    EXPECT_EQ(milk.mid(1, 3),
              (QStringList{QStringLiteral("Leche entera 1 L"), QString(), QStringLiteral("pz")}));
    EXPECT_EQ(milk[4].toDouble(), 25.0);
    EXPECT_EQ(milk[5].toDouble(), 18.0);
    EXPECT_FALSE(rowStartingWith(products, QStringLiteral("Código")).isEmpty()) << "the heading row";
    EXPECT_NE(shown(window, QStringLiteral("toast")), nullptr) << "the saved file is named in a toast";
    press(Qt::Key_Escape);

    files.saveTo = dir.filePath(QStringLiteral("tickets.XLSX"));
    runEntry(*screen, QStringLiteral("sales_history"));
    saveSheet(window, QStringLiteral("sales-history-1280"));
    tap(window, QStringLiteral("sales-history-export"));
    tap(window, QStringLiteral("export-xlsx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*files.saveTo); }, 5000))
        << "a name that ends in the extension, in any case, is kept";
    const QStringList sale = rowStartingWith(workbookRows(*files.saveTo), QStringLiteral("A-000001"));
    ASSERT_EQ(sale.size(), 8) << "the sale's row";
    EXPECT_EQ(sale[3], QStringLiteral("Efectivo"));
    EXPECT_EQ(sale[4], QStringLiteral("Cobrada"));
    EXPECT_EQ(sale[5].toDouble(), 25.0);
    EXPECT_EQ(sale[7].toDouble(), 25.0);
}

// The sales history's export is chosen by keys alone: Enter on "Exportar" opens the menu on its
// first format, Enter.
TEST_F(RealShellTest, theSalesHistoryExportsToExcelByKeys)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    scanMilk(*screen);
    tap(window, QStringLiteral("billete-exacto"));
    tap(window, QStringLiteral("cobrar"));
    ASSERT_TRUE(cart.isEmpty());
    files.saveTo = dir.filePath(QStringLiteral("tickets-teclado.xlsx"));
    runEntry(*screen, QStringLiteral("sales_history"));
    ASSERT_TRUE(tabTo(QStringLiteral("sales-history-export")));
    press(Qt::Key_Return);
    ASSERT_NE(shown(window, QStringLiteral("export-menu")), nullptr);
    // The menu opens on its first format; every stop on the way is a control the cashier sees.
    QStringList walked{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        press(key, modifiers);
        walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    ASSERT_EQ(walked, (QStringList{QStringLiteral("export-xlsx"), QStringLiteral("export-pdf"),
                                   QStringLiteral("export-xlsx")}));
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*files.saveTo); }, 5000));
}

// Rosa owes a credit ticket she paid part of; Beto, saved with one name only, owes nothing.
struct CustomersExportTest : RealShellTest
{
    CustomersExportTest()
    {
        apply(EventType::customerSaved, Json{{"customerId", "c-rosa"},
                                             {"name", "Rosa María Díaz Paz"},
                                             {"givenNames", "Rosa María"},
                                             {"surnames", "Díaz Paz"},
                                             {"phone", "55 1234 5678"},
                                             {"creditLimit", 150000}});
        apply(EventType::customerSaved, Json{{"customerId", "c-beto"}, {"name", "Beto"}});
        apply(EventType::saleRecorded,
              Json{{"customerId", "c-rosa"},
                   {"receiptNumber", "A-000007"},
                   {"total", 8000},
                   {"payments", Json::array({Json{{"method", "credit"}, {"amount", 8000}}})}});
        apply(EventType::creditPayment, Json{{"customerId", "c-rosa"}, {"amount", 3000}, {"method", "cash"}});
    }

    void apply(EventType type, const Json &payload)
    {
        clock.advanceSeconds(60);
        CustomerRepository &ledger = customerServiceFor(*reg).repository();
        reg->record(type, payload, [&ledger](const Event &event) { ledger.applyEvent(event); });
    }
};

TEST_F(CustomersExportTest, theCustomersListAndAStatementExportToExcel)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    runEntry(*screen, QStringLiteral("customers"));
    ASSERT_NE(shown(window, QStringLiteral("clientes")), nullptr);

    files.saveTo = dir.filePath(QStringLiteral("clientes.xlsx"));
    tap(window, QStringLiteral("herramientas-customers"));
    tap(window, QStringLiteral("herramienta-customers-export"));
    tap(window, QStringLiteral("export-xlsx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*files.saveTo); }, 5000));
    EXPECT_TRUE(files.lastSuggestedName.startsWith(QStringLiteral("clientes-")));
    const std::vector<QStringList> customers = workbookRows(*files.saveTo);
    EXPECT_EQ(rowStartingWith(customers, QStringLiteral("Nombres")).mid(0, 4),
              (QStringList{QStringLiteral("Nombres"), QStringLiteral("Apellidos"), QStringLiteral("Teléfono"),
                           QStringLiteral("RFC")}));
    const QStringList rosa = rowStartingWith(customers, QStringLiteral("Rosa María"));
    ASSERT_EQ(rosa.size(), 6) << rosa.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rosa.mid(1, 2), (QStringList{QStringLiteral("Díaz Paz"), QStringLiteral("55 1234 5678")}));
    EXPECT_EQ(rosa[4].toDouble(), 1500.0);
    EXPECT_EQ(rosa[5].toDouble(), 50.0);
    const QStringList beto = rowStartingWith(customers, QStringLiteral("Beto"));
    ASSERT_EQ(beto.size(), 6) << "a name alone stands for the given names";
    EXPECT_EQ(beto[1], QString());
    EXPECT_EQ(beto[5].toDouble(), 0.0);

    // On a wide window her detail stands beside the list.
    tap(window, QStringLiteral("cliente-c-rosa"));
    files.saveTo = dir.filePath(QStringLiteral("estado.xlsx"));
    ASSERT_NE(shown(window, QStringLiteral("statement-export")), nullptr);
    saveSheet(window, QStringLiteral("customers-statement-export-1280"));
    QTest::mouseClick(shown(window, QStringLiteral("statement-export"))
                          ->findChild<QWidget *>(QStringLiteral("export-button")),
                      Qt::LeftButton);
    QTest::qWait(60);
    tap(window, QStringLiteral("export-xlsx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*files.saveTo); }, 5000));
    EXPECT_TRUE(files.lastSuggestedName.startsWith(QStringLiteral("estado-de-cuenta-rosa-maria-diaz-paz-")))
        << files.lastSuggestedName.toStdString();
    const std::vector<QStringList> statement = workbookRows(*files.saveTo);
    QStringList charge;
    QStringList paid;
    for (const QStringList &row : statement) {
        if (row.size() >= 4 && row[1] == QStringLiteral("Venta a crédito")) {
            charge = row;
        }
        if (row.size() >= 4 && row[1] == QStringLiteral("Abono")) {
            paid = row;
        }
    }
    ASSERT_FALSE(charge.isEmpty());
    ASSERT_FALSE(paid.isEmpty());
    EXPECT_EQ(charge[2], QStringLiteral("A-000007"));
    EXPECT_EQ(charge[3].toDouble(), 80.0);
    EXPECT_EQ(paid[2], QStringLiteral("Efectivo"));
    EXPECT_EQ(paid.back().toDouble(), 30.0);
    const QStringList totals = rowStartingWith(statement, QStringLiteral("Totales"));
    ASSERT_GE(totals.size(), 3);
    EXPECT_EQ(totals[totals.size() - 2].toDouble(), 80.0);
    EXPECT_EQ(totals.back().toDouble(), 30.0);
}

TEST_F(CustomersExportTest, onNarrowerWindowsBothExportsStayWithinReach)
{
    for (const int width : {800, 500}) {
        SCOPED_TRACE(width);
        QWidget window;
        SaleScreen *screen = selling(window, width);
        ASSERT_NE(screen, nullptr);
        runEntry(*screen, QStringLiteral("customers"));
        EXPECT_NE(shown(window, QStringLiteral("herramientas-customers")), nullptr);
        saveSheet(window, QStringLiteral("customers-%1").arg(width));
        // The detail opens in a side sheet, with the statement's export in its head.
        tap(window, QStringLiteral("cliente-c-rosa"));
        EXPECT_NE(shown(window, QStringLiteral("statement-export")), nullptr);
        saveSheet(window, QStringLiteral("customers-statement-%1").arg(width));
    }
}

// A product sold shows twice on the sale: once as a suggestion tile above the grid, once in the
// grid. The grid itself never repeats it.
TEST_F(RealShellTest, afterSalesTheCatalogueGridShowsEachProductOnce)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    auto *grid = window.findChild<QListView *>(QStringLiteral("catalogo-rejilla"));
    ASSERT_NE(grid, nullptr);
    for (int sale = 0; sale < 3; ++sale) {
        SCOPED_TRACE(sale);
        scanMilk(*screen);
        tap(window, QStringLiteral("billete-exacto"));
        tap(window, QStringLiteral("cobrar"));
        ASSERT_TRUE(cart.isEmpty());
        QStringList ids;
        const auto *model = static_cast<const CatalogueGridModel *>(grid->model());
        for (const Product &product : model->products()) {
            ids.append(product.id);
        }
        EXPECT_EQ(ids.count(QStringLiteral("p-leche")), 1) << ids.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size());
    }
    EXPECT_NE(shown(window, QStringLiteral("seccion-sugerencias")), nullptr);
    saveSheet(window, QStringLiteral("sale-grid-after-sales-1280"));
}

TEST_F(RealShellTest, onANarrowWindowThePrinterPageAndTheExportMenuStillOpen)
{
    QWidget window;
    SaleScreen *screen = selling(window, 500);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(settingsPane(window, "settings-open-equipment"), nullptr);
    tap(window, QStringLiteral("settings-printer"));
    tap(window, QStringLiteral("printer-link-network"));
    ASSERT_NE(shown(window, QStringLiteral("printer-ip")), nullptr);
    saveSheet(window, QStringLiteral("settings-printer-500"));
    screen->backToSale();

    runEntry(*screen, QStringLiteral("sales_history"));
    saveSheet(window, QStringLiteral("sales-history-500"));
    tap(window, QStringLiteral("sales-history-export"));
    ASSERT_NE(shown(window, QStringLiteral("export-xlsx")), nullptr);
    saveSheet(window, QStringLiteral("export-menu-500"));
}

TEST_F(RealShellTest, f7OpensThePanoramaForTheOwnerAndAsksACashierWithoutReportsForAnAuthorisation)
{
    const Cashier cashier = waitForTask(reg->cashiers().create(QStringLiteral("Luz"), QStringLiteral("2222"),
                                                               QStringLiteral("Ríos"), NewCashier{}));
    struct Row
    {
        const char *name;
        const Cashier *who;
        bool panorama;
    };
    const Row rows[] = {{"owner", &owner, true}, {"cashier without reports", &cashier, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        SaleScreen *screen = selling(window, 1280, nullptr, row.who);
        ASSERT_NE(screen, nullptr);
        press(Qt::Key_F7);
        QTest::qWait(60);
        EXPECT_EQ(shown(window, QStringLiteral("panorama")) != nullptr, row.panorama);
        EXPECT_EQ(shown(window, QStringLiteral("authorization-dialog")) != nullptr, !row.panorama);
        EXPECT_EQ(shown(window, QStringLiteral("modulo-no-disponible")), nullptr);
        if (row.panorama) {
            EXPECT_EQ(screen->section(), QStringLiteral("reports"));
            ASSERT_NE(shown(window, QStringLiteral("periodo-week")), nullptr);
            tap(window, QStringLiteral("periodo-week"));
            saveSheet(window, QStringLiteral("panorama-shell-1280"));
        }
    }
}

// Labels and texts of the shown controls under that key, in no particular order.
QStringList textsUnder(QWidget &window, const QString &key)
{
    QStringList texts;
    for (QWidget *root : window.findChildren<QWidget *>(key)) {
        if (!root->isVisible()) {
            continue;
        }
        for (const LTextLabel *label : root->findChildren<LTextLabel *>()) {
            texts.append(label->text());
        }
        for (const SMoney *money : root->findChildren<SMoney *>()) {
            texts.append(money->figureText() + QLatin1Char(' ') + money->codeText());
        }
        if (const auto *button = qobject_cast<const SBtn *>(root)) {
            texts.append(button->spec().label.value_or(QString()));
        }
    }
    return texts;
}

SiInsight suggestedFinding(InsightKind kind, const char *productId, qint64 impact)
{
    SiInsight insight;
    insight.kind = kind;
    insight.productId = productId;
    insight.title = std::string("Hallazgo ") + productId;
    insight.impact = impact;
    insight.certainty = 0.8;
    if (kind == InsightKind::reorder || kind == InsightKind::stockout) {
        insight.reorder.emplace();
        insight.reorder->quantity = 6;
    }
    if (kind == InsightKind::expiry) {
        SiPromotion &promotion = insight.promotion.emplace();
        promotion.productId = productId;
        promotion.discountPct = 30;
        promotion.promoPrice = 1750;
        promotion.days = 3;
    }
    return insight;
}

// Panorama counts the pending suggestions the register really has: what runs out and what expires
// put money at stake, and what an approval brought this month shows as recovered.
TEST_F(RealShellTest, panoramaShowsThePendingSuggestionsAndWhatTheApprovedOnesRecovered)
{
    ProductDraft bread;
    bread.id = QStringLiteral("p-pan");
    bread.code = QStringLiteral("7502");
    bread.description = QStringLiteral("Pan de caja");
    bread.price = 2500;
    bread.cost = 1500;
    addProduct(bread);
    std::vector<SiInsight> findings = {suggestedFinding(InsightKind::reorder, "p-leche", 4000),
                                       suggestedFinding(InsightKind::stockout, "p-arroz", 1500),
                                       suggestedFinding(InsightKind::expiry, "p-yogur", 2500),
                                       suggestedFinding(InsightKind::expiry, "p-pan", 700),
                                       suggestedFinding(InsightKind::peakHour, "hora:18", 9000)};
    reg->siInsightSources().emplace_back([&findings](const SiGathering &) { return findings; });
    SiActions actions(siActionStoresOf(*reg), SiRights::decide);
    const QDateTime now = clock.now().toDateTime().toLocalTime();
    const SiSuggestionList before = actions.pending(now);
    const auto breadMarkdown = std::find_if(before.begin(), before.end(), [](const SiSuggestion &suggestion) {
        return suggestion.productId() == QStringLiteral("p-pan");
    });
    ASSERT_NE(breadMarkdown, before.end());
    ASSERT_TRUE(actions.approve(*breadMarkdown).ok);

    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    press(Qt::Key_F7);
    ASSERT_NE(shown(window, QStringLiteral("panorama")), nullptr);
    EXPECT_TRUE(
        textsUnder(window, QStringLiteral("panorama-kpi-riesgo")).contains(QStringLiteral("$55.00 MXN")))
        << textsUnder(window, QStringLiteral("panorama-kpi-riesgo")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(
        textsUnder(window, QStringLiteral("panorama-kpi-merma")).contains(QStringLiteral("$25.00 MXN")))
        << textsUnder(window, QStringLiteral("panorama-kpi-merma")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(
        textsUnder(window, QStringLiteral("panorama-kpi-recuperado")).contains(QStringLiteral("$7.00 MXN")))
        << textsUnder(window, QStringLiteral("panorama-kpi-recuperado")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(textsUnder(window, QStringLiteral("panorama-ver-si"))
                    .contains(QStringLiteral("Ver 4 recomendaciones")))
        << textsUnder(window, QStringLiteral("panorama-ver-si")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(textsUnder(window, QStringLiteral("panorama-tabla-sucursales"))
                    .contains(QStringLiteral("$55.00 MXN")))
        << textsUnder(window, QStringLiteral("panorama-tabla-sucursales"))
               .join(QLatin1Char('|'))
               .toStdString();
    saveSheet(window, QStringLiteral("panorama-suggestions-1280"));
}

// Productos offers its departments among its tools and opens them over its list: Esc comes back to
// the list, still in Productos.
TEST_F(RealShellTest, productsOpensItsDepartmentsInsideTheModuleAndEscComesBack)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    press(Qt::Key_F4);
    tap(window, QStringLiteral("herramientas-products"));
    tap(window, QStringLiteral("herramienta-products-departments"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("departments-screen")) != nullptr; }, 5000));
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
    saveSheet(window, QStringLiteral("products-departments-1280"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("departments-screen")) == nullptr; }, 5000));
    EXPECT_NE(shown(window, QStringLiteral("products")), nullptr);
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
}

// One rule for what a person may open: a module on the rail opens by its key; a module the rail
// leaves out is not opened by its key without someone who has the right.
TEST_F(RealShellTest, theRailAndTheFunctionKeysReadTheSameRuleForEachPerson)
{
    struct Person
    {
        const char *name;
        CashierPermissionSet permissions;
        QStringList onRail;
    };
    const Person people[] = {
        {"owner", {}, {"cash", "intelligence", "products", "customers", "suppliers", "reports"}},
        {"cashier without rights", {}, {"cash", "customers"}},
        {"cashier with price changes",
         {CashierPermission::changePrice},
         {"cash", "products", "customers", "suppliers"}},
        {"cashier with reports",
         {CashierPermission::viewReports},
         {"cash", "intelligence", "customers", "reports"}}};
    struct Module
    {
        Qt::Key key;
        const char *id;
        // What the prompt says after the person's name when the rail leaves the module out.
        const char *reason;
    };
    const Module modules[] = {
        {Qt::Key_F2, "cash", ""},
        {Qt::Key_F3, "intelligence",
         " no tiene encendido «Ver reportes y ganancias». Que lo autorice un administrador para "
         "continuar."},
        {Qt::Key_F4, "products",
         " no tiene encendido «Dar de alta productos al escanear». Que lo autorice un administrador "
         "para continuar."},
        {Qt::Key_F5, "customers", ""},
        {Qt::Key_F6, "suppliers",
         " no puede abrir Compras. Que lo autorice un administrador para continuar."},
        {Qt::Key_F7, "reports",
         " no tiene encendido «Ver reportes y ganancias». Que lo autorice un administrador para "
         "continuar."}};
    int made = 0;
    for (const Person &person : people) {
        const Cashier who = made++ == 0
                                ? owner
                                : waitForTask(reg->cashiers().create(
                                    QStringLiteral("Persona"), QStringLiteral("%1%1%1%1").arg(made + 3),
                                    QString::fromLatin1(person.name),
                                    NewCashier{.permissions = person.permissions, .locale = std::nullopt}));
        for (const Module &module : modules) {
            const QString id = QString::fromLatin1(module.id);
            SCOPED_TRACE(std::string(person.name) + " · " + module.id);
            QWidget window;
            SaleScreen *screen = selling(window, 1280, nullptr, &who);
            ASSERT_NE(screen, nullptr);
            const bool railed = person.onRail.contains(id);
            EXPECT_EQ(shown(window, QStringLiteral("rail-") + id) != nullptr, railed);
            press(module.key);
            QTest::qWait(60);
            EXPECT_EQ(screen->section() == id, railed);
            EXPECT_EQ(shown(window, QStringLiteral("authorization-dialog")) != nullptr, !railed)
                << "a module the rail leaves out asks for someone who has the right";
            if (!railed) {
                // Each module asks with its own reason, not another's.
                auto *reason =
                    qobject_cast<LTextLabel *>(shown(window, QStringLiteral("authorization-explanation")));
                ASSERT_NE(reason, nullptr);
                EXPECT_EQ(reason->text(), who.name + QString::fromUtf8(module.reason)) << module.id;
                if (made == 2 && module.key == Qt::Key_F6) {
                    saveSheet(window, QStringLiteral("compras-autorizacion-1280"));
                }
            }
        }
    }
}

// On an 800 × 600 screen the sale screen shows every entry of its rail, and neither it nor the
// settings ask for more room than the window has: opening the settings grew the window to 912 px
// and left the total and the payment keys off the screen.
TEST_F(RealShellTest, onASmallScreenTheRailShowsEveryEntryAndNoPageAsksForMoreThanTheWindow)
{
    QWidget window;
    SaleScreen *screen = selling(window, 800, nullptr, nullptr, 600);
    ASSERT_NE(screen, nullptr);
    const QSize room = window.size();
    EXPECT_LE(shell->minimumSizeHint().width(), room.width());
    EXPECT_LE(shell->minimumSizeHint().height(), room.height());
    for (const char *id :
         {"sales", "cash", "intelligence", "products", "customers", "suppliers", "reports"}) {
        QWidget *tile = shown(window, QStringLiteral("rail-") + QString::fromLatin1(id));
        ASSERT_NE(tile, nullptr) << id;
        const QRect at(tile->mapTo(&window, QPoint()), tile->size());
        EXPECT_TRUE(window.rect().contains(at)) << id << " lies outside the window";
        const QRect seen = tile->visibleRegion().boundingRect();
        EXPECT_EQ(seen.size(), tile->size()) << id << " is hidden in part";
    }
    for (QScrollBar *bar : window.findChildren<QScrollBar *>()) {
        if (bar->isVisible()) {
            EXPECT_GE(bar->mapTo(&window, QPoint()).x(), 86) << "a scroll bar shows on the rail";
        }
    }
    saveSheet(window, QStringLiteral("venta-800x600"));

    press(Qt::Key_F5, Qt::ShiftModifier);
    QTest::qWait(60);
    ASSERT_EQ(screen->section(), QStringLiteral("settings"));
    QWidget *settings = shown(window, QStringLiteral("settings-screen"));
    ASSERT_NE(settings, nullptr);
    EXPECT_LE(settings->minimumSizeHint().width(), room.width() - 86)
        << "the settings ask for more than the window";
    EXPECT_LE(shell->minimumSizeHint().width(), room.width());
    EXPECT_EQ(window.size(), room);
    saveSheet(window, QStringLiteral("configuracion-800x600"));
}

// At the desk width the sale screen and the shift's pages show their texts whole: the expanded
// rail's "Sales Intelligence" with its count, the cart's "Devolución F11", the sync line, the
// partial count's amounts and the close panel's lines.
TEST_F(RealShellTest, atTheDeskWidthTheSaleAndTheShiftPagesShowTheirTextsWhole)
{
    loadDesignFonts();
    QWidget window;
    SaleScreen *screen = selling(window, 1280);
    ASSERT_NE(screen, nullptr);
    QTest::qWait(60);
    EXPECT_EQ(cutTexts(window), QStringList());
    saveSheet(window, QStringLiteral("venta-1280-textos"));

    press(Qt::Key_F2);
    ASSERT_EQ(screen->section(), QStringLiteral("cash"));
    EXPECT_EQ(cutTexts(window), QStringList());
    saveSheet(window, QStringLiteral("turno-1280-textos"));
}

// Another module's key over a page opened from the settings closes both pages in one turn.
TEST_F(RealShellTest, aModuleKeyOverAPageOfTheSettingsClosesBothAndOpensTheModule)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(settingsPane(window, "settings-open-equipment"), nullptr);
    tap(window, QStringLiteral("settings-printer"));
    ASSERT_NE(shown(window, QStringLiteral("printer-settings")), nullptr);
    runEntry(*screen, QStringLiteral("products"));
    QTest::qWait(100);
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
    EXPECT_EQ(shown(window, QStringLiteral("printer-settings")), nullptr);
    EXPECT_EQ(shown(window, QStringLiteral("settings-screen")), nullptr);
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->sectionOpen());
}

TEST_F(RealShellTest, aSaveDialogClosedWithoutAPlaceSavesNothingAndSaysNothing)
{
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    press(Qt::Key_F4);
    tap(window, QStringLiteral("herramientas-products"));
    tap(window, QStringLiteral("herramienta-products-export"));
    tap(window, QStringLiteral("export-xlsx"));
    QTest::qWait(100);
    EXPECT_FALSE(files.lastSuggestedName.isEmpty()) << "the save dialog was asked";
    EXPECT_EQ(shown(window, QStringLiteral("toast")), nullptr);
    EXPECT_EQ(shown(window, QStringLiteral("export-menu")), nullptr);
}

// What one entry of the shell put on view.
enum class Opened { nothing, page, notAvailable, dialog, signIn };

const char *openedName(Opened opened)
{
    switch (opened) {
    case Opened::nothing:
        return "nothing";
    case Opened::page:
        return "its page";
    case Opened::notAvailable:
        return "the not-available page";
    case Opened::dialog:
        return "a dialog";
    case Opened::signIn:
        return "the sign-in";
    }
    return "?";
}

// The entries whose screens are not built yet: each may open the not-available page, and only
// these may. When one is built, it leaves this list.
const std::map<QString, const char *> &entriesNotBuiltYet()
{
    static const std::map<QString, const char *> entries{};
    return entries;
}

// Walks the shell the way a shop finds it on its first day.
struct ShellWalkTest : RealShellTest
{
    // Closes every dialog, then the pages over the sale or, with `keepSettings`, over the settings.
    void putAway(QWidget &window, SaleScreen &screen, bool keepSettings)
    {
        if (LOverlay *overlay = LOverlay::of(&window)) {
            while (LRoute *route = overlay->topmost()) {
                route->close();
                QTest::qWait(40);
            }
        }
        if (!keepSettings) {
            screen.backToSale();
        } else {
            while (screen.sectionOpen() && shown(window, QStringLiteral("settings-screen")) == nullptr) {
                closeInShell();
                QTest::qWait(40);
            }
        }
        QTest::qWait(40);
    }

    // What is on view over the sale screen (over the settings, with `overSettings`).
    Opened onView(QWidget &window, const SaleScreen &screen, bool overSettings)
    {
        if (shell->gate() != ShellGate::selling) {
            return Opened::signIn;
        }
        const LOverlay *overlay = LOverlay::of(&window);
        if (overlay != nullptr && overlay->topmost() != nullptr) {
            return Opened::dialog;
        }
        const bool covered =
            overSettings ? shown(window, QStringLiteral("settings-screen")) == nullptr : screen.sectionOpen();
        if (!covered) {
            return Opened::nothing;
        }
        return shown(window, QStringLiteral("modulo-no-disponible")) != nullptr ? Opened::notAvailable
                                                                                : Opened::page;
    }

    static void expectOpened(const QString &entry, Opened opened)
    {
        const auto notBuilt = entriesNotBuiltYet().find(entry);
        if (notBuilt != entriesNotBuiltYet().end()) {
            EXPECT_TRUE(opened == Opened::notAvailable || opened == Opened::page)
                << entry.toStdString() << " (" << notBuilt->second << ") opened " << openedName(opened);
            return;
        }
        EXPECT_TRUE(opened == Opened::page || opened == Opened::dialog || opened == Opened::signIn)
            << entry.toStdString() << " opened " << openedName(opened);
    }
};

TEST_F(ShellWalkTest, everyEntryOfTheSaleScreenOpensItsPageOrIsListedAsNotBuiltYet)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    // A line in the cart, chosen, so the entries that act on the ticket have one.
    scanMilk(*screen);
    ASSERT_FALSE(cart.isEmpty());
    const SaleScreenInputs &given = screen->inputs();
    std::vector<SaleAction> entries;
    QStringList seen;
    for (const std::vector<SaleAction> *list :
         {&given.railActions, &given.functionActions, &given.tools, &given.saleTools}) {
        for (const SaleAction &action : *list) {
            if (!seen.contains(action.id)) {
                seen.append(action.id);
                entries.push_back(action);
            }
        }
    }
    if (given.settingsAction) {
        entries.push_back(*given.settingsAction);
    }
    ASSERT_GT(entries.size(), 10u);
    // Changing the cashier signs out: it goes last.
    std::stable_partition(entries.begin(), entries.end(), [](const SaleAction &action) {
        return action.id != QLatin1String("switch_cashier");
    });
    for (const SaleAction &action : entries) {
        SCOPED_TRACE(action.id.toStdString());
        ASSERT_TRUE(action.run) << "an entry without a run";
        if (!screen->logic().validSelectedLine()) {
            screen->logic().toggleLine(0);
        }
        screen->runDetachedAction(action);
        QTest::qWait(120);
        expectOpened(action.id, onView(window, *screen, false));
        if (shell->gate() != ShellGate::selling) {
            break;
        }
        putAway(window, *screen, false);
        ASSERT_FALSE(screen->sectionOpen());
    }
}

TEST_F(ShellWalkTest, everyOpenAndEditButtonOfTheSettingsOpensItsPageOrDialog)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    SettingsScreen *settings = nullptr;
    int walked = 0;
    for (const char *pane :
         {"settings-open-business", "settings-open-money", "settings-open-cash", "settings-open-receipt",
          "settings-open-modules", "settings-open-si", "settings-open-equipment", "settings-open-about"}) {
        SCOPED_TRACE(pane);
        settings = settingsPane(window, pane);
        ASSERT_NE(settings, nullptr);
        QStringList keys;
        for (LSecondaryButton *button : settings->findChildren<LSecondaryButton *>()) {
            if (button->isVisible() && !keys.contains(button->objectName())) {
                keys.append(button->objectName());
            }
        }
        for (const QString &key : keys) {
            SCOPED_TRACE(key.toStdString());
            QWidget *button = shown(window, key);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled()) << "a button that cannot be pressed";
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::qWait(120);
            expectOpened(key, onView(window, *screen, true));
            putAway(window, *screen, true);
            if (shown(window, QStringLiteral("settings-screen")) == nullptr) {
                // An equipment tool opens in its own section, in place of the settings.
                screen->backToSale();
                settings = settingsPane(window, pane);
                ASSERT_NE(settings, nullptr);
            }
            ++walked;
        }
        screen->backToSale();
        QTest::qWait(40);
    }
    EXPECT_GT(walked, 10);
}

} // namespace

// The sale screen's optional inputs that the running register leaves empty on purpose, each with
// its reason. Every other one must be given: an input forgotten by the shell fails the walk. When
// its source is built, the input leaves this list.
namespace {
const std::map<QString, const char *> &optionalInputsLeftEmpty()
{
    static const std::map<QString, const char *> inputs{
        {QStringLiteral("pairFor"), "no sales-intelligence demand model to suggest a companion from yet"},
    };
    return inputs;
}
} // namespace

TEST_F(ShellWalkTest, everyOptionalInputOfTheSaleScreenIsGivenOrListedAsLeftEmpty)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    const SaleScreenInputs &given = screen->inputs();
    // The ones this register has every reason to give: shifts and printing are on, a shift is open.
    const std::vector<std::pair<QString, bool>> inputs{
        {QStringLiteral("poolLoader"), static_cast<bool>(given.poolLoader)},
        {QStringLiteral("catalogChanges"), given.catalogChanges != nullptr},
        {QStringLiteral("openShift"), static_cast<bool>(given.openShift)},
        {QStringLiteral("closeShift"), static_cast<bool>(given.closeShift)},
        {QStringLiteral("shellNotices"), static_cast<bool>(given.shellNotices)},
        {QStringLiteral("shellNoticeState"), static_cast<bool>(given.shellNoticeState)},
        {QStringLiteral("preChargeCheck"), static_cast<bool>(given.preChargeCheck)},
        {QStringLiteral("acceptedMethods"), given.acceptedMethods.has_value()},
        {QStringLiteral("heldCount"), static_cast<bool>(given.heldCount)},
        {QStringLiteral("taxTotal"), static_cast<bool>(given.taxTotal)},
        {QStringLiteral("pairFor"), static_cast<bool>(given.pairFor)},
        {QStringLiteral("customerLookup"), static_cast<bool>(given.customerLookup)},
        {QStringLiteral("registerLabel"), !given.registerLabel.isEmpty()},
        {QStringLiteral("cashierName"), !given.cashierName.isEmpty()},
        {QStringLiteral("shiftStart"), given.shiftStart.has_value()},
        {QStringLiteral("pendingSuggestions"), static_cast<bool>(given.pendingSuggestions)},
        {QStringLiteral("syncIndicator"), static_cast<bool>(given.syncIndicator)},
        {QStringLiteral("syncState"), static_cast<bool>(given.syncState)},
        {QStringLiteral("syncFailed"), static_cast<bool>(given.syncFailed)},
        {QStringLiteral("exit"), static_cast<bool>(given.exit)},
        {QStringLiteral("errorReport"), static_cast<bool>(given.errorReport)},
    };
    for (const auto &[name, isGiven] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const auto leftEmpty = optionalInputsLeftEmpty().find(name);
        if (leftEmpty == optionalInputsLeftEmpty().end()) {
            EXPECT_TRUE(isGiven) << "the shell does not give it";
        } else {
            EXPECT_FALSE(isGiven) << "given now: take it off the list (" << leftEmpty->second << ")";
        }
    }
}

// The settings opened by their key start on their first section and are walked by Tab alone as
// they read: each section, then the open pane; a section chosen with Space keeps the keyboard, and
// its rows come next.
TEST_F(RealShellTest, theSettingsAreWalkedByTabFromTheirKeyDownToTheEquipment)
{
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_NE(window.findChild<SettingsScreen *>(), nullptr);
    // The frame holds the keys as the settings open, and hands them to the first section once the
    // settings' widgets have settled, which under load can be later than the pause after a key.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return focusedControl() == QStringLiteral("settings-open-business"); }, 5000))
        << focusedControl().toStdString();
    QStringList walked;
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked.mid(0, 7),
              (QStringList{"settings-open-money", "settings-open-cash", "settings-open-receipt",
                           "settings-open-modules", "settings-open-si", "settings-open-equipment",
                           "settings-open-about"}));
    // Without a server the pane's first row, the business name, is edited here.
    EXPECT_EQ(walked.at(7), QStringLiteral("editar-nombre")) << "the open pane comes after the sections";
    ASSERT_TRUE(tabTo(QStringLiteral("settings-open-equipment")));
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("settings-open-equipment"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("settings-printer"))
        << "the equipment rows follow the sections, not the window's end";
    EXPECT_TRUE(tabTo(QStringLiteral("equipo-scale")));
}

// The backups are one row of the settings' equipment, opened by keyboard alone.
TEST_F(RealShellTest, theBackupsOpenByKeyboardFromTheSettingsEquipment)
{
    folders = std::make_unique<FixedPlatformFolders>(dir.filePath(QStringLiteral("support")));
    location = std::make_unique<DataLocation>(*folders);
    backups = BackupScheduler::open(reg->database().connection(), *location, clock, timers);
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_NE(window.findChild<SettingsScreen *>(), nullptr);
    ASSERT_TRUE(tabTo(QStringLiteral("settings-open-equipment")));
    press(Qt::Key_Space);
    EXPECT_EQ(shown(window, QStringLiteral("equipo-pendiente-backups")), nullptr)
        << "no longer tagged as not available";
    ASSERT_TRUE(tabTo(QStringLiteral("equipo-backups")));
    press(Qt::Key_Space);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("backup-now")) != nullptr; }, 5000));
    EXPECT_NE(shown(window, QStringLiteral("export-data")), nullptr);
    EXPECT_NE(shown(window, QStringLiteral("wipe-data")), nullptr);
    saveSheet(window, QStringLiteral("shell-backups-1280"));

    // A backup made on the page first: its redraw moves the focus inside the page.
    ASSERT_TRUE(tabTo(QStringLiteral("backup-now")));
    const int before =
        static_cast<int>(QDir(location->archivo(QStringLiteral("respaldos"))).entryList(QDir::Files).size());
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QDir(location->archivo(QStringLiteral("respaldos"))).entryList(QDir::Files).size()
                   > before;
        },
        10000));
    QTest::qWait(50);
    press(Qt::Key_Escape);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("backup-now")) == nullptr; }, 5000));
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "back in the settings, the keys still work";
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("equipo-backups"));
}

namespace {

// What sqlite3's own shell prints of those tables of the file: another program's reading.
std::string dumpOf(const QString &path, const QStringList &tables)
{
    QStringList arguments{QStringLiteral("-readonly"), path};
    for (const QString &table : tables) {
        arguments.append(QStringLiteral(".dump ") + table);
    }
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), arguments);
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3: " << shell.readAllStandardError().toStdString();
        return {};
    }
    return shell.readAllStandardOutput().toStdString();
}

// The register holds its file locked while it runs: another program reads a copy taken through
// its own connection.
std::string dumpThrough(SQLite::Database &connection, const QString &copy, const QStringList &tables)
{
    QFile::remove(copy);
    SQLite::Statement vacuum(connection, "VACUUM INTO ?");
    vacuum.bind(1, copy.toStdString());
    vacuum.exec();
    return dumpOf(copy, tables);
}

} // namespace

// A backup brought back from the backups by keyboard while the shift is still open is refused with
// the reason; once the shift is closed it goes through. A ticket parked when the backup was made and
// discarded since is back as the backup holds it, and the sale made after the backup is still there
// with its stock and cash.
TEST_F(RealShellTest, aRestoreFromTheBackupsWaitsForTheShiftCloseAndKeepsTheLaterSales)
{
    folders = std::make_unique<FixedPlatformFolders>(dir.filePath(QStringLiteral("support")));
    location = std::make_unique<DataLocation>(*folders);
    backups = BackupScheduler::open(reg->database().connection(), *location, clock, timers);
    SQLite::Database &db = reg->database().connection();
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    const std::optional<Shift> shift = reg->shifts().currentOpen();
    ASSERT_TRUE(shift);
    scanMilk(*screen);
    const HeldSale parked = reg->heldSales().hold(cart, QStringLiteral("Mesa 4"), shift->id);
    const BackupInfo backup = waitForTask(backups->service().create(BackupReason::manual));
    const QString opened = dir.filePath(QStringLiteral("respaldo-abierto.db"));
    {
        QFile in(backup.file);
        QFile out(opened);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        BackupCipher::openTo(in, out, backups->service().deviceKey());
    }
    const std::string parkedInBackup = dumpOf(opened, {QStringLiteral("held_sales")});
    ASSERT_NE(parkedInBackup.find(parked.id.toStdString()), std::string::npos) << parkedInBackup;

    // After the backup: the parked ticket goes and a sale is made.
    reg->heldSales().discard(parked.id);
    clock.advanceSeconds(600);
    screen->focusCapture();
    scanMilk(*screen);
    tap(window, QStringLiteral("billete-exacto"));
    tap(window, QStringLiteral("cobrar"));
    const auto sales = [&] {
        SQLite::Statement count(db, "SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'");
        return count.executeStep() ? count.getColumn(0).getInt() : -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sales() == 1; }, 5000));
    // Between two keys the register leaves no transaction open and no statement half read: the
    // restore's workers take the connection at once, never after waiting out a unit that never ends.
    EXPECT_TRUE(ConnectionTurn::isFree(db)) << "after a sale";

    ASSERT_NO_FATAL_FAILURE(openBackupsByKeys(window));
    const QString restoreKey = QStringLiteral("backup-restore-") + backup.file;
    const auto notice = [&] {
        const auto *note = qobject_cast<LNote *>(shown(window, QStringLiteral("backup-notice")));
        return note != nullptr ? note->text() : QString();
    };

    ASSERT_TRUE(tabTo(restoreKey));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 10000));
    EXPECT_EQ(notice(),
              QStringLiteral("Hay un turno abierto. Haz el corte de caja y ciérralo antes de restaurar."));
    EXPECT_EQ(shown(window, QStringLiteral("restore-confirm")), nullptr);
    // The refusal stands in view, however far down the button was, and the keys stay on the button.
    QWidget *refusal = shown(window, QStringLiteral("backup-notice"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_FALSE(refusal->visibleRegion().isEmpty()) << "the refusal is scrolled out of sight";
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), restoreKey);
    EXPECT_FALSE(exitCode);

    reg->shifts().close(shift->id, 52500);
    const QStringList carried{QStringLiteral("events"), QStringLiteral("stock"),
                              QStringLiteral("stock_movements"), QStringLiteral("cash_movements"),
                              QStringLiteral("shifts")};
    const std::string beforeRestore = dumpThrough(db, dir.filePath(QStringLiteral("antes.db")), carried);
    // The comparison after the restore is not an empty one: the sale, its stock and its cash are in it.
    for (const char *later : {"'sale.recorded'", "INSERT INTO stock_movements", "INSERT INTO shifts"}) {
        ASSERT_NE(beforeRestore.find(later), std::string::npos) << later;
    }
    ASSERT_TRUE(tabTo(restoreKey));
    press(Qt::Key_Space);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("restore-confirm")) != nullptr; }, 10000));
    ASSERT_TRUE(tabTo(QStringLiteral("restore-understood")));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabTo(QStringLiteral("restore-continue")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("authorization-dialog")) != nullptr; }, 5000));
    auto *pin = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("authorization-pin")));
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(ConnectionTurn::isFree(db)) << "as the restore starts";
    // The fourth digit of the owner's PIN submits it.
    QTest::keyClicks(pin, QStringLiteral("4821"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("restore-done")) != nullptr; }, 30000));
    ASSERT_TRUE(tabTo(QStringLiteral("restore-close")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitCode.has_value(); }, 5000));
    EXPECT_EQ(exitCode, 0);

    const QString after = dir.filePath(QStringLiteral("despues.db"));
    EXPECT_EQ(dumpThrough(db, after, carried), beforeRestore);
    EXPECT_EQ(dumpOf(after, {QStringLiteral("held_sales")}), parkedInBackup);
}

// A rebuild from the server started on the backups page whose last check fails once it was copied
// over the working database: the owner reads that the register changed, synchronisation and the
// scheduler are never let go over the changed database, and the session starts again through
// start-up instead of selling on.
TEST_F(RealShellTest, aRebuildThatFailsAfterItsCopyStartsTheSessionAgainWithoutLettingSyncGo)
{
    folders = std::make_unique<FixedPlatformFolders>(dir.filePath(QStringLiteral("support")));
    location = std::make_unique<DataLocation>(*folders);
    backups = BackupScheduler::open(reg->database().connection(), *location, clock, timers);
    FakeSyncServer server;
    server.addToken("token", "r1");
    server.start();
    cloudRecovery = CloudRecoveryTarget{server.base(), reg->identity(), QStringLiteral("token")};
    QWidget window;
    ASSERT_NE(selling(window), nullptr);
    const std::optional<Shift> shift = reg->shifts().currentOpen();
    ASSERT_TRUE(shift);
    reg->shifts().close(shift->id, 50000);
    for (const Event &event : reg->events().unsent()) {
        server.addEvent(event.toJson());
    }
    SQLite::Database &db = reg->database().connection();
    auto refusal = std::make_unique<IntegrityCheckRefusal>(db);

    ASSERT_NO_FATAL_FAILURE(openBackupsByKeys(window));
    ASSERT_TRUE(tabTo(QStringLiteral("cloud-recover")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("cloud-confirm-recover")) != nullptr; }, 5000));
    ASSERT_TRUE(tabTo(QStringLiteral("cloud-confirm-recover")));
    press(Qt::Key_Space);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("authorization-pin")) != nullptr; }, 5000));
    QTest::keyClicks(shown(window, QStringLiteral("authorization-pin")), QStringLiteral("4821"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("cloud-failed")) != nullptr; }, 30000));
    EXPECT_TRUE(refusal->reached());
    refusal.reset();

    QStringList said;
    for (auto *text : shown(window, QStringLiteral("cloud-failed"))->findChildren<LTextLabel *>()) {
        said.append(text->text());
    }
    const QString told = said.join(QLatin1Char('\n'));
    EXPECT_TRUE(
        told.contains(QStringLiteral("La caja ya se cambió con lo recuperado, pero la revisión final falló")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("No se cambió nada"))) << told.toStdString();
    EXPECT_EQ(restarts, 0) << "the failure is read first";

    ASSERT_TRUE(tabTo(QStringLiteral("cloud-failed-ok")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarts > 0; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(syncPauses, std::vector<bool>{true}) << "synchronisation is never let go";
    EXPECT_FALSE(exitCode.has_value());
}

// A business that sells on credit charges a sale to the customer on it: the sale screen's "Crédito"
// opens the payment on credit and the customer's balance grows by the total.
TEST_F(CustomersExportTest, theCreditButtonChargesTheSaleToItsCustomer)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    scanMilk(*screen);
    const qint64 total = cart.total();
    ASSERT_GT(total, 0);
    cart.setCustomerId(QStringLiteral("c-rosa"));
    CustomerRepository &ledger = customerServiceFor(*reg).repository();
    const qint64 before = ledger.findById(QStringLiteral("c-rosa"))->balance;
    tap(window, QStringLiteral("cobro-credit"));
    ASSERT_NE(shown(window, QStringLiteral("forma-credit")), nullptr) << "credit is offered for the customer";
    auto *receiver = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("pago-rec")));
    ASSERT_NE(receiver, nullptr);
    QTest::keyClicks(receiver, QStringLiteral("Rosa"));
    press(Qt::Key_F12);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ledger.findById(QStringLiteral("c-rosa"))->balance != before; }, 5000));
    EXPECT_EQ(ledger.findById(QStringLiteral("c-rosa"))->balance, before + total);
}

// By keys alone, as at the counter: F12 opens the payment and F5 turns it to credit. Without a
// customer the keyboard is on "Elegir cliente", whose Enter opens the picker; once the customer is
// chosen the keyboard is in "Quién recibe", the typing stays there while her balance loads and
// redraws the panel, Tab reaches the amount and back, and F12 charges the sale to her.
TEST_F(CustomersExportTest, creditChosenWithF5TakesTheTypingInItsFieldsByKeys)
{
    QWidget window;
    SaleScreen *screen = selling(window);
    ASSERT_NE(screen, nullptr);
    scanMilk(*screen);
    const qint64 total = cart.total();
    CustomerRepository &ledger = customerServiceFor(*reg).repository();
    const qint64 before = ledger.findById(QStringLiteral("c-rosa"))->balance;
    const auto focusedKey = [] {
        QWidget *focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
    };

    press(Qt::Key_F12);
    ASSERT_NE(shown(window, QStringLiteral("forma-credit")), nullptr) << "the payment is open";
    press(Qt::Key_F5);
    ASSERT_NE(shown(window, QStringLiteral("cobro-elegir-cliente")), nullptr);
    EXPECT_EQ(focusedKey(), QStringLiteral("cobro-elegir-cliente")) << "Enter picks the customer";
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("cliente-dialogo")) != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rosa"));
    QTest::qWait(60);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("pago-rec")) != nullptr; }));
    ASSERT_EQ(cart.customerId(), QStringLiteral("c-rosa"));
    EXPECT_EQ(focusedKey(), QStringLiteral("pago-rec")) << "the receiver is typed at once";

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rosa Paz"));
    QTest::qWait(120);
    auto *receiver = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("pago-rec")));
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->text(), QStringLiteral("Rosa Paz"));
    EXPECT_EQ(focusedKey(), QStringLiteral("pago-rec"))
        << "the balance's redraw leaves the typing where it was";
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedKey(), QStringLiteral("pago-importe"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusedKey(), QStringLiteral("pago-rec"));
    press(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" M"));
    EXPECT_EQ(receiver->text(), QStringLiteral("Rosa Paz M"));
    press(Qt::Key_F12);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ledger.findById(QStringLiteral("c-rosa"))->balance != before; }, 5000));
    EXPECT_EQ(ledger.findById(QStringLiteral("c-rosa"))->balance, before + total);
}

// A product's drawer stands whole inside the window at both sizes, its texts whole. At 800 × 600
// the list beside a drawer of 420 px did not fit the page the rail leaves, and the drawer's close,
// "Guardar" and its last tab lay past the window's right edge; at 1280 the price read "$25.00 M…".
TEST_F(RealShellTest, aProductsDrawerStandsWholeInsideTheWindowAtBothSizes)
{
    loadDesignFonts();
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        ASSERT_NE(selling(window, size.width(), nullptr, nullptr, size.height()), nullptr);
        press(Qt::Key_F4);
        tapOnceShown(window, QStringLiteral("producto-p-leche"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown(window, QStringLiteral("product-drawer")) != nullptr; }, 5000));
        QTest::qWait(100);
        saveSheet(window, QStringLiteral("producto-cajon-%1").arg(size.width()));
        EXPECT_EQ(controlsOutOfReach(window), QStringList());
        EXPECT_EQ(cutTexts(window), QStringList()) << "the summary's price was cut at the desk width";
        if (size.width() == 800) {
            // Over the list it took the keyboard from, the drawer takes it in its first field.
            QWidget *focus = QApplication::focusWidget();
            EXPECT_EQ(focus != nullptr ? focus->objectName() : QString(), QStringLiteral("drawer-nombre"));
        }
        // The tabs scroll in a strip of their own; these two stand fixed.
        for (const char *key : {"drawer-close", "drawer-guardar"}) {
            QWidget *control = shown(window, QString::fromLatin1(key));
            ASSERT_NE(control, nullptr) << key;
            const QRect at(control->mapTo(&window, QPoint()), control->size());
            EXPECT_TRUE(window.rect().contains(at)) << key << " at " << at.x() << "," << at.y();
        }
        for (const char *tab : {"price", "stock", "suppliers", "promos"}) {
            SCOPED_TRACE(tab);
            tapOnceShown(window, QStringLiteral("drawer-tab-") + QString::fromLatin1(tab));
            QTest::qWait(60);
            saveSheet(window,
                      QStringLiteral("producto-cajon-%1-%2").arg(size.width()).arg(QString::fromLatin1(tab)));
            EXPECT_EQ(cutTexts(window), QStringList());
        }
    }
}

// The sale screen's catalogue tiles and the payment's footer show their texts whole at both sizes:
// a tile's price line cut a three-figure price by kilo to "$120.00 MX…" beside its stock at 800 × 600.
TEST_F(RealShellTest, theCatalogueTilesAndThePaymentFooterShowTheirTextsWholeAtBothSizes)
{
    loadDesignFonts();
    // A grocery's price by kilo carries its unit after the amount.
    ProductDraft ham;
    ham.id = QStringLiteral("p-jamon");
    ham.code = QStringLiteral("7502");
    ham.description = QStringLiteral("Jamón de pierna");
    ham.price = 12000;
    ham.cost = 9000;
    ham.unit = QStringLiteral("kg");
    addProduct(ham);
    reg->stock().adjust(ham.id, 12.5);
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        SaleScreen *screen = selling(window, size.width(), nullptr, nullptr, size.height());
        ASSERT_NE(screen, nullptr);
        auto *grid = window.findChild<CatalogueGrid *>(QStringLiteral("catalogo-rejilla"));
        ASSERT_NE(grid, nullptr);
        QTest::qWait(60);
        saveSheet(window, QStringLiteral("venta-rejilla-%1").arg(size.width()));
        const CatalogueGridModel &model = grid->model();
        QStringList cut;
        int priced = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect tile = grid->visualRect(model.index(row));
            if (!grid->viewport()->rect().intersects(tile)) {
                continue;
            }
            const CatalogueGridModel::Card &card = model.card(row);
            const CardPriceLine line =
                cardPriceLine(card, model.products()[static_cast<size_t>(row)].price > 0, QRectF(tile));
            ++priced;
            if (naturalTextWidth(card.price, line.style) > line.room.width()) {
                cut << card.price;
            }
        }
        EXPECT_GT(priced, 1) << "the tiles are in sight";
        EXPECT_EQ(cut, QStringList());

        scanMilk(*screen);
        press(Qt::Key_F12);
        ASSERT_NE(shown(window, QStringLiteral("cobrar")), nullptr) << "the payment is open";
        QTest::qWait(60);
        saveSheet(window, QStringLiteral("venta-cobro-%1").arg(size.width()));
        QWidget *panel = shown(window, QStringLiteral("cobrar"))->parentWidget();
        EXPECT_EQ(cutTexts(*panel), QStringList());
        // The key hints stand on the desk's buttons; a narrower window shows no key hints at all.
        for (const char *key : {"cobrar", "cobrar-sin-imprimir"}) {
            auto *button = qobject_cast<SBtn *>(shown(window, QString::fromLatin1(key)));
            ASSERT_NE(button, nullptr) << key;
            EXPECT_EQ(button->showsKeyHint(), size.width() > 1100) << key;
        }
    }
}

// The price tab of a product's drawer opens its promotions whole, over Productos: a bundle typed by
// keys is saved, and Esc comes back to the drawer, still in Productos.
TEST_F(RealShellTest, theDrawersPriceTabOpensTheProductsPromotionsWholeAndEscComesBack)
{
    QWidget window;
    SaleScreen *screen = onTheMilksPromotionsButton(window);
    ASSERT_NE(screen, nullptr);
    press(Qt::Key_Space);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("promo-quantity")) != nullptr; }, 5000));
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
    EXPECT_TRUE(shown(window, QStringLiteral("promo-form")) == nullptr)
        << "the whole layout, not the embedded box";
    saveSheet(window, QStringLiteral("products-promotions-1280"));

    ASSERT_TRUE(tabTo(QStringLiteral("promo-quantity")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    press(Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("60"));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->promotions().all(QStringLiteral("p-leche")).size() == 1; }, 5000));

    press(Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("promo-quantity")) == nullptr; }, 5000));
    EXPECT_NE(shown(window, QStringLiteral("product-drawer")), nullptr);
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
}

// The promotions opened whole from the drawer start in their first field: a cashier who types at
// once, a key every 40 ms, keeps every figure.
TEST_F(RealShellTest, theWholePromotionsOpenInTheirFirstFieldAndKeepAFastFirstFigure)
{
    QWidget window;
    SaleScreen *screen = onTheMilksPromotionsButton(window);
    ASSERT_NE(screen, nullptr);
    const auto key = [&window](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        activate(window);
        QTest::keyClick(window.windowHandle(), static_cast<Qt::Key>(code), modifiers);
        QTest::qWait(40);
    };
    key(Qt::Key_Space);
    for (const int code : {int('3'), int(Qt::Key_Tab), int('6'), int('0')}) {
        key(code);
    }
    auto *quantity = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("promo-quantity")));
    auto *price = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("promo-price")));
    ASSERT_NE(quantity, nullptr);
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(quantity->text(), QStringLiteral("3"));
    EXPECT_EQ(price->text(), QStringLiteral("60"));
    EXPECT_EQ(QApplication::focusWidget(), price);
}

// Tab reads the whole promotions in the order they stand, at both widths: the kinds, the two
// fields, "Agregar promoción", then the list. The fields, drawn after the button, came after the
// list in the window's chain: Tab from the price skipped the button, Shift+Tab from the pieces
// landed on it.
TEST_F(RealShellTest, tabReadsTheWholePromotionsInTheOrderTheyStand)
{
    Promotion bundle;
    bundle.id = QStringLiteral("promo-leche");
    bundle.productId = QStringLiteral("p-leche");
    bundle.quantity = 3;
    bundle.price = 6000;
    reg->promotions().save(bundle);
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        QWidget window;
        ASSERT_NE(onTheMilksPromotionsButton(window, width, width == 800 ? 600 : 800), nullptr);
        press(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown(window, QStringLiteral("promo-quantity")) != nullptr; }, 5000));
        ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("promo-quantity")));
        QStringList forward;
        for (int i = 0; i < 2; ++i) {
            keyAtTheWindow(window, Qt::Key_Tab);
            forward << focusedControl();
        }
        EXPECT_EQ(forward, (QStringList{QStringLiteral("promo-price"), QStringLiteral("promo-add")}));
        ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("promo-quantity")));
        keyAtTheWindow(window, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusedControl(), QStringLiteral("promo-kind-volume"));
    }
}

// Panorama by Tab alone, in the register's window at both widths: every stop is a control the
// cashier sees, brought into view when it lies below the fold.
TEST_F(RealShellTest, panoramasTabStopsAreVisibleControlsBroughtIntoView)
{
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        ASSERT_NE(selling(window, size.width(), nullptr, nullptr, size.height()), nullptr);
        press(Qt::Key_F7);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown(window, QStringLiteral("panorama-dinero")) != nullptr; }, 5000));
        QTest::qWait(300);
        QWidget *body = shown(window, QStringLiteral("panorama-cuerpo"));
        ASSERT_NE(body, nullptr);
        QWidget *viewport = qobject_cast<QAbstractScrollArea *>(body)->viewport();
        shown(window, QStringLiteral("reportes-fecha"))->setFocus(Qt::TabFocusReason);
        QStringList stops;
        for (int i = 0; i < 12; ++i) {
            press(Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            stops.append(focus->objectName());
            EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(focus), nullptr)
                << "an invisible stop: " << focus->objectName().toStdString();
            if (viewport->isAncestorOf(focus)) {
                const QRect seen(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
                EXPECT_TRUE(viewport->rect().contains(seen))
                    << focus->objectName().toStdString() << " is out of view";
            }
        }
        EXPECT_TRUE(stops.contains(QStringLiteral("panorama-ver-si")))
            << stops.join(QLatin1Char(' ')).toStdString();
    }
}

// A cashier without rights opens the settings, as the rail shows them to everybody, but a change is
// kept only when an owner or administrator allows it: "Guardar" asks for one (it did nothing at all,
// with no word of why), a cashier's own PIN does not pass, and the owner's saves the change.
TEST_F(RealShellTest, aCashiersChangeToTheSettingsAsksForAnAdministratorAndKeepsItOnceAllowed)
{
    const Cashier cashier = waitForTask(reg->cashiers().create(
        QStringLiteral("Carlos"), QStringLiteral("5678"), QStringLiteral("Cajero"), NewCashier{}));
    QWidget window;
    SaleScreen *screen = selling(window, 1280, nullptr, &cashier);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(settingsPane(window, "settings-open-business"), nullptr);
    const bool before = reg->currencies().readTax().showBreakdownOnReceipt;
    tap(window, QStringLiteral("editar-impuesto"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("settings-save")) != nullptr; }));
    tap(window, QStringLiteral("tax-breakdown"));
    tap(window, QStringLiteral("settings-save"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(window, QStringLiteral("authorization-dialog")) != nullptr; }, 3000))
        << "Guardar asks for someone who may change the settings";
    QStringList texts;
    for (const LTextLabel *label :
         shown(window, QStringLiteral("authorization-dialog"))->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Sólo un administrador puede cambiar la configuración.")))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(reg->currencies().readTax().showBreakdownOnReceipt, before)
        << "nothing is kept before it is allowed";

    auto *pin = qobject_cast<QLineEdit *>(shown(window, QStringLiteral("authorization-pin")));
    ASSERT_NE(pin, nullptr);
    QTest::keyClicks(pin, QStringLiteral("5678"));
    QTest::qWait(300);
    EXPECT_NE(shown(window, QStringLiteral("authorization-dialog")), nullptr) << "a cashier cannot allow it";
    EXPECT_EQ(reg->currencies().readTax().showBreakdownOnReceipt, before);
    pin->clear();
    pin->setFocus();
    QTest::keyClicks(pin, QStringLiteral("4821"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->currencies().readTax().showBreakdownOnReceipt != before; }, 5000))
        << "the owner's PIN keeps the change";
}

// The selected line of the cart is always in view: ↓ walks down a ticket longer than a short
// window, and AvPág then asks the price of the line the cashier can see.
TEST_F(RealShellTest, onASmallWindowTheCartsSelectedLineIsBroughtIntoViewByTheArrows)
{
    for (int code = 7601; code <= 7614; ++code) {
        ProductDraft item;
        item.id = QStringLiteral("p-") + QString::number(code);
        item.code = QString::number(code);
        item.description = QStringLiteral("Artículo ") + QString::number(code);
        item.price = 1000;
        addProduct(item);
    }
    QWidget window;
    SaleScreen *screen = selling(window, 800, nullptr, nullptr, 600);
    ASSERT_NE(screen, nullptr);
    auto *capture = screen->findChild<QLineEdit *>(QStringLiteral("captura"));
    if (capture == nullptr) {
        capture = screen->findChild<QWidget *>(QStringLiteral("captura"))->findChild<QLineEdit *>();
    }
    ASSERT_NE(capture, nullptr);
    for (int code = 7601; code <= 7614; ++code) {
        QTest::keyClicks(capture, QString::number(code));
        QTest::keyClick(capture, Qt::Key_Return);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cart.lines().size() == 14; }, 5000));
    const auto wholeInView = [&](int index) {
        QWidget *row = shown(window, QStringLiteral("renglon-%1").arg(index));
        return row != nullptr && row->visibleRegion().boundingRect() == row->rect();
    };
    for (int step = 0; step < 14; ++step) {
        press(Qt::Key_Down);
        const std::optional<int> selected = screen->logic().validSelectedLine();
        ASSERT_TRUE(selected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return wholeInView(*selected); }, 3000))
            << "line " << *selected << " selected out of view";
    }
    const std::optional<int> last = screen->logic().validSelectedLine();
    ASSERT_TRUE(last);
    press(Qt::Key_PageDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("cambiar-precio")) != nullptr; }));
    EXPECT_TRUE(wholeInView(*last)) << "AvPág asks the price of a line on view";
    saveSheet(window, QStringLiteral("carrito-renglon-elegido-800"));
}

// The shell at the desk's size and at the small window's.
struct RealShellAtSize : RealShellTest, ::testing::WithParamInterface<QSize>
{
    SaleScreen *sellingAtSize(QWidget &window)
    {
        return selling(window, GetParam().width(), nullptr, nullptr, GetParam().height());
    }

    QString sized(const char *name) const
    {
        return QString::fromLatin1(name) + QLatin1Char('-') + QString::number(GetParam().width());
    }

    static QString focusedKey()
    {
        QWidget *focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
    }

    // Beans added beside the milk, then Productos opened on F4 with the keyboard in its search.
    void openProductsWithBeansBesideTheMilk(QWidget &window)
    {
        ProductDraft beans;
        beans.id = QStringLiteral("p-frijol");
        beans.code = QStringLiteral("7502");
        beans.description = QStringLiteral("Frijol negro 1 kg");
        beans.price = 3200;
        addProduct(beans);
        ASSERT_NE(sellingAtSize(window), nullptr);
        press(Qt::Key_F4);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(window, QStringLiteral("tabla-buscar")) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitFor([] { return focusedKey() == QStringLiteral("tabla-buscar"); }, 3000))
            << focusedKey().toStdString();
    }
};

INSTANTIATE_TEST_SUITE_P(BothSizes, RealShellAtSize, ::testing::Values(QSize(1280, 800), QSize(800, 600)),
                         [](const ::testing::TestParamInfo<QSize> &size) {
                             return "w" + std::to_string(size.param.width());
                         });

// With one product left in the search, Enter opens it: no Tabs to reach its row.
TEST_P(RealShellAtSize, enterInTheProductsSearchOpensTheOnlyProductLeft)
{
    QWidget window;
    openProductsWithBeansBesideTheMilk(window);
    if (HasFatalFailure()) {
        return;
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("leche"));
    QTest::qWait(60);
    EXPECT_EQ(shown(window, QStringLiteral("producto-p-frijol")), nullptr);
    ASSERT_NE(shown(window, QStringLiteral("producto-p-leche")), nullptr);
    press(Qt::Key_Return);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("drawer-tab-price")) != nullptr; }, 3000))
        << "Enter opens the only product the search left";
    saveSheet(window, sized("productos-enter-unico"));
}

// Down from the products search goes into the list: the keyboard lands on its first row, and Enter
// there opens that product.
TEST_P(RealShellAtSize, downFromTheProductsSearchReachesTheFirstRowOfTheList)
{
    const LFocusRing ring;
    QWidget window;
    openProductsWithBeansBesideTheMilk(window);
    if (HasFatalFailure()) {
        return;
    }
    press(Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([] { return focusedKey() == QStringLiteral("producto-p-frijol"); }, 3000))
        << "the keyboard is on " << focusedKey().toStdString();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget())) << "the row shows it has the keyboard";
    saveSheet(window, sized("productos-abajo-renglon"));
    press(Qt::Key_Return);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("drawer-tab-price")) != nullptr; }, 3000))
        << "Enter on the row opens its product";
}

// A shift left open for days: once the PIN is checked, "Hay un turno sin corte" comes with the
// keyboard on its count button, shown by its ring; Enter starts the count and the digits typed
// next go into it.
TEST_P(RealShellAtSize, thePendingCutScreenThatComesAfterTheSignInHasTheKeyboardOnItsCount)
{
    const LFocusRing ring;
    QWidget window;
    ASSERT_NE(sellingAtSize(window), nullptr);
    clock.advanceDays(2);
    shell->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->gate() == ShellGate::signIn; }));
    shell->signIn(owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->gate() == ShellGate::pendingCut; }));
    EXPECT_TRUE(QTest::qWaitFor([] { return focusedKey() == QStringLiteral("pending-cut"); }, 3000))
        << "the keyboard is on " << focusedKey().toStdString();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget()));
    saveSheet(window, sized("turno-sin-corte"));

    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return QApplication::focusWidget() != nullptr
                   && LFocusHold::takesText(QApplication::focusWidget());
        },
        3000))
        << "the count has no field with the keyboard: " << focusedKey().toStdString();
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr) << focusedKey().toStdString();
    QTest::keyClicks(field, QStringLiteral("450"));
    EXPECT_TRUE(field->text().contains(QStringLiteral("450"))) << field->text().toStdString();
    saveSheet(window, sized("turno-sin-corte-conteo"));
}

// A shop of another kind sells nothing on credit; with its customers switched on, the rail lists
// them and F5 opens them, for the owner and for a cashier without rights alike.
TEST_P(RealShellAtSize, customersSwitchedOnWithoutCreditAreReachedFromTheRailAndF5)
{
    BusinessSettings settings =
        BusinessSettings::defaultsFor(BusinessType::other, QStringLiteral("Papelería"));
    settings.customersEnabled = true;
    ASSERT_FALSE(settings.creditEnabled);
    reg->settings().save(settings);
    const Cashier cashier = waitForTask(reg->cashiers().create(
        QStringLiteral("Carlos"), QStringLiteral("5678"), QStringLiteral("Cajero"), NewCashier{}));
    for (const Cashier *who : std::initializer_list<const Cashier *>{&owner, &cashier}) {
        SCOPED_TRACE(who->name.toStdString());
        QWidget window;
        SaleScreen *screen = selling(window, GetParam().width(), nullptr, who, GetParam().height());
        ASSERT_NE(screen, nullptr);
        EXPECT_NE(shown(window, QStringLiteral("rail-customers")), nullptr);
        press(Qt::Key_F5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->section() == QStringLiteral("customers"); }, 3000));
        if (who == &owner) {
            saveSheet(window, sized("clientes-sin-fiado"));
        }
        reg->shifts().close(reg->shifts().currentOpen()->id, 0);
    }
}
