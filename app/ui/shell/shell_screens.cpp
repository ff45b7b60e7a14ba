/*
 * Builds the screens the shell moves through, from onboarding and sign-in to the shift and the
 * sale, and connects their buttons to the shell's flows. Each builder reads the shell's facts or
 * the register's stores, fills the screen's inputs and returns a new widget. Callbacks act on the
 * shell or the register, and several then schedule a refresh so that the shell looks at its state
 * again. The menus, the checkout controller and the kit combos outlast a single screen: they are
 * kept here, the first two made on first use.
 */
#include "ui/shell/shell_screens.h"

#include "checkout/checkout_controller.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/held_sales/price_overrides.h"
#include "data/kits/kit_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/services_sale/services_sale_service.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/push_synchronizer.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "net/timer_factory.h"
#include "services/card_terminal.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ticket/thermal_printer.h"
#include "ui/access/sign_in_module.h"
#include "ui/cash/open_shift_screen.h"
#include "ui/cash/shift_gate_screens.h"
#include "ui/onboarding/onboarding_module.h"
#include "ui/sale/catalogue/catalogue_column.h"
#include "ui/sale/catalogue/catalogue_grid.h"
#include "ui/sale/catalogue/quick_list_ranking.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/catalog_import_page.h"
#include "ui/shell/pause_flows.h"
#include "ui/shell/sale_extras.h"
#include "ui/shell/shell_gates.h"
#include "ui/shell/shell_menus.h"
#include "ui/shell/shell_pricing.h"
#include "ui/shell/shell_texts.h"
#include "ui/shell/shift_close_flow.h"
#include "ui/shell/shift_opening.h"
#include "ui/shell/sync_indicator.h"

#include <QDebug>

#include <iostream>

namespace {

// The business name as the shell read it at its last refresh.
QString businessNameOf(const RegisterShell &shell)
{
    // Before any settings have been read the name is empty, not an error.
    const std::optional<BusinessSettings> &settings = shell.facts().settings;
    return settings ? settings->businessName : QString();
}

} // namespace

// Copies the menu lists into the form the sale screen takes and, on the way, hands the run of the
// "sales_history" tool back through `historyRun`. Without such a tool `historyRun` keeps its
// earlier value.
SaleActionLists screenListsOf(const SaleLists &lists, SaleAction::Run &historyRun)
{
    for (const SaleAction &tool : lists.saleTools) {
        if (tool.id == QLatin1String("sales_history")) {
            historyRun = tool.run;
        }
    }
    return SaleActionLists{lists.rail,  lists.phoneBar,  lists.functions,
                           lists.tools, lists.saleTools, lists.settings};
}

namespace {

QtTimerFactory &printerTimers()
{
    // Created on first use and kept until the program ends, so the timers are still there for as
    // long as the fallback printer needs them.
    static QtTimerFactory timers;
    return timers;
}

} // namespace

ShellWiring::ShellWiring(ShellAccount account, QObject *parent)
    : QObject(parent)
    , _account(std::move(account))
{
}

ShellWiring::~ShellWiring()
{
    // The cart was given `_combos`, which is destroyed with this object, so it is switched to
    // empty static tables that live on. The cart itself must still exist at this point; if
    // `priceCart` never ran there is nothing to detach.
    if (_pricedCart != nullptr) {
        static const PromotionTable noPromotions;
        static const KitComboList noCombos;
        _pricedCart->setPromotions(noPromotions);
        _pricedCart->setKitCombos(noCombos);
    }
}

ShellMenus &ShellWiring::menus(RegisterShell &shell)
{
    // One instance serves every build, because it holds the pending section, the selected line and
    // the register's one services sale, which a new instance would lose.
    if (!_menus) {
        _menus = std::make_unique<ShellMenus>(shell);
    }
    return *_menus;
}

void ShellWiring::priceCart(RegisterShell &shell)
{
    Register &reg = shell.reg();
    Cart &cart = shell.cart();
    CatalogSqlite &catalog = reg.catalog();
    // The list is rebuilt from the stored kits on each call, so a changed kit or price reaches the
    // cart when this runs again. It has to be assigned before the cart receives it below.
    _combos = KitComboList(
        kitCombosOf(reg.kits().list(), [&catalog](const QString &id) { return catalog.findById(id); }));
    cart.setPromotions(reg.promotions());
    cart.setKitCombos(_combos);
    cart.setRounding(reg.promotions().readRounding());
    _pricedCart = &cart;
}

void ShellWiring::followModuleSwitches(RegisterShell &shell, SaleScreen *screen, const Cashier &cashier,
                                       const std::optional<Shift> &shift, SaleAction::Run refundPicker,
                                       const BusinessSettings &builtFrom,
                                       std::shared_ptr<SaleAction::Run> historyRun)
{
    // Holds the switches the lists were last built from. It is shared state because the lambda's
    // own captures are read-only, and each rebuild has to update it.
    auto switches = std::make_shared<QString>(moduleSwitchesOf(builtFrom));
    // Rebuilds the action lists when a refresh brings different module switches; a refresh with
    // the same ones returns early and leaves the screen alone. Settings are read anew each time,
    // while cashier and shift stay those the screen was built with. With `screen` as context, the
    // connection ends when the screen is destroyed.
    connect(&shell, &RegisterShell::refreshed, screen,
            [this, &shell, screen, cashier, shift, refundPicker = std::move(refundPicker), switches,
             historyRun = std::move(historyRun)] {
                const BusinessSettings now = shell.facts().settings.value_or(BusinessSettings{});
                const QString current = moduleSwitchesOf(now);
                if (current == *switches) {
                    return;
                }
                *switches = current;
                const SaleLists lists = menus(shell).lists(now, cashier, shift, refundPicker);
                // Writes the new history run into the shared slot, so whoever holds the same
                // pointer runs the rebuilt action and not the old one.
                screen->setActionLists(screenListsOf(lists, *historyRun));
                // The cards' stock follows the inventory switch: those on show read theirs again.
                if (CatalogueColumn *catalogue = screen->catalogue()) {
                    catalogue->grid()->model().recheckCards();
                }
            });
}

ShellScreens ShellWiring::screens()
{
    // The builders are matched by position, so their order must follow the fields of
    // `ShellScreens`. Each one captures this object, which must outlive the returned set.
    return ShellScreens{
        [this](RegisterShell &shell) { return onboarding(shell); },
        [this](RegisterShell &shell) { return signIn(shell); },
        [this](RegisterShell &shell) { return pendingCut(shell); },
        [this](RegisterShell &shell) { return openShift(shell); },
        [this](RegisterShell &shell) { return exchangeRates(shell); },
        [this](RegisterShell &shell) { return sale(shell); },
    };
}

// Creates the controller on the first call, over that shell's cart and printer, and returns the
// same one afterwards. A printer set in the inputs later is therefore not picked up.
CheckoutController &ShellWiring::checkout(RegisterShell &shell)
{
    if (!_checkout) {
        Register &reg = shell.reg();
        ThermalPrinter *printer = shell.inputs().printer;
        if (printer == nullptr) {
            // A build without a printer service still prints: to the console.
            _fallbackPrinter = std::make_unique<ThermalPrinter>(PrinterTransports{}, printerTimers(),
                                                                reg.currencyCatalog(), std::cout);
            printer = _fallbackPrinter.get();
        }
        _checkout = std::make_unique<CheckoutController>(checkoutStoresOf(reg), shell.cart(), *printer,
                                                         reg.currencyCatalog(), reg.priceOverrides(),
                                                         shell.inputs().cardTerminal);
    }
    return *_checkout;
}

QWidget *ShellWiring::onboarding(RegisterShell &shell)
{
    Register &reg = shell.reg();
    OnboardingCollaborators collaborators{
        .account = {_account.businessName, _account.registerName, _account.branchName},
        .onFinished = [&shell](const OnboardingResult &) { shell.scheduleRefresh(); },
        .syncNow = shell.inputs().syncNow,
        .loadStarterCatalog = shell.inputs().loadStarterCatalog};
    // The pill is a builder, so the last sync status and the time are read whenever one is made,
    // while the sync action and server are fixed here. With no status yet it starts from a default
    // one.
    collaborators.syncPill = [&reg, sync = shell.inputs().syncNow,
                              server = syncServerOf(shell)]() -> QWidget * {
        const std::optional<SyncStatus> status = reg.pushSynchronizer().lastStatus();
        return new SyncIndicator(SyncIndicatorStyle::pill, status.value_or(SyncStatus{}), reg.clock().now(),
                                 sync, false, server);
    };
    collaborators.importFromFile = [&shell](const QPointer<QWidget> &) {
        return importCatalogueOverShell(QPointer<RegisterShell>(&shell));
    };
    if (shell.inputs().version) {
        collaborators.versionText = QStringLiteral("Versión ") + *shell.inputs().version;
    }
    return makeOnboardingModule(onboardingStoresOf(reg), std::move(collaborators));
}

QWidget *ShellWiring::signIn(RegisterShell &shell)
{
    Register &reg = shell.reg();
    SignInCollaborators collaborators;
    // Another person's open shift refuses the sign-in; the shift's own cashier comes back from a pause.
    collaborators.onSignedIn = [&shell](const Cashier &cashier) { admitCashier(shell, cashier); };
    collaborators.syncNow = shell.inputs().syncNow;
    collaborators.onPeopleChanged = [&shell] { shell.scheduleRefresh(); };
    collaborators.watchPull = shell.inputs().watchPull;
    collaborators.businessName = businessNameOf(shell);
    collaborators.placeLine =
        placeLineText(_account.branchName, _account.registerName, reg.identity().receiptPrefix);
    // The line about the open shift, with any pause, is filled in just when the store has one;
    // otherwise the field keeps its default.
    if (const std::optional<Shift> open = reg.shifts().currentOpen()) {
        collaborators.shiftLine = shiftLineText(*open, reg.drawer().readPause());
    }
    if (shell.inputs().version) {
        collaborators.versionText = QStringLiteral("Versión ") + *shell.inputs().version;
    }
    return makeSignInModule(signInStoresOf(reg), std::move(collaborators));
}

QWidget *ShellWiring::pendingCut(RegisterShell &shell)
{
    // Needs both an open shift and a signed-in cashier: neither is checked before it is
    // dereferenced.
    const Shift &shift = *shell.facts().openShift;
    const Cashier &cashier = *shell.cashier();
    PendingCutScreenInput input;
    input.businessName = businessNameOf(shell);
    input.cashierName = cashier.name;
    input.shiftCashierName = shift.cashierName.isEmpty() ? QStringLiteral("otra persona") : shift.cashierName;
    input.openedAt = shift.openedAt.toDateTime().toLocalTime();
    input.recovered = shift.recovered;
    // The shift is captured by copy, so the closing flow works on the one this screen was built
    // for even if the shell's facts are refreshed meanwhile.
    input.onCut = [&shell, shift] {
        runDetached(closeShiftFlow(QPointer<RegisterShell>(&shell), shift), QStringLiteral("corte de turno"));
    };
    // For other cashiers the callback stays unset, which leaves them the cut or signing out.
    if (isOwnerOrAdmin(cashier)) {
        input.onContinue = [&shell, id = shift.id] { shell.acknowledgeCut(id); };
    }
    input.onSignOut = [&shell] { signOutCashier(shell); };
    return new PendingCutScreen(input);
}

// Runs after an attempt to open a shift and passes its result on. If opening failed, the waiting
// services are left untouched. If it succeeded and a deposit then throws, the error is logged and
// the result is still true, because the shift is already open.
bool ShellWiring::depositWaitingServices(RegisterShell &shell, bool opened)
{
    if (!opened) {
        return false;
    }
    try {
        menus(shell).servicesSale().completeRecordings();
    } catch (const std::exception &error) {
        // The services screens finish them when they open.
        qWarning() << "servicios aprobados sin depositar:" << error.what();
    }
    return true;
}

QWidget *ShellWiring::openShift(RegisterShell &shell)
{
    Register &reg = shell.reg();
    const Cashier cashier = *shell.cashier();
    const CurrencySetup currencies = reg.currencies().readCurrencies();
    OpenShiftScreenInput input;
    input.businessName = businessNameOf(shell);
    input.cashierName = cashier.name;
    input.primary = currencies.primary;
    input.additional = currencies.additional;
    input.knownBalance = reg.drawer().knownBalance();
    // The leading `::` picks the free function; inside this class the plain name would find this
    // method instead. It is evaluated first, so deposits start after the shift was opened.
    input.onOpen = [this, &shell, cashier](qint64 openingFloat) {
        return depositWaitingServices(shell, ::openShift(shell, cashier, openingFloat, {}));
    };
    input.onOpenWithForeign = [this, &shell, cashier](qint64 openingFloat,
                                                      const std::vector<OpeningForeignCash> &foreign) {
        return depositWaitingServices(shell, ::openShift(shell, cashier, openingFloat, foreign));
    };
    input.onSignOut = [&shell] { signOutCashier(shell); };
    if (mayWorkWithoutShift(cashier)) {
        input.onManageWithoutShift = [&shell] { shell.workWithoutShift(); };
    }
    if (isOwnerOrAdmin(cashier) && shell.inputs().onKiosk) {
        input.onPriceChecker = shell.inputs().onKiosk;
    }
    input.now = reg.clock().now().toDateTime().toLocalTime();
    const std::optional<BusinessSettings> settings = reg.settings().read();
    // With no settings stored, inventory counts as kept; just an explicit switch-off makes this
    // false.
    input.inventoryKept = !settings || settings->inventoryEnabled;
    return new OpenShiftScreen(std::move(input));
}

QWidget *ShellWiring::exchangeRates(RegisterShell &shell)
{
    Register &reg = shell.reg();
    // Requires an open shift. The id is copied because the callback runs later, when the facts may
    // have changed.
    const QString shiftId = shell.facts().openShift->id;
    return new ExchangeRatesScreen(reg.currencies().missingRates(shiftId),
                                   [&shell, &reg, shiftId](const std::map<QString, qint64> &rates) {
                                       std::vector<ExchangeRate> captured;
                                       captured.reserve(rates.size());
                                       for (const auto &[code, rate] : rates) {
                                           captured.push_back(ExchangeRate{code, rate});
                                       }
                                       // The rates are stored before the refresh is scheduled, so
                                       // the shell finds them when it next reads its state. They
                                       // arrive ordered by currency code, as the map keeps them.
                                       reg.currencies().captureRates(shiftId, captured);
                                       shell.scheduleRefresh();
                                   });
}
