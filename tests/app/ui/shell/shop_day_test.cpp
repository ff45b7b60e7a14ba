#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/database/app_database.h"
#include "data/settings/business_settings_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/cash/cash_rules.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "domain/sale/cart.h"
#include "l10n/locale_controller.h"
#include "services/data_location.h"
#include "services/json_file.h"
#include "session/register.h"
#include "startup/startup_state.h"
#include "startup/startup_view.h"
#include "support/escpos_text.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/raw_tcp_printer.h"
#include "support/screen_sheet.h"
#include "ticket/network_transport.h"
#include "ticket/printer_settings.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/sync_indicator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// A shop's first day on a fresh data folder, from the keyboard alone: start-up, the wizard, the
// first person, a shift, sales of every kind, a refund, a void, the owner's cut and a cashier's
// blind cut. Tickets and cut reports go to a raw network printer on this machine and are read back
// from the bytes it received.
struct ShopDayTest : ::testing::Test
{
    ShopDayTest()
        : folders(dir.path())
    {
        // Set up beforehand, as the settings screen would store it: a network printer that cuts.
        PrinterSettings settings;
        settings.link = PrinterLinkKind::network;
        settings.deviceId = printer.deviceId();
        settings.deviceName = QStringLiteral("Impresora de mostrador");
        settings.paper = PaperWidth::mm80;
        settings.cut = true;
        settings.openDrawer = true;
        PrinterSettingsStore(
            DataLocation(folders).archivo(QString::fromLatin1(PrinterSettingsStore::fileName)))
            .save(settings);

        StartupDependencies dependencies{folders, locale, currencies, clock, random};
        dependencies.appVersion = QStringLiteral("1.0.0");
        dependencies.makePrinter = [this](PrinterSettings stored) {
            PrinterTransports transports;
            transports.emplace(PrinterLinkKind::network, std::make_unique<NetworkTransport>());
            return std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console,
                                                    std::move(stored));
        };
        startup = std::make_unique<StartupState>(std::move(dependencies));
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new StartupView(*startup, QStringLiteral("1.0.0"));
        layout->addWidget(view);
        window.show();
        QApplication::setActiveWindow(&window);
        view->start();
    }

    ~ShopDayTest() override
    {
        delete view;
        startup.reset();
    }

    // The shown widget of that key, or none.
    QWidget *shown(const QString &key) const
    {
        for (QWidget *found : window.findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    bool waitFor(const QString &key) const
    {
        return QTest::qWaitFor([&] { return shown(key) != nullptr; }, 3000);
    }

    // A key pressed where the focus is, as a cashier types it.
    // A key pressed where the focus is (on the window when nothing has it), as a cashier types it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &window, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    void type(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClicks(focus != nullptr ? focus : &window, text);
        QCoreApplication::processEvents();
    }

    static QString focusKey()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
    }

    // Tab until the focus is on the control of that key; false when a whole round misses it.
    bool tabTo(const QString &key)
    {
        for (int presses = 0; presses < 40; ++presses) {
            if (QWidget *focus = QApplication::focusWidget()) {
                for (QWidget *at = focus; at != nullptr; at = at->parentWidget()) {
                    if (at->objectName() == key) {
                        return true;
                    }
                    if (at->isWindow()) {
                        break;
                    }
                }
            }
            press(Qt::Key_Tab);
        }
        return false;
    }

    Register &reg() const { return *startup->handedOver(); }
    Cart &cart() const { return startup->cart(); }
    qint64 sales() const { return scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"); }

    // The shop's goods, as the products screen would have stored them: milk by the piece and
    // cheese by the kilo, both with stock on hand.
    void stockProducts()
    {
        ProductDraft milk;
        milk.id = QStringLiteral("p-leche");
        milk.code = QStringLiteral("7501");
        milk.description = QStringLiteral("Leche entera 1 L");
        milk.price = 2500;
        milk.cost = 1800;
        ProductDraft cheese;
        cheese.id = QStringLiteral("p-queso");
        cheese.code = QStringLiteral("7502");
        cheese.description = QStringLiteral("Queso Oaxaca");
        cheese.unit = QStringLiteral("kg");
        cheese.price = 12000;
        cheese.cost = 9000;
        for (const ProductDraft &draft : {milk, cheese}) {
            saveProduct(reg().eventLog(), draft, std::nullopt, reg().recorder(),
                        [this](const Event &event) { reg().catalog().applyProductEvent(event); });
            reg().stock().adjust(draft.id, 20);
        }
    }

    // A cashier who is not an owner, and the blind cut for such people, as the staff and settings
    // screens would have stored them.
    void hireACashierWithBlindCuts()
    {
        QCoro::Task<Cashier> hiring =
            reg().cashiers().create(QStringLiteral("Beto"), QStringLiteral("7315"), QStringLiteral("Luna"));
        const Cashier hired = QCoro::waitFor(std::move(hiring));
        ASSERT_EQ(hired.role, CashierRole::cashier);
        CashRules rules = reg().settings().readCashRules();
        rules.blindCut = true;
        reg().settings().saveCashRules(rules);
    }

    // The PIN on the sign-in screen, then Enter: the drawer holds what the last cut left in it.
    void signInOnTheLastCutsFloat(const QString &pin)
    {
        ASSERT_TRUE(waitFor(QStringLiteral("login")));
        type(pin);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell()->gate() == ShellGate::openShift; }, 5000))
            << static_cast<int>(shell()->gate()) << " " << focusKey().toStdString();
        sheet(QStringLiteral("16-second-shift"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell()->gate() == ShellGate::selling; }, 5000));
    }

    // Types into the sale's capture field and presses Enter, as a scanner does.
    void scan(const QString &code)
    {
        QWidget *capture = shown(QStringLiteral("captura"));
        ASSERT_NE(capture, nullptr);
        QLineEdit *field = qobject_cast<QLineEdit *>(capture);
        field = field != nullptr ? field : capture->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->hasFocus())
            << "the capture field waits for the scanner; focus on " << focusKey().toStdString();
        type(code);
        press(Qt::Key_Return);
    }

    // "Exacto" and "Cobrar en efectivo" in the quick-cash area.
    void quickCashExact()
    {
        for (const char *key : {"billete-exacto", "cobrar"}) {
            // The area is drawn anew once the cart changes.
            ASSERT_TRUE(waitFor(QString::fromLatin1(key))) << key;
            QWidget *control = shown(QString::fromLatin1(key));
            ASSERT_NE(control, nullptr) << key;
            ASSERT_TRUE(tabTo(QString::fromLatin1(key))) << key << " focus on " << focusKey().toStdString();
            press(Qt::Key_Space);
            QCoreApplication::processEvents();
        }
    }

    RegisterShell *shell() const { return window.findChild<RegisterShell *>(); }

    // A fresh folder: the register asks how it works, and goes on alone.
    void enrol()
    {
        ASSERT_TRUE(waitFor(QStringLiteral("enrolamiento")));
        sheet(QStringLiteral("01-enrolment"));
        ASSERT_TRUE(tabTo(QStringLiteral("enrolamiento-continuar"))) << focusKey().toStdString();
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return startup->handedOver() != nullptr; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell() != nullptr; }, 3000));
        ASSERT_EQ(shell()->gate(), ShellGate::onboarding);
        sheet(QStringLiteral("02-wizard"));
    }

    // The wizard: the shop's name where it is asked, a grocery, the suggested modules and money,
    // an empty catalogue.
    void runTheWizard()
    {
        ASSERT_TRUE(tabTo(QStringLiteral("asistente-nombre")))
            << "a register without a server asks the shop's name";
        type(QStringLiteral("Abarrotes Lupita"));
        press(Qt::Key_Return);
        ASSERT_TRUE(tabTo(QStringLiteral("giro-grocery"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        ASSERT_TRUE(tabTo(QStringLiteral("catalogo-cero"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        sheet(QStringLiteral("03-wizard-done"));
        // Nothing leaves a register without a server: its count would grow for ever.
        QWidget *pill = shown(QStringLiteral("asistente-sincronizacion"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->accessibleName(), QStringLiteral("Sin servidor: nada sube hasta conectar uno"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell()->gate() == ShellGate::signIn; }, 3000))
            << static_cast<int>(shell()->gate());
        sheet(QStringLiteral("04-sign-in"));
        // Nobody comes down from a server: the sign-in opens on typing in the first person.
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("login-alta-aqui"); }, 3000))
            << focusKey().toStdString();
        EXPECT_EQ(reg().settings().read()->businessName, QStringLiteral("Abarrotes Lupita"));
    }

    // Nobody exists yet: the first person is typed at the register and signs in at once.
    void createTheFirstPersonAndOpenAShift()
    {
        ASSERT_TRUE(tabTo(QStringLiteral("login-alta-aqui"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor(QStringLiteral("alta-nombres")));
        const std::pair<const char *, const char *> person[] = {{"alta-nombres", "Ana"},
                                                                {"alta-apellidos", "Ruiz"},
                                                                {"alta-pin", "4821"},
                                                                {"alta-pin-otra-vez", "4821"}};
        for (const auto &[key, text] : person) {
            ASSERT_TRUE(tabTo(QString::fromLatin1(key))) << key;
            type(QString::fromLatin1(text));
        }
        sheet(QStringLiteral("05-first-person"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell()->gate() == ShellGate::openShift; }, 5000))
            << static_cast<int>(shell()->gate()) << " " << focusKey().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("fondo-MXN"); }, 3000))
            << focusKey().toStdString();

        // The shift opens on the counted float with one Enter.
        type(QStringLiteral("500"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell()->gate() == ShellGate::selling; }, 5000));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'shift.opened'"), 1)
            << "one Enter, one shift";
        sheet(QStringLiteral("06-selling"));
        const QList<SyncIndicator *> indicators = window.findChildren<SyncIndicator *>();
        const auto seen = std::find_if(indicators.begin(), indicators.end(),
                                       [](const SyncIndicator *indicator) { return indicator->isVisible(); });
        ASSERT_NE(seen, indicators.end()) << "the rail shows the sync";
        const SyncIndicator *sync = *seen;
        EXPECT_EQ(sync->accessibleName(), QStringLiteral("Sin servidor"));
        EXPECT_TRUE(sync->toolTip().startsWith(QStringLiteral("Sin servidor: nada sube hasta conectar uno")))
            << sync->toolTip().toStdString();
    }

    // First sale: two litres of milk by "2*code" and half a kilo of cheese by weight, paid exact
    // from the quick-cash area.
    void sellMilkByCountAndCheeseByWeight()
    {
        scan(QStringLiteral("2*7501"));
        scan(QStringLiteral("7502"));
        ASSERT_TRUE(waitFor(QStringLiteral("weight-dialog")));
        type(QStringLiteral("0.5"));
        press(Qt::Key_Return);
        ASSERT_EQ(cart().lines().size(), 2U);
        EXPECT_EQ(cart().total(), 11000);
        // Two pieces of milk and the bag of cheese, which is no piece: it says what it weighs.
        EXPECT_TRUE(shownTexts().contains(QStringLiteral("Subtotal · 2 piezas · 0.500 kg")))
            << shownTexts().join(QStringLiteral(" | ")).toStdString();
        sheet(QStringLiteral("07-first-sale"));
        quickCashExact();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sales() == 1 && printer.jobs().size() == 1; }, 5000))
            << sales() << " sales, " << printer.jobs().size() << " tickets";
        EXPECT_TRUE(cart().isEmpty());
        {
            const EscPosText ticket = EscPosText::read(printer.jobs().back());
            SCOPED_TRACE(ticket.lines.join(QLatin1Char('\n')).toStdString());
            EXPECT_FALSE(ticket.linesWith(QStringLiteral("Abarrotes Lupita")).isEmpty());
            EXPECT_FALSE(ticket.linesWith(QStringLiteral("Leche entera 1 L")).isEmpty());
            EXPECT_FALSE(ticket.linesWith(QStringLiteral("Queso Oaxaca")).isEmpty());
            EXPECT_FALSE(ticket.linesWith(QStringLiteral("110.00")).isEmpty());
            EXPECT_EQ(ticket.cuts, 1);
            EXPECT_EQ(ticket.drawerPulses, 1);
        }
    }

    // Second sale: F12 opens the payment panel, 100 typed, Enter and a second F12 at once.
    void payWithAHundredAndADoubleF12()
    {
        scan(QStringLiteral("7501"));
        press(Qt::Key_F12);
        ASSERT_TRUE(waitFor(QStringLiteral("cobro-importe")));
        sheet(QStringLiteral("08-payment-panel"));
        type(QStringLiteral("100"));
        press(Qt::Key_Return);
        press(Qt::Key_F12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sales() == 2 && printer.jobs().size() == 2; }, 5000))
            << sales() << " sales, " << printer.jobs().size() << " tickets";
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("cobro-importe")) == nullptr; }, 2000))
            << "the panel leaves the paid cart";
        EXPECT_EQ(sales(), 2) << "a double F12 records once";
        {
            const EscPosText ticket = EscPosText::read(printer.jobs().back());
            SCOPED_TRACE(ticket.lines.join(QLatin1Char('\n')).toStdString());
            EXPECT_FALSE(ticket.linesWith(QStringLiteral("100.00")).isEmpty()) << "what was handed over";
            EXPECT_FALSE(ticket.linesWith(QStringLiteral("75.00")).isEmpty()) << "the change";
        }
    }

    // Third sale: held while another customer pays, then resumed and paid.
    void holdAndResumeASale()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("captura"); }, 2000))
            << focusKey().toStdString();
        scan(QStringLiteral("3*7501"));
        press(Qt::Key_End);
        ASSERT_TRUE(waitFor(QStringLiteral("hold-dialog")));
        type(QStringLiteral("Mesa del fondo"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cart().isEmpty(); }, 2000));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_sales"), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("captura"); }, 2000))
            << focusKey().toStdString();
        press(Qt::Key_PageUp);
        ASSERT_TRUE(waitFor(QStringLiteral("held-sales-panel")));
        sheet(QStringLiteral("09-held-sales"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cart().lines().size() == 1; }, 2000));
        EXPECT_EQ(cart().total(), 7500);
        sheet(QStringLiteral("10-resumed"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("captura"); }, 2000))
            << focusKey().toStdString();
        quickCashExact();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sales() == 3 && printer.jobs().size() == 3; }, 5000));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_sales"), 0);
    }

    // A litre of the first sale comes back: F11, the ticket, the line, a reason.
    void refundALitreOfTheFirstSale()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("captura"); }, 2000))
            << focusKey().toStdString();
        press(Qt::Key_F11);
        ASSERT_TRUE(waitFor(QStringLiteral("devolucion-dialogo")));
        sheet(QStringLiteral("11-refund-picker"));
        QWidget *firstTicket = nullptr;
        for (QWidget *row : window.findChildren<QWidget *>()) {
            if (row->objectName().startsWith(QStringLiteral("devolucion-")) && row->isVisible()
                && row->objectName().endsWith(QStringLiteral("000001"))) {
                firstTicket = row;
            }
        }
        ASSERT_NE(firstTicket, nullptr) << "the first sale is offered";
        ASSERT_TRUE(tabTo(firstTicket->objectName())) << focusKey().toStdString();
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor(QStringLiteral("refund-dialog")));
        // The cheese was weighed: its line reads in kilos and is priced by the kilo.
        EXPECT_TRUE(shownTexts().contains(QStringLiteral("0.500 kg vendidos · $120.00 MXN/kg")))
            << shownTexts().join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(tabTo(QStringLiteral("refund-plus-p-leche"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(tabTo(QStringLiteral("refund-reason"))) << focusKey().toStdString();
        type(QStringLiteral("Caducada"));
        sheet(QStringLiteral("12-refund"));
        ASSERT_TRUE(tabTo(QStringLiteral("refund-confirm"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("refund-dialog")) == nullptr; }, 3000));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.refunded'"), 1);
        EXPECT_EQ(scalar("SELECT COALESCE(SUM(amount), 0) FROM cash_journal WHERE kind = 'refund'"), -2500);
    }

    // The owner's cut: the drawer holds the float and the day's cash less what the refund and the
    // void handed back; the report sells the day less the void.
    void cutTheOwnersShift()
    {
        ASSERT_NO_FATAL_FAILURE(cutTheShift({{QStringLiteral("MXN-bill-50000"), 1},
                                             {QStringLiteral("MXN-bill-10000"), 1},
                                             {QStringLiteral("MXN-bill-5000"), 1},
                                             {QStringLiteral("MXN-coin-1000"), 1}},
                                            QStringLiteral("4821"), QStringLiteral("15-owner-cut")));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'shift.closed'"), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return printer.jobs().size() == 4; }, 5000))
            << printer.jobs().size();
        expectReportFigures(EscPosText::read(printer.jobs().back()), {{"Esperado", "$660.00"},
                                                                      {"Contado", "$660.00"},
                                                                      {"Cuadra", "$0.00"},
                                                                      {"Efectivo", "$185.00"},
                                                                      {"Total vendido", "$185.00"},
                                                                      {"Fondo inicial", "$500.00"},
                                                                      {"Ventas en efectivo", "$160.00"},
                                                                      {"Debe haber", "$660.00"}});
    }

    // The cashier's shift ends in a blind cut: counted $520.00 against an expected $525.00, and
    // neither the screen nor the report says what was expected or what is missing.
    void sellAndCutBlindAsTheCashier()
    {
        ASSERT_NO_FATAL_FAILURE(signInOnTheLastCutsFloat(QStringLiteral("7315")));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'shift.opened'"), 2);
        scan(QStringLiteral("7501"));
        quickCashExact();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sales() == 4 && printer.jobs().size() == 5; }, 5000));
        ASSERT_NO_FATAL_FAILURE(
            cutTheShift({{QStringLiteral("MXN-bill-50000"), 1}, {QStringLiteral("MXN-bill-2000"), 1}},
                        QStringLiteral("7315"), QStringLiteral("17-blind-cut")));
        EXPECT_TRUE(closeScreenTexts.contains(QStringLiteral("$520.00 MXN"))) << "what was counted shows";
        for (const QString &text : std::as_const(closeScreenTexts)) {
            for (const QString &hidden :
                 {QStringLiteral("525"), QStringLiteral("5.00"), QStringLiteral("Esperado"),
                  QStringLiteral("Faltante"), QStringLiteral("Debe haber")}) {
                EXPECT_FALSE(text.contains(hidden)) << text.toStdString();
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return printer.jobs().size() == 6; }, 5000))
            << printer.jobs().size();
        {
            const EscPosText report = EscPosText::read(printer.jobs().back());
            expectReportFigures(report, {{"Contado", "$520.00"}});
            for (const QString &hidden : {QStringLiteral("525"), QStringLiteral("Esperado"),
                                          QStringLiteral("Faltante"), QStringLiteral("Debe haber")}) {
                EXPECT_TRUE(report.linesWith(hidden).isEmpty()) << hidden.toStdString();
            }
        }
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'shift.closed'"), 2);
    }

    // What the day left: one recorded sale each, the stock the sales took and the refund and void
    // gave back, the cash they brought and handed back.
    void expectWhatTheDayLeft() const
    {
        EXPECT_EQ(sales(), 4);
        EXPECT_EQ(scalar("SELECT COUNT(DISTINCT json_extract(payload, '$.receiptNumber')) FROM events "
                         "WHERE type = 'sale.recorded'"),
                  4);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.refunded'"), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.voided'"), 1);
        EXPECT_DOUBLE_EQ(reg().stock().quantity(QStringLiteral("p-leche")), 20 - 2 - 1 - 3 + 1 + 1 - 1);
        EXPECT_DOUBLE_EQ(reg().stock().quantity(QStringLiteral("p-queso")), 19.5);
        const std::pair<const char *, qint64> journal[] = {
            {"sale", 11000 + 2500 + 7500 + 2500}, {"refund", -2500}, {"void", -2500}};
        for (const auto &[kind, amount] : journal) {
            SQLite::Statement query(reg().database().connection(),
                                    "SELECT COALESCE(SUM(amount), 0) FROM cash_journal WHERE kind = ?");
            query.bind(1, kind);
            ASSERT_TRUE(query.executeStep());
            EXPECT_EQ(query.getColumn(0).getInt64(), amount) << kind;
        }
    }

    // "Cerrar turno" on the rail, the drawer counted piece by piece (tile key and pieces), the PIN
    // that closes it; the shell signs the cashier out and prints the report.
    void cutTheShift(const std::vector<std::pair<QString, int>> &pieces, const QString &pin,
                     const QString &sheetName)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("captura"); }, 2000))
            << focusKey().toStdString();
        ASSERT_TRUE(tabTo(QStringLiteral("rail-close-shift"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor(QStringLiteral("shift-close-screen")));
        for (const auto &[tile, count] : pieces) {
            ASSERT_TRUE(tabTo(tile)) << tile.toStdString() << " focus on " << focusKey().toStdString();
            type(QString::number(count));
        }
        sheet(sheetName);
        closeScreenTexts = shownTexts();
        ASSERT_TRUE(tabTo(QStringLiteral("close-shift"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor(QStringLiteral("pin-corte")));
        type(pin);
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell()->gate() == ShellGate::signIn; }, 3000))
            << static_cast<int>(shell()->gate());
    }

    // Each label of the cut report with its amount at the end of its line.
    static void expectReportFigures(const EscPosText &report,
                                    const std::vector<std::pair<const char *, const char *>> &figures)
    {
        SCOPED_TRACE(report.lines.join(QLatin1Char('\n')).toStdString());
        EXPECT_FALSE(report.linesWith(QStringLiteral("CORTE DE CAJA")).isEmpty());
        for (const auto &figure : figures) {
            const QString label = QString::fromUtf8(figure.first);
            const QString amount = QString::fromUtf8(figure.second);
            const bool found =
                std::any_of(report.lines.begin(), report.lines.end(), [&](const QString &line) {
                    return line.startsWith(label + QLatin1Char(' '))
                           && line.trimmed().endsWith(QLatin1Char(' ') + amount);
                });
            EXPECT_TRUE(found) << figure.first << " " << figure.second;
        }
    }

    // The texts a person reads on the shown screen.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto *label = qobject_cast<LTextLabel *>(widget)) {
                texts << label->text();
            } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                texts << button->text();
            }
        }
        return texts;
    }

    // The shown widget whose key ends so, or none: rows are keyed by the receipt number.
    QWidget *shownEndingWith(const QString &prefix, const QString &end) const
    {
        for (QWidget *found : window.findChildren<QWidget *>()) {
            if (found->isVisible() && found->objectName().startsWith(prefix)
                && found->objectName().endsWith(end)) {
                return found;
            }
        }
        return nullptr;
    }

    // F11, the picker's search to the sales history, the sale's row, "Cancelar venta" and a reason.
    void voidFromTheHistory(const QString &receiptEnd)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusKey() == QStringLiteral("captura"); }, 2000))
            << focusKey().toStdString();
        press(Qt::Key_F11);
        ASSERT_TRUE(waitFor(QStringLiteral("devolucion-dialogo")));
        ASSERT_TRUE(tabTo(QStringLiteral("devolucion-buscar"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor(QStringLiteral("sales-history")));
        QWidget *row = shownEndingWith(QStringLiteral("sale-row-"), receiptEnd);
        ASSERT_NE(row, nullptr) << "the sale is listed";
        // The list is one keyboard stop: the arrows walk to the sale and its detail follows.
        ASSERT_TRUE(tabTo(QStringLiteral("tabla-lista"))) << focusKey().toStdString();
        const auto detailOfTheSale = [&] {
            auto *title = static_cast<LTextLabel *>(shown(QStringLiteral("ticket-titulo")));
            return title != nullptr && title->text().endsWith(receiptEnd);
        };
        for (int presses = 0; presses < 20 && !detailOfTheSale(); ++presses) {
            press(Qt::Key_Down);
        }
        ASSERT_TRUE(detailOfTheSale());
        ASSERT_TRUE(waitFor(QStringLiteral("void-button")));
        sheet(QStringLiteral("13-history"));
        ASSERT_TRUE(tabTo(QStringLiteral("void-button"))) << focusKey().toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor(QStringLiteral("void-dialog")));
        type(QStringLiteral("Cobrada dos veces"));
        sheet(QStringLiteral("14-void"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("void-dialog")) == nullptr; }, 3000));
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("sales-history")) == nullptr; }, 3000));
    }

    qint64 scalar(const char *sql) const
    {
        SQLite::Statement query(reg().database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    void sheet(const QString &name)
    {
        // Rebuilt parts go first, as they do once the event loop turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        saveSheet(window, QStringLiteral("day-") + name);
    }

    QTemporaryDir dir;
    FakePlatformFolders folders;
    LocaleController locale;
    CurrencyCatalog currencies;
    FakeClock clock;
    FakeRandom random;
    FakeTimerFactory timers;
    std::ostringstream console;
    RawTcpPrinter printer;
    std::unique_ptr<StartupState> startup;
    QWidget window;
    StartupView *view = nullptr;
    // What the shift-close screen showed once the drawer was counted.
    QStringList closeScreenTexts;
};

TEST_F(ShopDayTest, aFirstDayFromTheWizardToTheBlindCutByKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(enrol());
    ASSERT_NO_FATAL_FAILURE(runTheWizard());
    ASSERT_NO_FATAL_FAILURE(createTheFirstPersonAndOpenAShift());
    stockProducts();
    ASSERT_NO_FATAL_FAILURE(sellMilkByCountAndCheeseByWeight());
    ASSERT_NO_FATAL_FAILURE(payWithAHundredAndADoubleF12());
    ASSERT_NO_FATAL_FAILURE(holdAndResumeASale());
    ASSERT_NO_FATAL_FAILURE(refundALitreOfTheFirstSale());

    // The second sale was rung up by mistake: it is voided from the sales history.
    ASSERT_NO_FATAL_FAILURE(voidFromTheHistory(QStringLiteral("000002")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.voided'"), 1);

    ASSERT_NO_FATAL_FAILURE(hireACashierWithBlindCuts());

    ASSERT_NO_FATAL_FAILURE(cutTheOwnersShift());
    ASSERT_NO_FATAL_FAILURE(sellAndCutBlindAsTheCashier());

    expectWhatTheDayLeft();
}

} // namespace
