/*
 * Runs the sign-in and sign-out rules of a shared till through a real RegisterShell, then checks
 * the sentences those flows show. The fixture builds a register, cart, window and shell; its tests
 * open a shift for Ana, pass cashiers through admitCashier and signOutCashier, and read the
 * outcome from the drawer, the held sales, the cart and the toast. The shift is opened before
 * anyone is admitted, because both the refusal and the pause depend on whose shift is open. The
 * text tests at the end need no shell and compare built strings with literal Spanish ones.
 */
#include "ui/shell/pause_flows.h"

#include "data/drawer/drawer_repository.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/sales/sale_recorder.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/shell/register_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

Cashier person(const char *id, const char *name, CashierRole role)
{
    Cashier cashier;
    cashier.id = QString::fromUtf8(id);
    cashier.name = QString::fromUtf8(name);
    cashier.role = role;
    return cashier;
}

// Six rounds rather than one, because handling an event can post further events that a single
// round may leave waiting.
void settlePause()
{
    for (int turn = 0; turn < 6; ++turn) {
        QApplication::processEvents();
    }
}

struct PauseFlowsTest : ::testing::Test
{
    // Onboarding is marked done before the shell exists, so the shell does not stop at the set-up
    // gate.
    PauseFlowsTest()
    {
        shop.reg->settings().markOnboardingDone();
        window.resize(1280, 800);
        LOverlay::install(&window);
        shell = new RegisterShell(ShellInputs{.reg = *shop.reg, .cart = cart}, ShellScreens{}, &window);
        shell->resize(window.size());
        window.show();
        rice = shop.addProduct(QStringLiteral("p-arroz"), QStringLiteral("Arroz 1 kg"), 5000, 2100, 50);
    }

    // Changes one flag and saves the whole record back, so the other settings keep their values.
    // Settings must already be stored, since the result of read() is dereferenced.
    void useShifts(bool enabled)
    {
        BusinessSettings settings = *shop.reg->settings().read();
        settings.shiftsEnabled = enabled;
        shop.reg->settings().save(settings);
    }

    // ASSERT_NE returns from this helper alone: a missing button is recorded as a fatal failure
    // with its key, and the calling test goes on with its next line.
    void click(const char *key)
    {
        auto *button = window.findChild<QAbstractButton *>(QString::fromUtf8(key));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
        settlePause();
    }

    // Empty when there is no toast, so a comparison fails with readable text instead of following
    // a null pointer.
    QString toastText()
    {
        auto *toast = window.findChild<LToast *>();
        return toast != nullptr ? toast->message() : QString();
    }

    // Declaration order matters. Members are destroyed in reverse, so window goes first and
    // deletes its child shell while the cart and the register that the shell works on still exist.
    SaleTestRegister shop;
    Cart cart;
    QWidget window;
    RegisterShell *shell = nullptr;
    Product rice;
    const Cashier ana = person("c-ana", "Ana", CashierRole::cashier);
    const Cashier beto = person("c-beto", "Beto", CashierRole::cashier);
    const Cashier luz = person("c-luz", "Luz", CashierRole::admin);
};

} // namespace

TEST_F(PauseFlowsTest, onlyTheShiftsCashierOrAnAdministratorMayEnter)
{
    shop.reg->shifts().open(ana.id, ana.name, 50000);

    EXPECT_FALSE(admitCashier(*shell, beto));
    EXPECT_FALSE(shell->cashier().has_value());
    EXPECT_EQ(shell->loginGeneration(), 1) << "the sign-in screen starts afresh";
    EXPECT_EQ(toastText(),
              QStringLiteral("Esta caja tiene abierto el turno de Ana. Sólo Ana o un administrador "
                             "pueden entrar; cuando haga su corte, podrás abrir el tuyo."));

    // Signing out at the end of each turn makes the next admission start with nobody signed in.
    for (const Cashier &allowed : {ana, luz}) {
        SCOPED_TRACE(allowed.name.toStdString());
        EXPECT_TRUE(admitCashier(*shell, allowed));
        EXPECT_EQ(shell->cashier()->id, allowed.id);
        shell->signOut();
    }

    // Ana's shift is still open here, so it is the setting alone that lets Beto in.
    useShifts(false);
    EXPECT_TRUE(admitCashier(*shell, beto)) << "without shifts nobody is refused";
}

// Signing out does two things for the shift's own cashier: the cart's line moves to a held sale
// tied to the shift, and a pause with her id is written to the drawer.
TEST_F(PauseFlowsTest, theShiftsCashierLeavesAPauseAndParksTheTicket)
{
    const Shift shift = shop.reg->shifts().open(ana.id, ana.name, 50000);
    admitCashier(*shell, ana);
    cart.add(rice, 1);

    signOutCashier(*shell);

    EXPECT_TRUE(cart.isEmpty());
    const std::vector<HeldSale> held = shop.reg->heldSales().list();
    // Asserted, not just expected, because held[0] below would read past the end of an empty
    // vector.
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].label, QStringLiteral("Pausa de Ana"));
    EXPECT_EQ(held[0].shiftId, shift.id);
    ASSERT_TRUE(shop.reg->drawer().readPause().has_value());
    EXPECT_EQ(shop.reg->drawer().readPause()->cashierId, ana.id);
    EXPECT_FALSE(shell->cashier().has_value());

    // Back from her own pause: the pause ends, the parked ticket waits among the held sales.
    admitCashier(*shell, ana);
    settlePause();
    EXPECT_FALSE(shop.reg->drawer().readPause().has_value());
    EXPECT_EQ(shop.reg->heldSales().list().size(), 1U);
    EXPECT_EQ(LOverlay::of(&window)->routes().size(), 0) << "nobody sold meanwhile: no welcome back";
}

// Each row misses one condition for a pause: Luz is not the cashier of the open shift, and Ana is,
// but shifts are switched off. The cart then keeps its line, and neither a pause nor a held sale
// appears.
TEST_F(PauseFlowsTest, anyoneElseLeavesTheCartAndNoPause)
{
    struct Row
    {
        const char *name;
        bool shifts;
        Cashier who;
    };
    const Row rows[] = {{"an administrator in another's shift", true, luz},
                        {"shifts not in use", false, ana}};
    shop.reg->shifts().open(ana.id, ana.name, 50000);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        useShifts(row.shifts);
        admitCashier(*shell, row.who);
        // Signing out leaves the line in the cart here, so without this the second row would start
        // with the first row's rice.
        cart.clear();
        cart.add(rice, 1);
        signOutCashier(*shell);
        EXPECT_EQ(cart.lines().size(), 1U);
        EXPECT_FALSE(shop.reg->drawer().readPause().has_value());
        EXPECT_TRUE(shop.reg->heldSales().list().empty());
    }
}

TEST_F(PauseFlowsTest, comingBackTellsWhatOthersChargedAndRecordsTheCount)
{
    const Shift shift = shop.reg->shifts().open(ana.id, ana.name, 50000);
    admitCashier(*shell, ana);
    signOutCashier(*shell);
    // Puts the sale later than the start of the pause rather than at the same clock reading.
    shop.clock.advanceSeconds(60);
    // A sale by someone whose name it does not carry.
    Cart other;
    other.add(rice, 1);
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = 5000;
    // Recorded through its own cart, without passing through the shell, as a charge made in Ana's
    // shift during her pause. The empty name is what makes the text below say "Otra persona".
    SaleRecorder(saleRecorderStoresOf(*shop.reg), nullptr)
        .record(
            SaleToRecord{&other, {cash}, 0, person("c-x", "", CashierRole::admin), shift.id, nullptr, {}});

    admitCashier(*shell, ana);
    settlePause();

    auto *line = window.findChild<LTextLabel *>(QStringLiteral("pausa-cobro"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Otra persona cobró 1 ticket: $50.00 MXN en efectivo."));
    click("pausa-contar");
    click("pausa-conteo-listo");

    const std::vector<DrawerCheck> checks = shop.reg->drawer().checks(shift.id);
    ASSERT_EQ(checks.size(), 1U);
    EXPECT_EQ(checks[0].by, QStringLiteral("Ana"));
    EXPECT_EQ(checks[0].counted, 0);
    // The 50000 the shift opened with plus the 5000 taken in cash gives 55000. The count is 0
    // because the test confirms it without typing an amount.
    EXPECT_EQ(checks[0].expected, 55000);
    EXPECT_EQ(toastText(), QStringLiteral("Quedó anotado; el dueño lo revisa en tu corte."));
}

// Amounts are in cents: 123456 reads $1,234.56 and 1 reads $0.01. Other forms of payment are left
// out when they are 0, while cash of 0 is still written as $0.00.
TEST(PauseTexts, aChargeByAnotherCashierReadsAsOneSentence)
{
    CurrencyCatalog currencies;
    struct Row
    {
        ChargeByOther charge;
        const char *expected;
    };
    // ChargeByOther is filled by position: who charged, how many tickets, cash, and other
    // payments.
    const Row rows[] = {
        {{QStringLiteral("Otra persona"), 1, 5000, 0},
         "Otra persona cobró 1 ticket: $50.00 MXN en efectivo."},
        {{QStringLiteral("Beto"), 2, 0, 8000},
         "Beto cobró 2 tickets: $0.00 MXN en efectivo y $80.00 MXN con otras formas de pago."},
        {{QStringLiteral("Luz"), 3, 123456, 1},
         "Luz cobró 3 tickets: $1,234.56 MXN en efectivo y $0.01 MXN con otras formas de pago."},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(chargeByOtherLine(row.charge, currencies), QString::fromUtf8(row.expected));
    }
}

// The lines flag tells whether the cart holds anything. For a pause it adds the sentence about the
// waiting ticket; signing out and switching cashier are tried with lines too, and their messages
// do not mention it. The button keys stay the same across the rows, so a dialog's buttons can be
// found without knowing which exit opened it.
TEST(PauseTexts, eachWayOutAsksItsOwnQuestion)
{
    struct Row
    {
        SaleExit exit;
        bool lines;
        const char *title, *message, *confirm;
    };
    const Row rows[] = {
        {SaleExit::pause, false, "¿Pausar la caja?",
         "El turno sigue abierto. Solo tú, un administrador o el dueño pueden volver a entrar.",
         "Pausar caja"},
        {SaleExit::pause, true, "¿Pausar la caja?",
         "El turno sigue abierto. Solo tú, un administrador o el dueño pueden volver a entrar. Este ticket "
         "queda "
         "en espera.",
         "Pausar caja"},
        {SaleExit::signOut, true, "¿Cerrar sesión?", "Vas a regresar a la pantalla de acceso.",
         "Cerrar sesión"},
        {SaleExit::switchCashier, true, "Cambiar de cajero", "Regresa al inicio sin cerrar el turno.",
         "Cambiar de cajero"},
    };
    for (const Row &row : rows) {
        const LConfirmSpec spec = exitConfirmation(row.exit, row.lines);
        EXPECT_EQ(spec.title, QString::fromUtf8(row.title));
        EXPECT_EQ(spec.message, QString::fromUtf8(row.message));
        EXPECT_EQ(spec.confirmLabel, QString::fromUtf8(row.confirm));
        EXPECT_EQ(spec.confirmKey, QStringLiteral("salir-confirmar"));
        EXPECT_EQ(spec.cancelKey, QStringLiteral("salir-cancelar"));
    }
}
