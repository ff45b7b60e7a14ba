#include "ui/shell/shell_screens.h"

#include "checkout/checkout_controller.h"
#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_service.h"
#include "data/drawer/drawer_repository.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/held_sales/price_overrides.h"
#include "data/history/find_sale.h"
#include "data/history/sale_history_repository.h"
#include "data/kits/kit_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/sales/foreign_tenders.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/push_synchronizer.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "net/timer_factory.h"
#include "services/base_catalog_loader.h"
#include "services/card_terminal.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ticket/thermal_printer.h"
#include "ui/access/cashier_login_screen.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/credit_payment_dialog.h"
#include "ui/after_sale/sale_receipt_dialog.h"
#include "ui/cash/cash_ledger.h"
#include "ui/cash/open_shift_screen.h"
#include "ui/cash/shift_gate_screens.h"
#include "ui/customers/customer_form.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/onboarding/onboarding_wizard.h"
#include "ui/payment/payment_panel.h"
#include "ui/reception/receive_goods_screen.h"
#include "ui/sale/catalogue/standin_ranking.h"
#include "ui/sale/dialogs/amount_sale_dialog.h"
#include "ui/sale/dialogs/weight_dialog.h"
#include "ui/sale/screen/sale_checkout.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/sale/screen/sale_screen_logic.h"
#include "ui/shell/cash_limit_flow.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/module_lists.h"
#include "ui/shell/pause_flows.h"
#include "ui/shell/sale_extras.h"
#include "ui/shell/sale_services.h"
#include "ui/shell/shell_menus.h"
#include "ui/shell/shell_pricing.h"
#include "ui/shell/shell_texts.h"
#include "ui/shell/shift_close_flow.h"
#include "ui/shell/shift_opening.h"
#include "ui/shell/sync_indicator.h"

#include <QDateTime>
#include <QMetaType>

#include <iostream>

namespace {

// The switches the action lists depend on, as one comparable text.
QString moduleSwitchesOf(const BusinessSettings &settings)
{
    QString switches;
    for (const char *module : {"inventory", "credit", "wholesale", "shifts", "customers", "suppliers"}) {
        switches += settings.moduleEnabled(QString::fromLatin1(module)) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return switches;
}

// The wizard's starter-catalogue operations, all read from the one catalogue start-up loads; a
// register without one offers none (the wizard then counts it as unavailable).
void fillStarterCatalogOperations(OnboardingOperations &operations, RegisterShell &shell)
{
    using StarterLoad = std::function<QCoro::Task<std::shared_ptr<const BaseCatalog>>()>;
    const StarterLoad load = shell.inputs().loadStarterCatalog;
    if (!load) {
        return;
    }
    operations.countBaseCatalog = [load]() -> QCoro::Task<qint64> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        co_return starter ? starter->length() : 0;
    };
    operations.countDefaultSet = [load]() -> QCoro::Task<std::optional<qint64>> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        const qint64 length = starter ? starter->length() : 0;
        co_return length > 0 ? std::optional<qint64>(length) : std::nullopt;
    };
    operations.readDefaultSetSummary = [load]() -> QCoro::Task<BaseCatalogSummary> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        co_return starter ? starter->summarize(6) : BaseCatalogSummary{};
    };
    operations.readDefaultSetEntries = [load]() -> QCoro::Task<std::vector<BaseCatalogEntry>> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        co_return starter ? usableEntries(*starter) : std::vector<BaseCatalogEntry>{};
    };
    Register &reg = shell.reg();
    operations.seedBaseCatalog = [load, &reg](QSet<QString> leaveOut) -> QCoro::Task<> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        if (starter) {
            reg.catalog().seedUnpriced(entriesToSeed(*starter, leaveOut));
        }
    };
}

// The business name as the shell read it at its last refresh.
QString businessNameOf(const RegisterShell &shell)
{
    const std::optional<BusinessSettings> &settings = shell.facts().settings;
    return settings ? settings->businessName : QString();
}

} // namespace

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
    if (_pricedCart != nullptr) {
        static const PromotionTable noPromotions;
        static const KitComboList noCombos;
        _pricedCart->setPromotions(noPromotions);
        _pricedCart->setKitCombos(noCombos);
    }
}

ShellMenus &ShellWiring::menus(RegisterShell &shell)
{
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
    auto switches = std::make_shared<QString>(moduleSwitchesOf(builtFrom));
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
                screen->setActionLists(screenListsOf(lists, *historyRun));
            });
}

ShellScreens ShellWiring::screens()
{
    return ShellScreens{
        [this](RegisterShell &shell) { return onboarding(shell); },
        [this](RegisterShell &shell) { return signIn(shell); },
        [this](RegisterShell &shell) { return pendingCut(shell); },
        [this](RegisterShell &shell) { return openShift(shell); },
        [this](RegisterShell &shell) { return exchangeRates(shell); },
        [this](RegisterShell &shell) { return sale(shell); },
    };
}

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
    OnboardingOperations operations;
    operations.countProducts = [&reg]() -> QCoro::Task<qint64> { co_return reg.catalog().count(); };
    operations.syncFromPanel = shell.inputs().syncNow;
    fillStarterCatalogOperations(operations, shell);
    operations.syncPill = [&reg, sync = shell.inputs().syncNow]() -> QWidget * {
        const std::optional<SyncStatus> status = reg.pushSynchronizer().lastStatus();
        return new SyncIndicator(SyncIndicatorStyle::pill, status.value_or(SyncStatus{}), reg.clock().now(),
                                 sync, false);
    };
    auto *wizard = new OnboardingWizard(
        reg.database(), reg.settings(), reg.currencies(),
        OnboardingAccount{_account.businessName, _account.registerName, _account.branchName},
        std::move(operations), [&shell](const OnboardingResult &) { shell.scheduleRefresh(); },
        shell.inputs().version ? std::optional<QString>(QStringLiteral("Versión ") + *shell.inputs().version)
                               : std::nullopt);
    // Nobody can be signed in before the business exists: its steps act for the first person.
    NobodySignedInYet::install(wizard);
    return wizard;
}

QWidget *ShellWiring::signIn(RegisterShell &shell)
{
    Register &reg = shell.reg();
    CashierRepository &cashiers = reg.cashiers();
    const Identity &identity = reg.identity();
    CashierLoginInputs inputs;
    inputs.candidates = [&cashiers, identity] {
        return cashiers.signInCandidates(identity.branchId, identity.registerId);
    };
    const std::vector<Cashier> people = cashiers.signInCandidates(identity.branchId, identity.registerId);
    const bool anyNumber = std::any_of(people.begin(), people.end(),
                                       [](const Cashier &person) { return person.personNumber.has_value(); });
    if (anyNumber) {
        inputs.signInByNumber = [&cashiers, identity](qint64 number, QString pin) {
            return cashiers.signIn(identity.branchId, number, std::move(pin), identity.registerId);
        };
    }
    inputs.findByPin = [&cashiers](QString pin) { return cashiers.lookUpPin(std::move(pin)); };
    inputs.changePin = [&cashiers](QString id, QString pin) {
        return cashiers.changePin(std::move(id), std::move(pin));
    };
    inputs.onCreateFirst = [&cashiers](QString given, QString surnames, QString pin) {
        return cashiers.create(std::move(given), std::move(pin), std::move(surnames));
    };
    // Another person's open shift refuses the sign-in; the shift's own cashier comes back from a pause.
    inputs.onSignedIn = [&shell](const Cashier &cashier) { admitCashier(shell, cashier); };
    if (shell.inputs().syncNow) {
        inputs.onSync = [sync = shell.inputs().syncNow]() -> QCoro::Task<> {
            sync();
            co_return;
        };
    }
    inputs.onPeopleChanged = [&shell] { shell.scheduleRefresh(); };
    inputs.businessName = businessNameOf(shell);
    std::optional<QString> branch = _account.branchName;
    inputs.placeLine = placeLineText(branch, _account.registerName, identity.receiptPrefix);
    if (const std::optional<Shift> open = reg.shifts().currentOpen()) {
        inputs.shiftLine = shiftLineText(*open, reg.drawer().readPause());
    }
    if (shell.inputs().version) {
        inputs.versionText = QStringLiteral("Versión ") + *shell.inputs().version;
    }
    auto *screen = new CashierLoginScreen(std::move(inputs), reg.clock());
    // The first person is created from here, before anyone can act.
    NobodySignedInYet::install(screen);
    return screen;
}

QWidget *ShellWiring::pendingCut(RegisterShell &shell)
{
    const Shift &shift = *shell.facts().openShift;
    const Cashier &cashier = *shell.cashier();
    PendingCutScreenInput input;
    input.businessName = businessNameOf(shell);
    input.cashierName = cashier.name;
    input.shiftCashierName = shift.cashierName.isEmpty() ? QStringLiteral("otra persona") : shift.cashierName;
    input.openedAt = shift.openedAt.toDateTime().toLocalTime();
    input.recovered = shift.recovered;
    input.onCut = [&shell, shift] {
        runDetached(closeShiftFlow(QPointer<RegisterShell>(&shell), shift), QStringLiteral("corte de turno"));
    };
    if (isOwnerOrAdmin(cashier)) {
        input.onContinue = [&shell, id = shift.id] { shell.acknowledgeCut(id); };
    }
    input.onSignOut = [&shell] { signOutCashier(shell); };
    return new PendingCutScreen(input);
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
    input.onOpen = [&shell, cashier](qint64 openingFloat) {
        return ::openShift(shell, cashier, openingFloat, {});
    };
    input.onOpenWithForeign = [&shell, cashier](qint64 openingFloat,
                                                const std::vector<OpeningForeignCash> &foreign) {
        return ::openShift(shell, cashier, openingFloat, foreign);
    };
    input.onSignOut = [&shell] { signOutCashier(shell); };
    if (mayWorkWithoutShift(cashier)) {
        input.onManageWithoutShift = [&shell] { shell.workWithoutShift(); };
    }
    if (isOwnerOrAdmin(cashier) && shell.inputs().onKiosk) {
        input.onPriceChecker = shell.inputs().onKiosk;
    }
    input.now = reg.clock().now().toDateTime().toLocalTime();
    return new OpenShiftScreen(std::move(input));
}

QWidget *ShellWiring::exchangeRates(RegisterShell &shell)
{
    Register &reg = shell.reg();
    const QString shiftId = shell.facts().openShift->id;
    return new ExchangeRatesScreen(reg.currencies().missingRates(shiftId),
                                   [&shell, &reg, shiftId](const std::map<QString, qint64> &rates) {
                                       std::vector<ExchangeRate> captured;
                                       captured.reserve(rates.size());
                                       for (const auto &[code, rate] : rates) {
                                           captured.push_back(ExchangeRate{code, rate});
                                       }
                                       reg.currencies().captureRates(shiftId, captured);
                                       shell.scheduleRefresh();
                                   });
}

void openReception(RegisterShell &shell, const Supplier &supplier, std::function<void()> recorded)
{
    Register &reg = shell.reg();
    auto frame = std::make_shared<QPointer<ModuleFrame>>();
    ReceiveGoodsScreen::Closed closed =
        [frame, recorded = std::move(recorded)](const std::optional<Supplier> &stored) {
            if (*frame) {
                (*frame)->requestClose();
            }
            if (stored && recorded) {
                recorded();
            }
        };
    *frame = shell.push(new ReceiveGoodsScreen(receptionStoresOf(reg), supplier, std::move(closed)),
                        QStringLiteral("recibir-mercancia"));
}

ReceptionPages receptionPagesOf(RegisterShell &shell)
{
    return ReceptionPages{.openReception = [shell = QPointer<RegisterShell>(&shell)](
                                               const Supplier &supplier, std::function<void()> recorded) {
        if (shell) {
            openReception(*shell, supplier, std::move(recorded));
        }
    }};
}

namespace {

// Read from a history of its own: the page only looks, so no drawer or stock hook is needed.
QCoro::Task<> openCustomerSale(QPointer<QWidget> context, Register &reg, QPointer<RegisterShell> shell,
                               std::optional<QString> saleEventId, QString receiptNumber)
{
    ShellSaleHistory history = saleHistoryFor(reg, false);
    std::optional<SaleRecord> sale = findSale(*history.history, saleEventId, receiptNumber);
    if (!context) {
        co_return;
    }
    if (!sale) {
        showSaleNotHere(context, receiptNumber);
        co_return;
    }
    SaleReprint reprint;
    if (shell) {
        reprint.printer = shell->inputs().printer;
        reprint.businessName = businessNameOf(*shell);
    }
    QCoro::Task<> showing =
        showSaleReceipt(context, std::move(*sale), reg.currencyCatalog(), std::move(reprint));
    co_await std::move(showing);
}

} // namespace

CustomersScreenInputs customersScreenInputs(Register &reg, QPointer<RegisterShell> shell)
{
    CustomersScreenInputs inputs;
    if (shell) {
        inputs.files = shell->inputs().files;
    }
    inputs.exportBranding = [&reg] { return brandingFor(reg.settings().read()); };
    inputs.openSale = [&reg, held = std::move(shell)](QWidget *context, std::optional<QString> saleEventId,
                                                      QString receiptNumber) {
        return openCustomerSale(context, reg, held, std::move(saleEventId), std::move(receiptNumber));
    };
    inputs.takePayment = [&reg](QWidget *context, Customer customer, std::optional<QString> saleEventId,
                                bool settle) {
        return receiveCreditPayment(context, customerServiceFor(reg), std::move(customer),
                                    std::move(saleEventId), settle, reg.currencyCatalog());
    };
    return inputs;
}

QuickAddCustomer customerQuickAdd(Register &reg)
{
    return [&reg](QWidget *context, QString name) {
        return showCustomerForm(context, customerServiceFor(reg), std::nullopt, std::move(name));
    };
}
