/*
 * Drives the cash screen as a person would, with clicks and keys in a shown window, and checks
 * both the widgets and the tables behind them. The fixture opens the screen for an owner or a
 * cashier and can carry a withdrawal through the form; what happens next depends on the permission
 * gate. Dialogs live in the window's LOverlay, so its route count tells which are still open.
 * Since work goes on in the event loop after a click, the tests run a few turns of it before they
 * look.
 */
#include "ui/cash/cash_screen.h"

#include "cash_test_register.h"
#include "data/cashiers/cashier_repository.h"
#include "data/cashiers/cashier_types.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ui/access/permission_gate.h"
#include "ui/cash/cash_movement_form.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// The shell's wiring: the acting person marked on the window and the permission gate.
CashScreenAccess access(const Cashier &person)
{
    // The place is held in a QPointer, which turns null if its widget is destroyed, and is moved
    // on to the gate. The person is copied into the access.
    return {person, [](QPointer<QWidget> place, CashierPermission permission) {
                return requirePermission(std::move(place), permission);
            }};
}

struct CashScreenTest : CashRegisterFixture
{
    // The overlay goes on the window before any screen is built, since the form and prompts are
    // counted as its routes. The window is shown because clicks, focus and visibility are tested
    // on it.
    CashScreenTest()
    {
        window.resize(1280, 800);
        LOverlay::install(&window);
        window.show();
    }

    // Stores a person with the given role, marks them as acting on the window and builds the
    // screen for them. The window owns the screen returned.
    QWidget *open(CashierRole role)
    {
        if (role != CashierRole::owner) {
            // The first person ever stored becomes the owner, whatever was asked.
            waitForTask(reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("1111"),
                                               QStringLiteral("Ríos")));
        }
        // The name and PIN follow the role because a cashier is the second person stored: Ana is
        // already there with 1111, so the cashier becomes Luz with 2222.
        const Cashier person = waitForTask(reg->cashiers().create(
            role == CashierRole::owner ? QStringLiteral("Ana") : QStringLiteral("Luz"),
            role == CashierRole::owner ? QStringLiteral("1111") : QStringLiteral("2222"),
            QStringLiteral("Ríos"), NewCashier{role, {}, std::nullopt}));
        ActingCashier::install(&window, person, reg->cashiers());
        QWidget *screen = buildCashScreen(
            stores(), access(person), [] {}, QStringLiteral("Caja 1"), {}, &window);
        // A child added to a window that is already visible stays hidden until it is shown, and
        // here it is also given its size by hand.
        screen->resize(window.size());
        screen->show();
        QApplication::processEvents();
        return screen;
    }

    // Opens the withdrawal form, types the amount, picks the safe drop reason and confirms. It
    // does not check the outcome, which is a recorded movement for an owner and a prompt for a
    // cashier. A failed ASSERT in here leaves only this helper, so the calling test would go on.
    void withdraw(const QString &amount)
    {
        auto *button = window.findChild<QAbstractButton *>(QStringLiteral("caja-salida"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        // Searched from the window, because the form opens in the overlay and not inside the
        // button's own part of the screen.
        auto *form = window.findChild<CashMovementForm *>();
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("monto-movimiento")), amount);
        QTest::mouseClick(form->findChild<QAbstractButton *>(QStringLiteral("motivo-safe_drop")),
                          Qt::LeftButton);
        QApplication::processEvents();
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("confirmar-movimiento")),
                          Qt::LeftButton);
        // Confirming starts work that goes on in the event loop. The turns are a fixed number, not
        // a wait for a signal, so a longer chain of steps would need more of them.
        for (int turn = 0; turn < 5; ++turn) {
            QApplication::processEvents();
        }
    }

    // As a member of this fixture it is destroyed, with the screens in it, before the register
    // held by the base, so no widget outlives the data it reads.
    QWidget window;
};

} // namespace

TEST_F(CashScreenTest, anOwnerRecordsAWithdrawalThatShowsInTheTable)
{
    open(CashierRole::owner);
    withdraw(QStringLiteral("1,250.50"));

    // "1,250.50" typed with its thousands comma is stored as 125050 cents.
    EXPECT_EQ(scalar("SELECT amount FROM cash_movements"), 125050);
    EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements WHERE event_id IS NOT NULL"), 1);
    const CashMovement movement = reg->cashMovements().ofShift(shift.id).at(0);
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("movimiento-") + movement.id), nullptr);
    EXPECT_EQ(LOverlay::of(&window)->routes().size(), 0) << "the dialog closes once recorded";
}

TEST_F(CashScreenTest, aCashierWithoutThePermissionTakesNothingOut)
{
    open(CashierRole::cashier);
    withdraw(QStringLiteral("100"));

    // The gate asks for someone who may allow it; nobody answers.
    ASSERT_EQ(LOverlay::of(&window)->routes().size(), 2) << "the authorisation prompt over the form";
    QWidget *pin = window.findChild<QWidget *>(QStringLiteral("authorization-pin"));
    ASSERT_NE(pin, nullptr);
    // Escape goes to whatever has the focus, as from a real keyboard. When no widget has it, the
    // PIN field takes the key.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : pin,
                    Qt::Key_Escape);
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents();
    }
    // Of the two routes only the prompt has gone. Refusing the permission must not throw away the
    // amount and reason already entered.
    EXPECT_EQ(LOverlay::of(&window)->routes().size(), 1) << "the form stays open with what was typed";
    EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'register.cash_movement'"), 0);
}

TEST_F(CashScreenTest, withoutAShiftOffersToOpenOne)
{
    // Closed with the 50000 it opened with, so no shift is open when the screen is built.
    reg->shifts().close(shift.id, 50000);
    bool opened = false;
    QWidget *screen = buildCashScreen(
        stores(), {}, [] {}, std::nullopt, [&] { opened = true; }, &window);
    auto *button = screen->findChild<QAbstractButton *>(QStringLiteral("turno-abrir"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(opened);
    QWidget *without = buildCashScreen(
        stores(), {}, [] {}, std::nullopt, {}, &window);
    // Looked up inside the second screen: the first is still a child of the same window, and a
    // search from there would find its button. Without a callback to open a shift, the button must
    // not be offered at all.
    EXPECT_EQ(without->findChild<QAbstractButton *>(QStringLiteral("turno-abrir")), nullptr);
}

// The movement form opens as tall as what it holds: its buttons follow its reasons, with no empty
// band between them, at the desk and the small screen; a supplier's field grows it, whole, in the window.
TEST_F(CashScreenTest, theMovementFormOpensAtTheHeightOfItsContent)
{
    QWidget *screen = open(CashierRole::owner);
    // Bottom edge of the lowest visible reason, in the card's coordinates so that it can be
    // compared with the buttons. It stays 0 when no reason is visible.
    const auto lowestReason = [](QWidget &card) {
        int bottom = 0;
        for (QWidget *pill : card.findChildren<QWidget *>()) {
            if (pill->objectName().startsWith(QStringLiteral("motivo-")) && pill->isVisible()) {
                bottom = std::max(bottom, pill->mapTo(&card, QPoint(0, pill->height())).y());
            }
        }
        return bottom;
    };
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        screen->resize(size);
        QApplication::processEvents();
        for (const char *opener : {"caja-entrada", "caja-salida"}) {
            SCOPED_TRACE(opener);
            QTest::mouseClick(window.findChild<QAbstractButton *>(QString::fromLatin1(opener)),
                              Qt::LeftButton);
            QApplication::processEvents();
            auto *form = window.findChild<CashMovementForm *>();
            ASSERT_NE(form, nullptr);
            // Only the withdrawal has the supplier reason. Picking it brings up the supplier
            // field, which makes the form taller than it was when it opened.
            if (std::string(opener) == "caja-salida") {
                QTest::mouseClick(
                    form->findChild<QAbstractButton *>(QStringLiteral("motivo-supplier_payment")),
                    Qt::LeftButton);
                QApplication::processEvents();
                QWidget *supplier = form->findChild<QWidget *>(QStringLiteral("proveedor"));
                ASSERT_NE(supplier, nullptr);
                EXPECT_TRUE(supplier->isVisible());
            }
            // The form's parent is the card drawn around it. All heights below are measured from
            // the card's top.
            QWidget &card = *form->parentWidget();
            auto *cancel = form->findChild<QWidget *>(QStringLiteral("cancelar-movimiento"));
            ASSERT_NE(cancel, nullptr);
            const int buttonsTop = cancel->mapTo(&card, QPoint()).y();
            // The last thing above the buttons is the lowest reason, or the supplier field once
            // that is shown.
            int above = lowestReason(card);
            if (std::string(opener) == "caja-salida") {
                QWidget *supplier = form->findChild<QWidget *>(QStringLiteral("proveedor"));
                above = supplier->mapTo(&card, QPoint(0, supplier->height())).y();
            }
            EXPECT_GE(buttonsTop, above) << "nothing lies under the buttons";
            // Together with the check above, the gap must be from 0 to 60 pixels: with content
            // ending at 400, the buttons may start anywhere from 400 to 460.
            EXPECT_LE(buttonsTop - above, 60) << "an empty band above the buttons";
            const QRect inWindow(card.mapTo(&window, QPoint()), card.size());
            EXPECT_TRUE(QRect(QPoint(), size).contains(inWindow)) << "the card stands in the window";
            saveSheet(window, QStringLiteral("%1-%2").arg(QString::fromLatin1(opener)).arg(size.width()));
            QTest::mouseClick(cancel, Qt::LeftButton);
            for (int turn = 0; turn < 3; ++turn) {
                QApplication::processEvents();
            }
            // Destroys whatever was left to deleteLater, so that the next pass finds its own form
            // by type and not the one just closed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Cancelling a movement is a question whose yes undoes money already counted: it opens on "Dejarlo
// como está", so an Enter pressed without reading leaves the movement as it was.
TEST_F(CashScreenTest, theCancelQuestionOpensOnKeepingTheMovement)
{
    open(CashierRole::owner);
    withdraw(QStringLiteral("100"));
    const CashMovement movement = reg->cashMovements().ofShift(shift.id).at(0);
    auto *row = window.findChild<QWidget *>(QStringLiteral("movimiento-") + movement.id);
    ASSERT_NE(row, nullptr);
    // A click on the movement's row in the table is what opens the question.
    QTest::mouseClick(row, Qt::LeftButton);
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::processEvents();
    }
    ASSERT_NE(window.findChild<QWidget *>(QStringLiteral("cancelar-movimiento-dialogo")), nullptr);
    // Both halves matter: the focus must be on the button that keeps the movement, and Return
    // pressed there must close the question without setting cancelled_at.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("cancelar-dejar"));
    QTest::keyClick(focused, Qt::Key_Return);
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements WHERE cancelled_at IS NOT NULL"), 0);
    EXPECT_EQ(LOverlay::of(&window)->routes().size(), 0) << "Enter on the safe answer closes the question";
}
