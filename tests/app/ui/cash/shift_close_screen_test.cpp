/*
 * Runs the whole shift close screen inside a window, typing and clicking as a cashier would, and
 * checks what it shows and what it hands to its callbacks. CloseScreenTest feeds it fixed drawers
 * and a scripted PIN answer, so no database takes part. ClosePinTest instead uses a real register
 * to check whose PIN may close and when the check locks. The last tests lay the screen out at two
 * window sizes and look for controls out of reach and for cut or split texts.
 */
#include "ui/cash/shift_close_screen.h"

#include "cash_test_register.h"
#include "data/cashiers/cashier_repository.h"
#include "data/cashiers/cashier_types.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "support/window_reach.h"
#include "ui/cash/shift_close_pin_prompt.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// The screen awaits its PIN check, so the scripted answer has to be a task too; this one finishes
// without waiting on anything.
QCoro::Task<bool> answer(bool accepted)
{
    co_return accepted;
}

// Reports a missing widget but cannot stop the test, since it returns a value. Callers that use
// the pointer for more than one quick check assert on it themselves.
template <typename T> T *find(QWidget &root, const QString &key)
{
    T *found = root.findChild<T *>(key);
    EXPECT_NE(found, nullptr) << key.toStdString();
    return found;
}

QStringList textsUnder(QWidget &root)
{
    QStringList texts;
    for (const LTextLabel *label : root.findChildren<LTextLabel *>()) {
        // Visibility is judged relative to root, so a label on a hidden part of the screen is left
        // out even though findChildren() still returns it.
        if (label->isVisibleTo(&root)) {
            texts << label->text();
        }
    }
    return texts;
}

void pressKey(QWidget &root, const QString &key)
{
    auto *button = find<QAbstractButton>(root, key);
    ASSERT_NE(button, nullptr);
    // A click on a disabled button is silently ignored; without this check the test would fail
    // later, at some unrelated expectation.
    ASSERT_TRUE(button->isEnabled()) << key.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

// Adds to what the tile already holds, without selecting it first, so a tile is meant to be typed
// into once per screen.
void typeIntoClose(QWidget &root, const QString &tileKey, const QString &text)
{
    auto *tile = find<QWidget>(root, tileKey);
    ASSERT_NE(tile, nullptr);
    QTest::keyClicks(tile->findChild<QLineEdit *>(), text);
    QApplication::processEvents();
}

struct CloseScreenTest : ::testing::Test
{
    CloseScreenTest()
    {
        window.resize(1280, 800);
        // The PIN prompt opens in the window's overlay and not inside the screen, so the overlay
        // has to be in place before a close is attempted. This is also why the tests look for the
        // prompt under window.
        LOverlay::install(&window);
    }

    // The returned screen is a child of window, which deletes it at the end of the test. Tests
    // that show several screens in a row delete each one themselves, which also detaches it from
    // the window.
    ShiftCloseScreen *show(bool blind)
    {
        ShiftCloseScreenInput input;
        input.blind = blind;
        input.cashierName = QStringLiteral("Luz Vega");
        input.subtitle = QStringLiteral("Desde 9:05 · 12 tickets");
        input.canPrint = true;
        input.openingFloat = 50000;
        // The peso lines add up to the expected amount, 50000 + 100000 = 150000. The dollars have
        // no lines and expect 2000.
        input.drawers = {
            DrawerToClose{CurrencyCatalog::mxn(),
                          150000,
                          {{QStringLiteral("Fondo inicial"), 50000, DrawerLineTone::neutral, false},
                           {QStringLiteral("Ventas en efectivo"), 100000, DrawerLineTone::inflow, true}},
                          std::nullopt},
            DrawerToClose{CurrencyCatalog::usd(), 2000, {}, std::nullopt}};
        // Records each PIN before answering, so a test can check both the attempts and their
        // order.
        input.verifyPin = [this](std::optional<qint64>, const QString &pin) {
            pinsTried << pin;
            return answer(pin == QStringLiteral("1234"));
        };
        input.onClosed = [this](const ShiftCloseResult &result) { results.push_back(result); };
        input.onCancel = [this] { ++cancels; };
        auto *screen = new ShiftCloseScreen(std::move(input), &window);
        screen->resize(window.size());
        window.show();
        screen->show();
        QApplication::processEvents();
        return screen;
    }

    QWidget window;
    QStringList pinsTried;
    std::vector<ShiftCloseResult> results;
    int cancels = 0;
};

} // namespace

TEST_F(CloseScreenTest, aBlindCutCountsEachCurrencyAndClosesWithTheRightPin)
{
    ShiftCloseScreen *screen = show(true);
    // In a blind cut the expected amount and its breakdown are left out, because either one would
    // tell the cashier what the count ought to be.
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("esperado-MXN")), nullptr);
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("corte-a-ciegas"))->text(),
              QStringLiteral("Corte a ciegas: el resultado lo revisa el dueño."));
    EXPECT_FALSE(textsUnder(*screen).contains(QStringLiteral("Fondo inicial")));

    typeIntoClose(*screen, QStringLiteral("MXN-bill-50000"), QStringLiteral("3"));
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("counted-MXN"))->text(),
              QStringLiteral("$1,500.00 MXN"));
    EXPECT_EQ(find<LPrimaryButton>(*screen, QStringLiteral("close-shift"))->spec().label,
              QStringLiteral("Contar dólares"));

    // The same button first moves on to the dollars and later starts the close; its label tells
    // which of the two comes next.
    pressKey(*screen, QStringLiteral("close-shift"));
    EXPECT_EQ(screen->logic().step(), 1);
    typeIntoClose(*screen, QStringLiteral("USD-bill-1000"), QStringLiteral("2"));
    EXPECT_EQ(find<LPrimaryButton>(*screen, QStringLiteral("close-shift"))->spec().label,
              QStringLiteral("Cerrar turno"));
    EXPECT_TRUE(
        textsUnder(*screen).contains(QStringLiteral("Al cerrar se pide tu PIN, o el de un administrador.")));

    pressKey(*screen, QStringLiteral("close-shift"));
    auto *prompt = find<ShiftClosePinPrompt>(window, QStringLiteral("pin-corte"));
    ASSERT_NE(prompt, nullptr);
    QLineEdit *pin = prompt->findChild<QLineEdit *>(QStringLiteral("pin"));
    ASSERT_NE(pin, nullptr);
    // No Enter is sent: the fourth digit submits the PIN. A refusal empties the field, so the four
    // digits typed next form a fresh PIN instead of being added to the wrong one.
    QTest::keyClicks(pin, QStringLiteral("0000"));
    QApplication::processEvents();
    EXPECT_EQ(find<LTextLabel>(*prompt, QStringLiteral("pin-error"))->text(),
              QStringLiteral("PIN incorrecto"));
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_TRUE(results.empty());

    QTest::keyClicks(pin, QStringLiteral("1234"));
    QApplication::processEvents();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(pinsTried, (QStringList{QStringLiteral("0000"), QStringLiteral("1234")}));
    EXPECT_EQ(results[0].counts.at(0).counted(), 150000);
    EXPECT_EQ(results[0].counts.at(1).counted(), 2000);
    // 150000 was counted, well above the opening float of 50000, so that float stays in full.
    EXPECT_EQ(results[0].floatLeft, 50000);
    EXPECT_EQ(results[0].leftInDrawer.at(0).second, 50000);
    // After the close the button is disabled, which keeps a second click from closing again.
    EXPECT_FALSE(find<QAbstractButton>(*screen, QStringLiteral("close-shift"))->isEnabled());
    // The result must stay hidden after the close as well, so the visible labels are searched for
    // the openings of the shortage, surplus and expected texts.
    for (const QString &text : textsUnder(*screen)) {
        EXPECT_FALSE(text.startsWith(QStringLiteral("Faltan")) || text.startsWith(QStringLiteral("Sobran"))
                     || text.startsWith(QStringLiteral("Debe haber")))
            << text.toStdString();
    }
}

TEST_F(CloseScreenTest, anOpenCutShowsTheBreakdownAndTheVerdict)
{
    ShiftCloseScreen *screen = show(false);
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("esperado-MXN"))->text(),
              QStringLiteral("$1,500.00 MXN"));
    EXPECT_TRUE(textsUnder(*screen).contains(QStringLiteral("+$1,000.00 MXN")));
    // 1 × 100000 against 150000 expected gives the shortage of 50000 in the verdict.
    typeIntoClose(*screen, QStringLiteral("MXN-bill-100000"), QStringLiteral("1"));
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("veredicto"))->text(),
              QStringLiteral("− Falta dinero · Menos de lo esperado · $500.00 MXN"));
    // Escape leaves at once, even with pieces typed in; Enter on the cancel button behaves
    // differently, as a later test shows.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

// The float field shows what the next shift will find: never more than was counted, and the float
// asked for comes back once the count reaches it again.
TEST_F(CloseScreenTest, theFloatFieldShowsWhatIsLeftWhenLessWasCounted)
{
    ShiftCloseScreen *screen = show(false);
    auto *field = find<QLineEdit>(*screen, QStringLiteral("fondo-siguiente"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("0.00")) << "nothing counted yet, nothing is left";

    // 5000 + 2000 + 1000 + 500 = 8500, under the float of 50000, so the field follows the count
    // and the line below it says why.
    for (const char *tile : {"MXN-bill-5000", "MXN-bill-2000", "MXN-coin-1000", "MXN-coin-500"}) {
        typeIntoClose(*screen, QString::fromLatin1(tile), QStringLiteral("1"));
    }
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("counted-MXN"))->text(), QStringLiteral("$85.00 MXN"));
    EXPECT_EQ(field->text(), QStringLiteral("85.00"));
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("fondo-limite"))->text(),
              QStringLiteral("Se deja lo que contaste: $85.00 MXN"));
    EXPECT_EQ(screen->logic().floatLeft(), 8500);

    // Brings the count to 8500 + 50000 = 58500, enough for the whole float again.
    typeIntoClose(*screen, QStringLiteral("MXN-bill-50000"), QStringLiteral("1"));
    EXPECT_EQ(field->text(), QStringLiteral("500.00")) << "the float asked for is kept behind the count";
    EXPECT_EQ(screen->logic().floatLeft(), 50000);

    // Typed above the count, the field keeps the typing until the focus leaves it.
    field->setFocus(Qt::TabFocusReason);
    // Selecting first makes the typing replace the 500.00 shown. The limit line already warns
    // while the field still reads 600.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("600"));
    QApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("600"));
    EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("fondo-limite"))->text(),
              QStringLiteral("Se deja lo que contaste: $585.00 MXN"));
    // Moving the focus to a tile ends the edit, and only then is 60000 brought down to the 58500
    // counted.
    screen->findChild<QWidget *>(QStringLiteral("MXN-bill-50000"))->findChild<QLineEdit *>()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("585.00"));
    EXPECT_EQ(screen->logic().floatLeft(), 58500);
}

TEST_F(CloseScreenTest, theCountStartsFromTheKeyboardInEveryCurrency)
{
    for (const bool blind : {true, false}) {
        SCOPED_TRACE(blind ? "a ciegas" : "abierto");
        // Deletes this round's screen before the next one is shown, so focus and lookups cannot
        // land on the old one.
        auto screen = std::unique_ptr<ShiftCloseScreen>(show(blind));
        ASSERT_NE(QApplication::focusWidget(), nullptr) << "a field has the focus on open";
        // Typed into whatever has the focus, without naming a tile. The total proves it is the
        // largest bill: 2 × 100000 = 200000 in pesos, and 3 × 10000 = 30000 after the step to
        // dollars.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("counted-MXN"))->text(),
                  QStringLiteral("$2,000.00 MXN"));

        pressKey(*screen, QStringLiteral("close-shift"));
        ASSERT_EQ(screen->logic().step(), 1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        EXPECT_EQ(find<LTextLabel>(*screen, QStringLiteral("counted-USD"))->text(),
                  QStringLiteral("US$300.00 USD"));
    }
}

// Enter in a count field, or F12 anywhere, does the step's main action: the next currency, then the
// review, then the close with its PIN. Enter on the way out does nothing, so no count is lost.
TEST_F(CloseScreenTest, enterAndF12MoveTheCountOnToTheCloseAndEnterNeverLeaves)
{
    ShiftCloseScreen *screen = show(false);
    // Keys go to the window and not to a chosen widget, so the current focus and the shortcuts
    // decide who handles them, as with a real keyboard.
    const auto key = [this](Qt::Key pressed) {
        QTest::keyClick(window.windowHandle(), pressed);
        QApplication::processEvents();
    };
    ASSERT_NE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    key(Qt::Key_Return);
    EXPECT_EQ(screen->logic().step(), 1) << "Enter in the pesos goes on to the dollars";
    ASSERT_NE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));

    auto *cancel = find<QWidget>(*screen, QStringLiteral("corte-cancelar"));
    ASSERT_NE(cancel, nullptr);
    // Tab can put the focus on the cancel button while a count is under way, which is the case
    // where a further Enter would be costly.
    cancel->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_EQ(cancels, 0) << "Enter on Cancelar throws no count away";
    EXPECT_EQ(screen->logic().step(), 1);

    // Pressed with the focus still on the cancel button, so F12 does not depend on a count field.
    // It stops at the review, and the PIN takes one more key.
    key(Qt::Key_F12);
    EXPECT_EQ(screen->logic().step(), 2) << "F12 goes on to the review";
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("pin-corte")), nullptr);
    key(Qt::Key_Return);
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("pin-corte")), nullptr) << "then to the PIN";
    // The counts survived the walk through the steps: 2 × 100000 in pesos and 3 × 10000 in
    // dollars.
    EXPECT_EQ(screen->logic().count(0).counted(), 200000);
    EXPECT_EQ(screen->logic().count(1).counted(), 30000);
}

namespace {

// Repository calls and PIN checks are tasks; both helpers wait for them to finish, so the tests
// can read as plain sequences.
struct ClosePinTest : CashRegisterFixture
{
    Cashier create(const char *name, const char *pin, CashierRole role)
    {
        return waitForTask(reg->cashiers().create(QString::fromUtf8(name), QString::fromLatin1(pin),
                                                  QStringLiteral("Ríos"),
                                                  NewCashier{role, {}, std::nullopt}));
    }

    bool check(const ShiftPinCheck &verify, const char *pin)
    {
        return waitForTask(verify(std::nullopt, QString::fromLatin1(pin)));
    }
};

} // namespace

TEST_F(ClosePinTest, onlyTheShiftCashierOrAnActiveOwnerOrAdministratorCloses)
{
    create("Ana", "1111", CashierRole::owner);
    const Cashier luz = create("Luz", "2222", CashierRole::cashier);
    create("Eva", "3333", CashierRole::cashier);
    const Cashier admin = create("Raúl", "4444", CashierRole::admin);
    create("Iris", "5555", CashierRole::admin);
    reg->cashiers().deactivate(admin.id);

    // The check is bound to one shift's cashier by id. Being a cashier is therefore not enough to
    // close: the id has to match, while an owner or administrator passes by role as long as the
    // account is active.
    const ShiftPinCheck verify = shiftClosePinCheck(reg->cashiers(), luz.id);
    struct Row
    {
        const char *who;
        const char *pin;
        bool closes;
    };
    const Row rows[] = {{"owner", "1111", true},
                        {"the shift's cashier", "2222", true},
                        {"another cashier", "3333", false},
                        {"a deactivated administrator", "4444", false},
                        {"an active administrator", "5555", true}};
    // Two of these PINs are refused, and the owner's and the others still get a plain answer: so
    // few failures do not set off the lock.
    for (const Row &row : rows) {
        EXPECT_EQ(check(verify, row.pin), row.closes) << row.who;
    }
}

TEST_F(ClosePinTest, wrongPinsLockTheCloseLikeEveryPinCheck)
{
    create("Ana", "1111", CashierRole::owner);
    // The id belongs to nobody, so just the owner's PIN could pass here.
    const ShiftPinCheck verify = shiftClosePinCheck(reg->cashiers(), QStringLiteral("nadie"));
    bool locked = false;
    // Up to a certain number of failures the check answers false, then it throws. Eight attempts
    // is the bound for that to happen; the exact limit is left open.
    for (int attempt = 0; attempt < 8 && !locked; ++attempt) {
        try {
            EXPECT_FALSE(check(verify, "9999"));
        } catch (const PinLockedError &) {
            locked = true;
        }
    }
    EXPECT_TRUE(locked);
    // Nothing here advances the clock, so the lock is still in force. It is tested before the PIN
    // itself, and so even the owner is turned away.
    EXPECT_THROW(check(verify, "1111"), PinLockedError) << "the right PIN waits out the lock too";
}

// The close panel's buttons and its last line stay within reach at the desk and on a small screen:
// its foot was cut off below the page, which scrolled no further.
TEST_F(CloseScreenTest, thePanelsButtonsAndLastLineAreWithinReachOnEveryWidth)
{
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        ShiftCloseScreen *screen = show(false);
        screen->resize(size);
        QApplication::processEvents();
        // A second round handles the layout events posted by the first; measuring earlier could
        // see the previous positions.
        QApplication::processEvents();
        EXPECT_EQ(controlsOutOfReach(window), QStringList());
        EXPECT_EQ(cutTexts(window), QStringList());
        saveSheet(window, QStringLiteral("corte-alcance-%1").arg(size.width()));
        // The window is reused for the next size, and a screen left in it would be measured along
        // with the new one.
        delete screen;
    }
}

// The review before the close keeps each drawer's lines and its "Revisar" whole on a small screen:
// at 800 × 600 the withdrawal line broke its amount from the currency and "Revisar" was cut.
TEST_F(CloseScreenTest, theReviewKeepsEachAmountOnOneLineAndItsButtonsWithinReach)
{
    // Text widths depend on the font, so the design fonts are loaded before anything is laid out
    // and measured.
    loadDesignFonts();
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        auto screen = std::unique_ptr<ShiftCloseScreen>(show(false));
        // Short of what was expected, and more than the float: the row's longest texts.
        typeIntoClose(*screen, QStringLiteral("MXN-bill-20000"), QStringLiteral("6"));
        // Confirms the pesos and opens the dollars; after those are typed, F12 confirms them too
        // and leads to the review, step 2.
        pressKey(*screen, QStringLiteral("close-shift"));
        typeIntoClose(*screen, QStringLiteral("USD-bill-1000"), QStringLiteral("2"));
        QTest::keyClick(window.windowHandle(), Qt::Key_F12);
        ASSERT_EQ(screen->logic().step(), 2);
        QApplication::processEvents();
        QApplication::processEvents();
        // 6 × 20000 = 120000, less the float of 50000, withdraws 70000. The line has to be present
        // before measuring, or the empty lists below would also pass on a screen that lacks it.
        ASSERT_TRUE(textsUnder(*screen).contains(QStringLiteral("Retira $700.00 MXN al cerrar")));
        saveSheet(window, QStringLiteral("corte-resumen-%1").arg(size.width()));
        EXPECT_EQ(controlsOutOfReach(window), QStringList());
        EXPECT_EQ(cutTexts(window), QStringList());
        EXPECT_EQ(splitAmounts(window), QStringList());
    }
}
