/*
 * Opens the dialogs for a forced withdrawal, the return from a pause, the kiosk and the exit over
 * a shell at three window sizes, and checks that one overlay route is open each time. The
 * fixture's sheet() builds the window, starts the flow, optionally clicks one step further, saves
 * a picture and closes the dialog. The flows are coroutines that wait for an answer, so detached
 * and detachedVoid start them and the test goes on while they are pending.
 */
#include "data/cash/cash_movement_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/sale/cart.h"
#include "support/sale_test_register.h"
#include "support/screen_sheet.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/shell/cash_limit_flow.h"
#include "ui/shell/pause_flows.h"
#include "ui/shell/register_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>

#include <functional>
#include <gtest/gtest.h>

// The dialogs of the shell's cash flows at a desk, a tablet and a phone width. With LUMARO_SHEETS_DIR
// set the pictures are written there to be looked at; either way each dialog must stand.
namespace {

struct Width
{
    const char *name;
    QSize size;
};
const Width widths[] = {{"desk", QSize(1280, 800)}, {"tablet", QSize(800, 1000)}, {"phone", QSize(390, 844)}};

// Handling one event can post another, so a single pass may stop before the dialog is laid out.
void settleSheets()
{
    for (int turn = 0; turn < 6; ++turn) {
        QApplication::processEvents();
    }
}

struct ShellFlowSheets : ::testing::Test
{
    // Unfinished onboarding comes before the other gates of the shell, so it is marked done before
    // a shell is built.
    ShellFlowSheets() { shop.reg->settings().markOnboardingDone(); }

    // `start` opens the dialog over the shell; `drive` may take it one step further.
    void sheet(const char *name, const std::function<void(RegisterShell &)> &start,
               const std::function<void(QWidget &)> &drive = {})
    {
        for (const Width &width : widths) {
            SCOPED_TRACE(std::string(name) + " " + width.name);
            QWidget window;
            window.resize(width.size);
            LOverlay::install(&window);
            // The window is the shell's Qt parent and deletes it at the end of each turn, so there
            // is no delete here.
            auto *shell =
                new RegisterShell(ShellInputs{.reg = *shop.reg, .cart = cart}, ShellScreens{}, &window);
            shell->resize(width.size);
            window.show();
            settleSheets();
            start(*shell);
            settleSheets();
            if (drive) {
                drive(window);
                settleSheets();
            }
            // Also holds after `drive`: the second step must not leave the first dialog stacked
            // beneath it.
            EXPECT_EQ(LOverlay::of(&window)->routes().size(), 1);
            saveSheet(window, QStringLiteral("%1-%2").arg(QString::fromLatin1(name),
                                                          QString::fromLatin1(width.name)));
            // Closed while the window still exists, with events run afterwards, so the waiting
            // flow can finish before its widgets are destroyed.
            LOverlay::of(&window)->topmost()->close();
            settleSheets();
        }
    }

    SaleTestRegister shop;
    Cart cart;
};

// Takes the task by value, so the coroutine keeps it alive while it waits. The bool answer is
// dropped, as the test only looks at the dialog.
QCoro::Task<> detached(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

QCoro::Task<> detachedVoid(QCoro::Task<> task)
{
    co_await std::move(task);
}

} // namespace

TEST_F(ShellFlowSheets, theCashFlowDialogsFitEveryWidth)
{
    // Opens with 520000, which is 20000 above the limit of 500000 saved below, so there is an
    // excess to withdraw.
    const Shift shift = shop.reg->shifts().open(shop.owner.id, shop.owner.name, 520000);
    CashRules rules;
    rules.limits.emplace_back(QStringLiteral("MXN"), CashLimitRule{500000, std::nullopt});
    shop.reg->settings().saveCashRules(rules);
    const std::vector<ChargeByOther> charges{{QStringLiteral("Beto Ruiz"), 2, 15000, 8000},
                                             {QStringLiteral("Otra persona"), 1, 5000, 0}};

    sheet("retiro-obligatorio",
          [&](RegisterShell &shell) { detached(forceWithdrawal(&shell, shift, shop.owner)); });
    sheet(
        "retiro-forma", [&](RegisterShell &shell) { detached(forceWithdrawal(&shell, shift, shop.owner)); },
        [](QWidget &window) {
            // Found by object name, so renaming the button in the dialog means changing it here
            // too.
            window.findChild<QAbstractButton *>(QStringLiteral("retiro-obligatorio"))->click();
        });
    sheet("pausa-bienvenida",
          [&](RegisterShell &shell) { detachedVoid(welcomeBack(&shell, shop.owner, shift, charges)); });
    sheet(
        "pausa-conteo",
        [&](RegisterShell &shell) { detachedVoid(welcomeBack(&shell, shop.owner, shift, charges)); },
        [](QWidget &window) {
            window.findChild<QAbstractButton *>(QStringLiteral("pausa-contar"))->click();
        });
    sheet("kiosk", [](RegisterShell &shell) { detached(confirmKiosk(&shell)); });
    sheet("salir-pausa", [](RegisterShell &shell) { detached(confirmExit(&shell, SaleExit::pause, true)); });
}
