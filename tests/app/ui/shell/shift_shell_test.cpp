/*
 * Drives the register's shell through opening and closing a shift with simulated keys and clicks,
 * then checks the outcome on three sides: the gate the shell stands at, the rows left in the
 * database, and what the window shows. Tests put a shell on a window of their own through the
 * fixture and sign the owner in. Signing in leads to the opening screen when no shift is open and
 * straight to selling when one is, so shifts, drawer balances and settings are prepared before it.
 * The register and its database are shared by the table rows of a test, so what one row writes is
 * still there for the next.
 */
#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "data/drawer/drawer_repository.h"
#include "data/services_sale/service_operation_store.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/business/business_settings.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"
#include "ui/shell/shift_close_flow.h"
#include "ui/shell/shift_opening.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// The shop's register with the shell and its real screens.
struct ShiftShellTest : ::testing::Test, ShopRegister
{
    // The window is the parent of both the wiring and the shell, so destroying it frees them. No
    // layout ties the shell to the window: it is sized by hand here, and a test that resizes the
    // window must resize the shell too.
    RegisterShell *shellOn(QWidget &window, QSize size = QSize(1280, 800))
    {
        window.resize(size);
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       &window);
        auto *shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart}, wiring->screens(), &window);
        shell->resize(window.size());
        window.show();
        // Keyboard focus belongs to the active window, so without this the focus checks and typed
        // keys would have nothing to land on. The short wait after it lets the event loop handle
        // the show and layout events.
        QApplication::setActiveWindow(&window);
        QTest::qWait(30);
        return shell;
    }

    // Reads the first column of the first row. -1 means the query gave no row, which cannot be
    // mistaken for a count; a NULL column reads as 0.
    qint64 scalar(const char *sql)
    {
        SQLite::Statement query(reg->database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    // Collects the toasts found anywhere under the window, so comparing the list with a single
    // message also proves that no second toast was raised.
    static QStringList toasts(QWidget &window)
    {
        QStringList messages;
        for (LToast *toast : window.findChildren<LToast *>()) {
            messages << toast->message();
        }
        return messages;
    }

    Cart cart;
};

} // namespace

TEST_F(ShiftShellTest, oneEnterOnTheOpeningOpensOneShift)
{
    struct Row
    {
        const char *name;
        // Gets both controls, so that a row can mix keyboard and mouse; the button may be null
        // when the lookup finds none.
        std::function<void(QLineEdit &field, QAbstractButton *button)> press;
    };
    const Row rows[] = {
        {"one Enter", [](QLineEdit &field, QAbstractButton *) { QTest::keyClick(&field, Qt::Key_Return); }},
        {"Enter twice quickly",
         [](QLineEdit &field, QAbstractButton *) {
             // The first Enter can replace the opening screen and delete the field. The guarded
             // pointer then turns null, where a plain reference would dangle on the second key.
             const QPointer<QLineEdit> alive(&field);
             QTest::keyClick(&field, Qt::Key_Return);
             if (alive) {
                 QTest::keyClick(alive, Qt::Key_Return);
             }
         }},
        {"Enter and a click on the button",
         [](QLineEdit &field, QAbstractButton *button) {
             const QPointer<QAbstractButton> alive(button);
             QTest::keyClick(&field, Qt::Key_Return);
             // The button can outlive the first Enter and already be hidden; a cashier could not
             // click it then, so the second press is skipped.
             if (alive && alive->isVisible()) {
                 QTest::mouseClick(alive, Qt::LeftButton);
             }
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Events of earlier rows stay in the table, so the check is on the difference. If the
        // first row starts at n, the third starts at n + 2 and must end at n + 3.
        const qint64 openedBefore = scalar("SELECT count(*) FROM events WHERE type = 'shift.opened'");
        {
            // The inner block destroys this window and its shell before the shift is closed below,
            // so the next row starts with a new shell.
            QWidget window;
            RegisterShell *shell = shellOn(window);
            shell->signIn(owner);
            ASSERT_EQ(shell->gate(), ShellGate::openShift);
            auto *field = window.findChild<QLineEdit *>(QStringLiteral("fondo-MXN"));
            ASSERT_NE(field, nullptr);
            QTest::keyClicks(field, QStringLiteral("500"));
            row.press(*field, window.findChild<QAbstractButton *>(QStringLiteral("open-shift-submit")));
            // A fixed wait, not one that ends when the gate changes: a second opening needs time
            // to show up in the counts.
            QTest::qWait(100);

            EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'shift.opened'") - openedBefore, 1);
            EXPECT_EQ(scalar("SELECT count(*) FROM shifts WHERE closed_at IS NULL"), 1);
            EXPECT_EQ(shell->gate(), ShellGate::selling);
        }
        // Closes the shift directly in the repository, since the next row expects the opening
        // screen and would otherwise go straight to selling.
        if (const std::optional<Shift> open = reg->shifts().currentOpen()) {
            reg->shifts().close(open->id, open->openingFloat);
        }
    }
}

TEST_F(ShiftShellTest, aCloseTheDatabaseRefusesWritesNothingAndSaysTheShiftIsStillOpen)
{
    const Shift shift = recordShiftOpening(*reg, owner, 50000);
    // The drawer is known to hold the same 500.00 as the float, in cents, so a close that counts
    // nothing is short by 50000.
    reg->drawer().setBalance({{QStringLiteral("MXN"), 50000}}, QStringLiteral("Luz"));
    QWidget window;
    RegisterShell *shell = shellOn(window);
    shell->signIn(owner);
    ASSERT_EQ(shell->gate(), ShellGate::selling);
    // Starts the close, lets its screen appear, clicks the button, types the PIN if it is asked
    // for, and only then waits for the result. The flow needs the event loop to turn between these
    // steps. It uses EXPECT because ASSERT returns without a value, which a lambda returning bool
    // cannot do.
    const auto closeWithThePin = [&] {
        QCoro::Task<bool> flow = closeShiftFlow(QPointer<RegisterShell>(shell), shift);
        QTest::qWait(60);
        auto *button = window.findChild<QAbstractButton *>(QStringLiteral("close-shift"));
        EXPECT_NE(button, nullptr);
        if (button != nullptr) {
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::qWait(60);
        }
        if (auto *pin = window.findChild<QLineEdit *>(QStringLiteral("pin"))) {
            QTest::keyClicks(pin, QStringLiteral("4821"));
        }
        return waitForTask(std::move(flow));
    };
    // The drawer is counted empty, so the close takes a shortage out before its own event.
    reg->database().connection().exec("CREATE TRIGGER refused BEFORE INSERT ON events WHEN NEW.type = "
                                      "'shift.closed' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");

    // RAISE(ABORT) undoes only the refused insert, not earlier statements of the same transaction.
    // The shortage written before it disappears only if the whole close is rolled back, which the
    // checks below establish.
    EXPECT_FALSE(closeWithThePin());

    EXPECT_EQ(toasts(window), QStringList{shiftCloseFailedText()});
    EXPECT_EQ(shiftCloseFailedText(),
              QStringLiteral("No se pudo cerrar el turno: no se anotó nada del corte y "
                             "el turno sigue abierto. Inténtalo otra vez."));
    ASSERT_TRUE(reg->shifts().currentOpen().has_value());
    EXPECT_EQ(reg->shifts().currentOpen()->id, shift.id);
    EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements"), 0) << "no shortage";
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type IN ('shift.closed', 'register.cash_movement')"),
              0);
    // The drawer's balance has to survive as well: were it left at 0, the next attempt would find
    // no shortage to take out.
    EXPECT_EQ(reg->drawer().knownBalance(), (std::map<QString, qint64>{{QStringLiteral("MXN"), 50000}}));
    EXPECT_EQ(shell->gate(), ShellGate::selling);
    saveSheet(window, QStringLiteral("shift-close-refused-1280"));
    window.resize(500, 800);
    shell->resize(window.size());
    QTest::qWait(60);
    saveSheet(window, QStringLiteral("shift-close-refused-500"));
    window.resize(1280, 800);
    shell->resize(window.size());

    // The second attempt uses the same shell and shift, so it also shows that the refused one left
    // nothing in the way. One shortage, not two, and a balance going from 50000 to 0 are the
    // proof.
    reg->database().connection().exec("DROP TRIGGER refused");
    EXPECT_TRUE(closeWithThePin());
    EXPECT_FALSE(reg->shifts().currentOpen().has_value());
    EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements WHERE reason = 'shortage'"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'shift.closed'"), 1);
    EXPECT_EQ(reg->drawer().knownBalance(), (std::map<QString, qint64>{{QStringLiteral("MXN"), 0}}));
}

TEST_F(ShiftShellTest, aServiceApprovedWhileNoShiftWasOpenPutsItsCashInTheNextShiftOpened)
{
    // A top-up sold in an earlier shift and known approved only after its close.
    ServiceOperationStore operations(reg->database().connection(), clock);
    ServiceProduct topup;
    topup.code = QStringLiteral("TELCEL100");
    topup.carrier = QStringLiteral("Telcel");
    topup.name = QStringLiteral("Telcel $100");
    topup.amount = 10000;
    const QString id = QStringLiteral("01MA0BERQZ7YV1T9D2K4H6J8NP");
    operations.create(id, topup, QStringLiteral("5512345678"), 10000, std::nullopt);
    ServiceOperation approved;
    // The same id as the operation created above, so that the answer is stored against it.
    approved.id = id;
    approved.status = OperationStatus::approved;
    approved.productCode = topup.code;
    approved.productName = topup.name;
    approved.carrier = topup.carrier;
    approved.reference = QStringLiteral("5512345678");
    approved.amount = 10000;
    approved.authorizationCode = QStringLiteral("A-77");
    // The approval is stored while no shift is open, so there is no open shift yet for its cash to
    // belong to.
    operations.saveResponse(approved);

    QWidget window;
    RegisterShell *shell = shellOn(window);
    shell->signIn(owner);
    ASSERT_EQ(shell->gate(), ShellGate::openShift);
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("fondo-MXN"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("500"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(100);
    const std::optional<Shift> opened = reg->shifts().currentOpen();
    ASSERT_TRUE(opened);

    SQLite::Statement deposit(reg->database().connection(),
                              "SELECT shift_id, amount, counterparty FROM cash_movements "
                              "WHERE reason = 'service_sale'");
    ASSERT_TRUE(deposit.executeStep());
    // The deposit carries the id of the shift just opened, though the sale came before it.
    EXPECT_EQ(deposit.getColumn(0).getString(), opened->id.toStdString());
    EXPECT_EQ(deposit.getColumn(1).getInt64(), 10000);
    // The counterparty is the product's name and the phone number topped up, joined by a middle
    // dot.
    EXPECT_EQ(deposit.getColumn(2).getString(), "Telcel $100 · 5512345678");
    // A second step without a row means the query matched exactly one deposit.
    EXPECT_FALSE(deposit.executeStep()) << "one deposit";
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'service.sold'"), 1);
}

// The opening float typed at the register keeps the keyboard: Tab from it reaches the quick amounts
// below it and Shift+Tab comes back to it, what was typed still there, and Enter opens the shift.
TEST_F(ShiftShellTest, theOpeningFloatKeepsTheKeyboardAcrossTabAndShiftTab)
{
    QWidget window;
    LOverlay::install(&window);
    RegisterShell *shell = shellOn(window);
    shell->signIn(owner);
    ASSERT_EQ(shell->gate(), ShellGate::openShift);
    QTest::qWait(60);
    EXPECT_EQ(focusedControl(), QStringLiteral("fondo-MXN")) << "the opening starts in its float";
    typeAtTheWindow(window, QStringLiteral("450"));
    keyAtTheWindow(window, Qt::Key_Tab);
    // Only the prefix is compared, so the test does not depend on which quick amount comes first.
    EXPECT_TRUE(focusedControl().startsWith(QStringLiteral("fondo-rapido-")))
        << focusedControl().toStdString();
    keyAtTheWindow(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedControl(), QStringLiteral("fondo-MXN"));
    // The cast gives null when nothing has the focus or when it is on something other than a line
    // edit, and the next line stops the test there.
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("450"));
    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->gate() == ShellGate::selling; }, 3000));
    // The float is kept in cents: 450 typed becomes 45000.
    EXPECT_EQ(reg->shifts().currentOpen()->openingFloat, 45000);
}

// "Abre tu turno" opens with the keyboard on what the cashier does first, at both sizes: the float
// typed by hand, or the confirmation of the drawer the last close left, ringed. At 800 × 600 it
// opened with nothing focused. The way to work without a shift is reached by Tab from there.
TEST_F(ShiftShellTest, theOpeningStartsOnItsFirstControlAndTabReachesWorkWithoutAShift)
{
    LFocusRing ring;
    struct Row
    {
        const char *name;
        QSize size;
        bool drawerKnown;
        const char *first;
    };
    // The order matters: the balance set for the third row stays in the database and nothing
    // clears it, so the rows that type the float by hand must come first.
    const Row rows[] = {
        {"float by hand, 1280", {1280, 800}, false, "fondo-MXN"},
        {"float by hand, 800", {800, 600}, false, "fondo-MXN"},
        {"drawer known, 1280", {1280, 800}, true, "open-shift-submit"},
        {"drawer known, 800", {800, 600}, true, "open-shift-submit"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.drawerKnown) {
            reg->drawer().setBalance({{QStringLiteral("MXN"), 50000}}, QStringLiteral("Luz"));
        }
        QWidget window;
        LOverlay::install(&window);
        RegisterShell *shell = shellOn(window, row.size);
        shell->signIn(owner);
        ASSERT_EQ(shell->gate(), ShellGate::openShift);
        QTest::qWait(100);
        EXPECT_EQ(focusedControl(), QString::fromLatin1(row.first));
        // Applies to the rows that start on the submit button; on the float field the cast is null
        // and the ring is not checked.
        if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget())) {
            EXPECT_TRUE(LFocusRing::isShownOn(button)) << "the keyboard shows where it is";
        }
        saveSheet(window, QStringLiteral("apertura-%1-%2")
                              .arg(row.drawerKnown ? "conocida" : "fondo")
                              .arg(row.size.width()));
        EXPECT_TRUE(tabAtTheWindowTo(window, QStringLiteral("open-shift-without")));
    }
}

// Managing without a shift, the sale screen's banner names only the modules the shop has on.
TEST_F(ShiftShellTest, theNoShiftBannerNamesOnlyTheModulesThatAreOn)
{
    struct Row
    {
        const char *name;
        // These switch inventario, clientes and compras in the expected line; productos and
        // reportes are named in every row.
        bool inventory, customers, suppliers;
        const char *line;
    };
    const Row rows[] = {
        {"every module on", true, true, true,
         "Puedes gestionar productos, inventario, clientes, compras y reportes. Para vender, abre el turno."},
        {"every module off", false, false, false,
         "Puedes gestionar productos y reportes. Para vender, abre el turno."},
        {"customers alone", false, true, false,
         "Puedes gestionar productos, clientes y reportes. Para vender, abre el turno."},
        {"inventory and purchases", true, false, true,
         "Puedes gestionar productos, inventario, compras y reportes. Para vender, abre el turno."},
    };
    for (const Row &row : rows) {
        // Changes a copy of the stored settings, so the other fields are saved back as they were.
        // All three switches are written each time, so nothing carries over from the row before,
        // and the save comes before the shell is built.
        BusinessSettings settings = *reg->settings().read();
        settings.inventoryEnabled = row.inventory;
        settings.customersEnabled = row.customers;
        settings.suppliersEnabled = row.suppliers;
        reg->settings().save(settings);
        for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(size.width()));
            QWidget window;
            LOverlay::install(&window);
            RegisterShell *shell = shellOn(window, size);
            shell->signIn(owner);
            ASSERT_EQ(shell->gate(), ShellGate::openShift);
            auto *without = window.findChild<QAbstractButton *>(QStringLiteral("open-shift-without"));
            ASSERT_NE(without, nullptr);
            without->click();
            QTest::qWait(50);
            auto *banner = window.findChild<QWidget *>(QStringLiteral("sin-turno"));
            ASSERT_NE(banner, nullptr);
            QStringList texts;
            for (const LTextLabel *label : banner->findChildren<LTextLabel *>()) {
                texts << label->text();
            }
            // The list is searched for a whole label, not part of one, so a banner naming one
            // module too many fails just as one naming too few.
            EXPECT_TRUE(texts.contains(QString::fromUtf8(row.line)))
                << texts.join(QLatin1Char('|')).toStdString();
            // The loop variable refers to the array element itself, so subtracting the array's
            // start gives the row's index: the third row at 800 wide is saved as
            // sin-turno-2-800.png.
            window.grab().save(QStringLiteral("/tmp/sin-turno-%1-%2.png").arg(&row - rows).arg(size.width()));
        }
    }
}
