/*
 * Runs the printer settings page against a real ThermalPrinter whose transports are in-memory
 * fakes, so a print ends up as a device id in a list. The first three tests drive
 * PrinterSettingsLogic alone: edits go into a working copy, a test print uses that copy, and a
 * save writes the file and then passes the settings to the printer. The later tests send keys and
 * clicks to the widgets and check focus, scrolling and notes as well as what was stored. The page
 * redraws itself after edits, so most widgets are looked up again by object name. The fixture is
 * built anew for each test, with its own printer and temporary folder.
 */
#include "domain/cash/currency_catalog.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/printing/printer_settings_logic.h"
#include "ui/printing/printer_settings_screen.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <sstream>

namespace {

// A transport that remembers what it sent and lists the printers the test gives it.
class ListingTransport final : public PrinterTransport
{
public:
    // What discover() answers. It starts empty, so a search succeeds and finds nothing until a
    // test fills the list.
    std::vector<DiscoveredPrinter> printers;
    // Device ids in the order they were sent to. The printed bytes are dropped, so tests can check
    // where a ticket went but not what it said.
    std::vector<QString> sentTo;

    // Completes without suspending and never fails, so a print that gets this far counts as a
    // success.
    QCoro::Task<> send(QString deviceId, QByteArray) override
    {
        sentTo.push_back(deviceId);
        co_return;
    }
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return printers; }
};

// Builds a printer with only the Windows and network transports. Bluetooth is left out on purpose
// for the tests: that gap is what makes its link report as not enabled.
class PrinterSettingsTest : public ::testing::Test
{
protected:
    PrinterSettingsTest()
    {
        PrinterTransports transports;
        auto windows = std::make_unique<ListingTransport>();
        // The raw pointer has to be taken before the move on the next line empties `windows`. The
        // transport then belongs to the printer, so `spooler` is good only while the printer
        // lives.
        spooler = windows.get();
        transports.emplace(PrinterLinkKind::windows, std::move(windows));
        transports.emplace(PrinterLinkKind::network, std::make_unique<ListingTransport>());
        printer = std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console);
    }

    // The file does not exist until a save writes it, and the folder belongs to one test, so no
    // test reads settings left by another.
    QString settingsPath() const { return dir.filePath(QStringLiteral("impresora.json")); }

    // Shows the page at `size` and chooses "En red" as a person would: the focus on it, then Space.
    // `chosen` is the connection's row that took the key, before the page was drawn anew.
    static void chooseNetworkByKeys(QWidget &screen, QSize size, QWidget **chosen = nullptr)
    {
        screen.resize(size);
        screen.show();
        screen.activateWindow();
        // Qt reports a focus widget only for the active window. Without this wait,
        // QApplication::focusWidget() could still be null when a test asks for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        auto *network = screen.findChild<QWidget *>(QStringLiteral("printer-link-network"));
        ASSERT_NE(network, nullptr);
        network->setFocus();
        QTest::keyClick(network, Qt::Key_Space);
        // The Space above may already have replaced this row with a new one, so the pointer is for
        // comparing addresses, not for calling into.
        if (chosen != nullptr) {
            *chosen = network;
        }
    }

    // Declared ahead of `printer`, these are built before it and destroyed after it, so whatever
    // it keeps of them stays valid through its destructor.
    FakeTimerFactory timers;
    CurrencyCatalog currencies;
    std::ostringstream console;
    ListingTransport *spooler = nullptr;
    std::unique_ptr<ThermalPrinter> printer;
    // Deletes the folder and what was saved in it when the test ends.
    QTemporaryDir dir;
};

} // namespace

TEST_F(PrinterSettingsTest, theNetworkFieldsKeepTheirTextAcrossLinkChanges)
{
    PrinterSettingsLogic logic(*printer, QStringLiteral("Tienda"), settingsPath());
    EXPECT_FALSE(logic.linkEnabled(PrinterLinkKind::bluetooth));
    // Choosing a link that is not enabled is ignored rather than reported: the working copy stays
    // on none.
    logic.chooseLink(PrinterLinkKind::bluetooth);
    EXPECT_EQ(logic.working().link, PrinterLinkKind::none);

    logic.chooseLink(PrinterLinkKind::network);
    EXPECT_EQ(logic.portText(), QStringLiteral("9100"));
    // The spaces are dropped from the device id but kept in the field's own text, which is checked
    // at the end of this block. Writing the trimmed text back would change the field under the
    // person's cursor.
    logic.setIp(QStringLiteral(" 10.0.0.7 "));
    logic.setPort(QStringLiteral("9101"));
    EXPECT_EQ(logic.working().deviceId, QStringLiteral("10.0.0.7:9101"));
    // Leaving the network link and coming back empties the device id even though the address text
    // survives. The id is built again when a field is edited, and until then probing is refused.
    logic.chooseLink(PrinterLinkKind::windows);
    logic.chooseLink(PrinterLinkKind::network);
    EXPECT_TRUE(logic.working().deviceId.isEmpty());
    EXPECT_FALSE(logic.canProbe());
    EXPECT_EQ(logic.ipText(), QStringLiteral(" 10.0.0.7 "));

    struct Row
    {
        const char *name;
        const char *ip;
        const char *port;
        const char *device;
    };
    // The rows share one logic, so each sets both fields. A port that is no number, or is above
    // 65535 like 70000, falls back to 9100 instead of blocking the address. A blank address gives
    // an empty device whatever the port, so 9101 does not become ":9101".
    const Row rows[] = {{"port not a number", "10.0.0.7", "abc", "10.0.0.7:9100"},
                        {"port out of range", "10.0.0.7", "70000", "10.0.0.7:9100"},
                        {"empty ip", "  ", "9101", ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        logic.setPort(QString::fromUtf8(row.port));
        logic.setIp(QString::fromUtf8(row.ip));
        EXPECT_EQ(logic.working().deviceId, QString::fromUtf8(row.device));
        // A network printer has no name of its own, so the address stands in for it.
        EXPECT_EQ(logic.working().deviceName, QString::fromUtf8(row.device));
    }
}

TEST_F(PrinterSettingsTest, actionsReportTheServiceMessageOrTheirSuccess)
{
    PrinterSettingsLogic logic(*printer, QStringLiteral("Tienda"), settingsPath());
    EXPECT_FALSE(logic.canTest());
    // Picking a link is enough to enable the test button. The missing printer is reported only
    // when the action runs, as the error text below.
    logic.chooseLink(PrinterLinkKind::windows);
    ASSERT_TRUE(logic.canTest());
    waitForTask(logic.run(PrinterSettingsLogic::Action::test));
    EXPECT_EQ(logic.errorText(), QStringLiteral("Elige primero una impresora de la lista."));

    // A search that finds nothing is neither an error nor a success, and it also clears the error
    // left by the refused test print.
    waitForTask(logic.run(PrinterSettingsLogic::Action::search));
    EXPECT_TRUE(logic.found().empty());
    EXPECT_FALSE(logic.errorText().has_value());
    EXPECT_FALSE(logic.successText().has_value());

    spooler->printers = {{QStringLiteral("EPSON_TM"), QStringLiteral("Epson TM-T20")}};
    waitForTask(logic.run(PrinterSettingsLogic::Action::search));
    ASSERT_EQ(logic.found().size(), 1U);
    logic.choosePrinter(logic.found().front());
    waitForTask(logic.run(PrinterSettingsLogic::Action::test));
    EXPECT_EQ(logic.successText(),
              QStringLiteral("Salió la prueba. Revisa que los acentos y la ñ se lean bien."));
    // Exactly one entry: the first test print was refused before anything reached the transport.
    EXPECT_EQ(spooler->sentTo, std::vector<QString>{QStringLiteral("EPSON_TM")});
    // The test printed with the working copy; the service has not taken it.
    EXPECT_EQ(printer->settings().link, PrinterLinkKind::none);
    // An edit takes the success message away, because it spoke of settings that are no longer the
    // ones shown.
    logic.setCut(true);
    EXPECT_FALSE(logic.successText().has_value());
}

TEST_F(PrinterSettingsTest, savingWritesTheFileThenHandsTheSettingsToTheService)
{
    PrinterSettingsLogic logic(*printer, QStringLiteral("Tienda"), settingsPath());
    logic.chooseLink(PrinterLinkKind::windows);
    // Typed with spaces to show that the stored port is trimmed, on the printer as well as in the
    // file.
    logic.setWindowsPort(QStringLiteral("  COM3 "));
    waitForTask(logic.run(PrinterSettingsLogic::Action::save));
    EXPECT_EQ(logic.successText(), QStringLiteral("Configuración guardada."));
    EXPECT_EQ(printer->settings().deviceId, QStringLiteral("COM3"));
    // Read through a second store on the same path, so the value comes from the disk and not from
    // the logic's memory. A typed port serves as both id and name.
    EXPECT_EQ(PrinterSettingsStore(settingsPath()).read().settings.deviceName, QStringLiteral("COM3"));

    // Nothing can be created under /proc on Linux, whatever the user's rights, so the write fails
    // without changing any permissions.
    PrinterSettingsLogic blocked(*printer, QStringLiteral("Tienda"),
                                 QStringLiteral("/proc/nowhere/impresora.json"));
    blocked.setWindowsPort(QStringLiteral("COM4"));
    waitForTask(blocked.run(PrinterSettingsLogic::Action::save));
    ASSERT_TRUE(blocked.errorText().has_value());
    EXPECT_TRUE(blocked.errorText()->startsWith(QStringLiteral("No se pudo hablar con la impresora. ")));
    // Still COM3, not COM4: the file is written first, and a failed write keeps the new settings
    // from the printer. The other order would leave it using settings that are lost at the next
    // start.
    EXPECT_EQ(printer->settings().deviceId, QStringLiteral("COM3"));
    // Reopened on a Windows port, the field shows it.
    EXPECT_EQ(PrinterSettingsLogic(*printer, {}, settingsPath()).windowsPortText(), QStringLiteral("COM3"));
}

TEST_F(PrinterSettingsTest, theScreenIsDrivenByItsKeys)
{
    PrinterSettingsScreen screen(*printer, QStringLiteral("Tienda"), settingsPath());
    QWidget *network = nullptr;
    // Short enough that the page scrolls.
    ASSERT_NO_FATAL_FAILURE(chooseNetworkByKeys(screen, QSize(800, 400), &network));
    QWidget *afterChoice = QApplication::focusWidget();
    ASSERT_NE(afterChoice, nullptr) << "choosing a connection by keyboard leaves the focus on the page";
    EXPECT_EQ(afterChoice->objectName(), QStringLiteral("printer-link-network"));
    EXPECT_NE(afterChoice, network) << "the page was drawn anew";
    // Deletions asked for with deleteLater() are carried out here, so a replaced row cannot linger
    // in the Tab order. `network` may dangle from this point on, which is why it is compared
    // above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::keyClick(afterChoice, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("printer-ip"))
        << "Tab goes from the chosen connection to the address";
    auto *ip = screen.findChild<QLineEdit *>(QStringLiteral("printer-ip"));
    ASSERT_NE(ip, nullptr);
    ip->setFocus();
    auto *view = screen.findChild<QScrollArea *>();
    ASSERT_NE(view, nullptr);
    // Scrolled so the address sits at the top of the view, as it does on a short window.
    view->ensureWidgetVisible(ip, 0, 0);
    // The position is measured inside the scrolled page, so it does not depend on the current
    // scroll. Taking 20 off leaves a strip of 20 pixels above the field; the scroll bar limits the
    // value to its own range.
    view->verticalScrollBar()->setValue(ip->mapTo(view->widget(), QPoint(0, 0)).y() - 20);
    const int scrolled = view->verticalScrollBar()->value();
    // At zero the later check that the page does not move would prove little, since a jump to the
    // top would go unnoticed.
    ASSERT_GT(scrolled, 0);
    // Typed quickly: each key goes where the focus is, the next one before any other event is
    // handled, and the screen redraws after each.
    for (const QChar typed : QStringLiteral("10.0.0.9")) {
        // Asked again for each key instead of typing straight into `ip`: a redraw that replaced
        // the field or dropped its focus would otherwise go unseen.
        QWidget *target = QApplication::focusWidget();
        ASSERT_EQ(target, ip) << "the typed field keeps the focus between keys";
        QTest::keyClick(target, typed.toLatin1());
    }
    // No port was typed, so the default 9100 completes the address.
    EXPECT_EQ(screen.logic().working().deviceId, QStringLiteral("10.0.0.9:9100"));
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled) << "the page does not move while typing";
    EXPECT_EQ(ip->text(), QStringLiteral("10.0.0.9"));
    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("printer-save")), Qt::LeftButton);
    // The save runs as a task, so the note appears some time after the click. The lookup is
    // repeated on each try because the note does not exist beforehand.
    ASSERT_TRUE(QTest::qWaitFor([&screen] {
        return screen.findChild<LNote *>(QStringLiteral("printer-success")) != nullptr;
    })) << "saving shows its success note";
    EXPECT_EQ(printer->settings().deviceId, QStringLiteral("10.0.0.9:9100"));

    // Optional pictures at three widths, written only when the variable names a folder. The events
    // are processed before each grab so that the layout has taken the new width.
    if (const QString sheets = qEnvironmentVariable("LUMARO_SHEETS_DIR"); !sheets.isEmpty()) {
        for (const int width : {360, 800, 1280}) {
            screen.resize(width, 1500);
            QCoreApplication::processEvents();
            screen.grab().save(QDir(sheets).filePath(QStringLiteral("printer-settings-%1.png").arg(width)));
        }
    }
}

// A page opened on a network printer, then placed in the window, is walked by Tab in reading order.
TEST_F(PrinterSettingsTest, aPageOpenedOnANetworkPrinterTabsFromTheConnectionToTheAddress)
{
    // Starts from the printer's current settings so that only the link and the device change. They
    // must be in place before the page is built, because it opens on what the printer holds.
    PrinterSettings settings = printer->settings();
    settings.link = PrinterLinkKind::network;
    settings.deviceId = QStringLiteral("12:9100");
    printer->setSettings(settings);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Built without a parent and adopted by the layout, which joins its widgets to the window's
    // focus chain; a Tab order set up during construction has to survive that. The window then
    // owns the page and deletes it.
    auto *screen = new PrinterSettingsScreen(*printer, QStringLiteral("Tienda"), settingsPath());
    layout->addWidget(screen);
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *network = screen->findChild<QWidget *>(QStringLiteral("printer-link-network"));
    ASSERT_NE(network, nullptr);
    network->setFocus();
    QStringList walked;
    // Each Tab goes to the widget the previous one reached, so the list records a real walk:
    // address, port, then the probe button.
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(walked, (QStringList{"printer-ip", "printer-port", "printer-probe"}));
}

// The focus ring is drawn inside a connection's row: its texts stand clear of it, where the ring
// covered their first letter before.
TEST_F(PrinterSettingsTest, theConnectionsTextsStandClearOfTheFocusRing)
{
    PrinterSettingsScreen screen(*printer, QStringLiteral("Tienda"), settingsPath());
    screen.resize(1280, 800);
    screen.show();
    // Lets the layout place the row and its title; before that their positions mean nothing. The
    // window need not be active, since only geometry is measured.
    QApplication::processEvents();
    for (const char *key : {"printer-link-windows", "printer-link-network"}) {
        SCOPED_TRACE(key);
        auto *row = screen.findChild<QWidget *>(QString::fromLatin1(key));
        ASSERT_NE(row, nullptr);
        auto *title = row->findChild<QWidget *>(QStringLiteral("row-title"));
        ASSERT_NE(title, nullptr);
        // The title's left edge in the row's own coordinates, in pixels, so the row's place on the
        // page does not matter.
        EXPECT_GE(title->mapTo(row, QPoint()).x(), 8);
    }
}

// The page's main action is saving: F12 does it wherever the keyboard is on the page, and so does
// Enter in the address fields, as on every other form of the register.
TEST_F(PrinterSettingsTest, f12AndEnterInAFieldSaveThePrinter)
{
    struct Row
    {
        const char *name;
        const char *field;
        Qt::Key key;
        const char *address;
    };
    // Each row has its own address because the printer is shared by all three: a key that saved
    // nothing would leave the previous row's address and fail the comparison.
    const Row rows[] = {{"F12 in the address", "printer-ip", Qt::Key_F12, "10.0.0.7"},
                        {"Enter in the port", "printer-port", Qt::Key_Return, "10.0.0.8"},
                        {"F12 on a connection", "printer-link-network", Qt::Key_F12, "10.0.0.9"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new page for each row, so a success note from the previous one cannot satisfy the
        // wait. From the second row on it opens with the address saved before.
        PrinterSettingsScreen screen(*printer, QStringLiteral("Tienda"), settingsPath());
        ASSERT_NO_FATAL_FAILURE(chooseNetworkByKeys(screen, QSize(1000, 700)));
        auto *ip = screen.findChild<QLineEdit *>(QStringLiteral("printer-ip"));
        ASSERT_NE(ip, nullptr);
        ip->setFocus();
        ip->selectAll();
        QTest::keyClicks(ip, QString::fromLatin1(row.address));
        // Looked up after typing, because the page redraws on each key and an earlier pointer to
        // the connection's row could be stale.
        auto *target = screen.findChild<QWidget *>(QString::fromLatin1(row.field));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QTest::keyClick(QApplication::focusWidget(), row.key);
        ASSERT_TRUE(QTest::qWaitFor([&screen] {
            return screen.findChild<LNote *>(QStringLiteral("printer-success")) != nullptr;
        })) << "the key saves";
        EXPECT_EQ(printer->settings().deviceId, QString::fromLatin1(row.address) + QStringLiteral(":9100"));
    }
}

// In the register's window a button that works a while ("Probar", "Imprimir prueba") is disabled
// until its answer: the keyboard comes back to it once the answer is in and stays in sight, so a
// second Enter tries again where the person can see it. The answer's note is scrolled into view as
// far as that allows: the test print's stands beside its button; a failed probe's stands a page
// below "Probar".
TEST_F(PrinterSettingsTest, aPrinterActionKeepsTheKeyboardAndShowsItsAnswerInView)
{
    // The network transport here is also a ListingTransport, and no machine answers behind it. The
    // probe is therefore expected to end in an error, while the test print goes through send() and
    // succeeds.
    PrinterSettings settings = printer->settings();
    settings.link = PrinterLinkKind::network;
    settings.deviceId = QStringLiteral("10.0.0.5:9100");
    printer->setSettings(settings);
    struct Row
    {
        const char *button;
        const char *note;
        // False means the note's place is not checked, not that it has to be out of view.
        bool answerInView;
    };
    for (const Row row :
         {Row{"printer-probe", "printer-error", false}, Row{"printer-test", "printer-success", true}}) {
        SCOPED_TRACE(row.button);
        QWidget window;
        window.resize(1280, 800);
        LOverlay::install(&window);
        auto *layout = new QVBoxLayout(&window);
        auto *screen = new PrinterSettingsScreen(*printer, QStringLiteral("Tienda"), settingsPath());
        layout->addWidget(screen);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto *button = screen->findChild<QWidget *>(QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([screen, &row] {
            return screen->findChild<LNote *>(QString::fromLatin1(row.note)) != nullptr;
        })) << "the action answers";
        // The note can exist before the layout, the returning focus and the scrolling have
        // settled, and handling one event may post another. Three turns let such chains run out
        // before anything is measured.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(row.button));
        auto *view = screen->findChild<QScrollArea *>();
        ASSERT_NE(view, nullptr);
        // Demands the whole control, not a part of it. In a viewport 700 high, a button 40 high at
        // y 680 would end at 720 and count as out of sight.
        const auto inView = [view](const QWidget *control) {
            return view->viewport()->rect().contains(
                QRect(control->mapTo(view->viewport(), QPoint()), control->size()));
        };
        EXPECT_TRUE(inView(focused)) << "the keyboard is out of sight";
        if (row.answerInView) {
            EXPECT_TRUE(inView(screen->findChild<LNote *>(QString::fromLatin1(row.note))))
                << "the answer is out of sight";
        }
    }
}
