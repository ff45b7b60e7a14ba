#pragma once

#include "domain/business/business_settings.h"
#include "domain/cash/shift.h"
#include "domain/sale/pricing_sources.h"
#include "ui/sale/screen/sale_action.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/sale_feed.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class CheckoutController;
class SaleScreen;
struct SaleActionLists;
struct SaleLists;
class ShellMenus;
class ConsolePrinter;
class SaleServices;
class QuickListRanking;
class ThermalPrinter;

// The shell's lists as the sale screen takes them; the history tool's run is kept for the
// services that open the history.
SaleActionLists screenListsOf(const SaleLists &lists, SaleAction::Run &historyRun);

// What start-up knows about the register beyond the shell's own inputs.
struct ShellAccount
{
    std::optional<QString> businessName;
    std::optional<QString> registerName;
    std::optional<QString> branchName;
};

// Puts the real screens behind the shell's gates: the first-run wizard, the sign-in screen, the
// shift screens and the sale screen with its checkout. It owns the checkout of the register.
class ShellWiring final : public QObject
{
    Q_OBJECT

public:
    ShellWiring(ShellAccount account, QObject *parent = nullptr);
    ~ShellWiring() override;

    // The screens for a shell; the shell must outlive none of them (they are its children).
    ShellScreens screens();

    // Made on first use, over the shell's register, cart and printer.
    CheckoutController &checkout(RegisterShell &shell);
    // The shell's actions and menus, made on first use.
    ShellMenus &menus(RegisterShell &shell);

private:
    QWidget *onboarding(RegisterShell &shell);
    QWidget *signIn(RegisterShell &shell);
    QWidget *pendingCut(RegisterShell &shell);
    QWidget *openShift(RegisterShell &shell);
    // Services approved while no shift was open put their cash in the one just opened.
    bool depositWaitingServices(RegisterShell &shell, bool opened);
    QWidget *exchangeRates(RegisterShell &shell);
    QWidget *sale(RegisterShell &shell);
    // Points the cart at the register's promotions, kit combos and cash rounding as they stand.
    void priceCart(RegisterShell &shell);
    // A module switched on or off (here or on another register) gives the sale screen new action
    // lists at the next refresh, without making the screen again.
    void followModuleSwitches(RegisterShell &shell, SaleScreen *screen, const Cashier &cashier,
                              const std::optional<Shift> &shift, SaleAction::Run refundPicker,
                              const BusinessSettings &builtFrom, std::shared_ptr<SaleAction::Run> historyRun);

    ShellAccount _account;
    std::unique_ptr<ThermalPrinter> _fallbackPrinter;
    std::unique_ptr<CheckoutController> _checkout;
    std::unique_ptr<ShellMenus> _menus;
    // The cart prices itself from these while the shell stands; it is put back on empty sources
    // when the wiring goes, since the cart outlives it.
    KitComboList _combos;
    Cart *_pricedCart = nullptr;
    // Kept for the register while the wiring stands: the idle grid's ranking is recomputed only
    // when the catalogue, the cart or the hour changes.
    std::unique_ptr<QuickListRanking> _ranking;
    ShellSaleHistory _history;
};
