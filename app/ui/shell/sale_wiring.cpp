#include "checkout/checkout_controller.h"
#include "data/cash/cash_movement_repository.h"
#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/sales/foreign_tenders.h"
#include "domain/base/clock.h"
#include "domain/sale/cart.h"
#include "domain/sale/cart_count.h"
#include "domain/sale/payment_method.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/cash/cash_ledger.h"
#include "ui/payment/payment_module.h"
#include "ui/sale/catalogue/quick_list_ranking.h"
#include "ui/sale/dialogs/amount_sale_dialog.h"
#include "ui/sale/dialogs/weight_dialog.h"
#include "ui/sale/screen/sale_checkout.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/sale/screen/sale_screen_logic.h"
#include "ui/shell/cash_limit_flow.h"
#include "ui/shell/intelligence_wiring.h"
#include "ui/shell/sale_extras.h"
#include "ui/shell/sale_feed.h"
#include "ui/shell/sale_services.h"
#include "ui/shell/shell_gates.h"
#include "ui/shell/shell_menus.h"
#include "ui/shell/shell_screens.h"
#include "ui/shell/shift_close_flow.h"

#include <QPointer>

#include <algorithm>

namespace {

// The methods the payment may open on by itself: those the business accepts, and credit only when
// the sale has its customer.
std::vector<QString> defaultTenderCandidates(const PaymentPanelInputs &panel)
{
    std::vector<QString> candidates;
    for (const QString &method : panel.options.enabledMethods.value_or(checkoutMethodKeys())) {
        if (method == QStringLiteral("credit") && (!panel.creditEnabled || !panel.customerId)) {
            continue;
        }
        if (!panel.options.enabledMethods && method == QStringLiteral("check")) {
            continue;
        }
        candidates.push_back(method);
    }
    if (std::find(candidates.begin(), candidates.end(), QStringLiteral("cash")) == candidates.end()) {
        candidates.insert(candidates.begin(), QStringLiteral("cash"));
    }
    return candidates;
}

} // namespace

QWidget *ShellWiring::sale(RegisterShell &shell)
{
    Register &reg = shell.reg();
    const ShellFacts &facts = shell.facts();
    const BusinessSettings settings = facts.settings.value_or(BusinessSettings{});
    const Cashier cashier = *shell.cashier();
    const std::optional<Shift> shift = facts.openShift;
    CheckoutController &controller = checkout(shell);
    CheckoutController::Context context;
    context.cashier = cashier;
    if (shift) {
        context.shiftId = shift->id;
    }
    context.noShiftState = facts.shiftsEnabled && !shift;
    context.invoiceLegend = [&reg] { return invoiceLegendOf(reg); };
    controller.setContext(std::move(context));
    priceCart(shell);

    SaleScreenInputs inputs;
    CatalogSqlite &catalog = reg.catalog();
    const auto lookup = [&catalog](const QString &code) -> std::optional<Product> {
        if (std::optional<Product> product = catalog.findByCode(code)) {
            return product;
        }
        const std::vector<Product> found = catalog.findByDescription(code, 1);
        return found.empty() ? std::nullopt : std::optional<Product>(found.front());
    };
    inputs.groceryMode = settings.businessType == BusinessType::grocery;
    inputs.sellingBlocked = facts.shiftsEnabled && !shift;
    inputs.openShift = [&shell] { shell.openShiftRequested(); };
    if (shift) {
        inputs.closeShift = [&shell, shift = *shift]() -> QCoro::Task<bool> {
            QCoro::Task<bool> closing = closeShiftFlow(QPointer<RegisterShell>(&shell), shift);
            co_return co_await std::move(closing);
        };
    }

    // The services outlive the screen's closures: the screen's end lets them go.
    auto historyRun = std::make_shared<SaleAction::Run>();
    _history = saleHistoryFor(reg, settings.inventoryEnabled);
    SaleServicesInputs serviceInputs{.reg = reg};
    serviceInputs.loadBaseCatalog = shell.inputs().loadStarterCatalog;
    serviceInputs.record = reg.recorder();
    serviceInputs.history = _history.history.get();
    serviceInputs.openRefund = [this, &reg, cashier, restock = settings.inventoryEnabled](QWidget *place,
                                                                                          QString receipt) {
        runDetached(refundReceipt(place, reg, *_history.history, cashier, std::move(receipt), restock),
                    QStringLiteral("devolución"));
    };
    serviceInputs.openHistory = [historyRun](QWidget *place) {
        if (*historyRun) {
            runDetached((*historyRun)(place, std::nullopt), QStringLiteral("historial de ventas"));
        }
    };
    if (CardTerminal *terminal = shell.inputs().cardTerminal) {
        serviceInputs.terminal = terminalChargeThrough(*terminal);
        serviceInputs.addPendingCharge = [&controller](const QString &id) { controller.addCardCharge(id); };
        serviceInputs.dropPendingCharge = [&controller](const QString &id) { controller.dropCardCharge(id); };
    }
    serviceInputs.scaleSettings = shell.scaleSettings();
    serviceInputs.wholesale = settings.wholesaleEnabled;
    serviceInputs.inventory = settings.inventoryEnabled;
    auto services = std::make_shared<SaleServices>(std::move(serviceInputs));
    SaleAction::Run refundPicker = [services](QWidget *place, std::optional<int>) -> QCoro::Task<> {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): keeps the services through the wait
        const std::shared_ptr<SaleServices> held = services;
        QCoro::Task<> picking = held->pickRefundTicket(place);
        co_await std::move(picking);
    };

    if (!_ranking) {
        _ranking = std::make_unique<QuickListRanking>(quickListOrder(reg),
                                                      [&reg] { return reg.clock().now().toDateTime(); });
        if (CatalogChanges *changes = catalog.changes()) {
            connect(changes, &CatalogChanges::changed, this, [this] { _ranking->catalogueChanged(); });
        }
        // Learned from the history, the engine ranks anew: the order kept so far was a guess, and
        // the idle list shows the learned one at once rather than at its next sale.
        startEngineLoad(reg, [alive = QPointer<ShellWiring>(this)] {
            if (alive && alive->_ranking) {
                alive->_ranking->catalogueChanged();
                rankAgainInShell();
            }
        });
    }
    // The switch as the shell last read it: a change in the settings shows on the cards at once.
    const auto inventoryKept = [&shell] {
        return shell.facts().settings.value_or(BusinessSettings{}).inventoryEnabled;
    };
    inputs.catalogue = catalogueColumnFor(reg, *services, *_ranking, inventoryKept, shell.inputs().syncNow);
    inputs.catalogChanges = catalog.changes();
    inputs.recorded = &reg.eventLog();
    inputs.poolLoader = [&catalog] { return catalog.list({}); };

    SaleLists lists = menus(shell).lists(settings, cashier, shift, refundPicker);
    SaleActionLists actions = screenListsOf(lists, *historyRun);
    inputs.railActions = std::move(actions.rail);
    inputs.phoneBarIds = std::move(actions.phoneBarIds);
    inputs.functionActions = std::move(actions.functions);
    inputs.tools = std::move(actions.tools);
    inputs.saleTools = std::move(actions.saleTools);
    inputs.settingsAction = std::move(actions.settings);
    inputs.cashierName = Cashier::displayNameOf(cashier.name, cashier.surnames.value_or(QString()));
    if (shift) {
        inputs.shiftStart = shift->openedAt;
    }
    inputs.heldCount = [&reg] { return reg.heldSales().count(); };
    inputs.preChargeCheck = [&shell, settings, cashier, shift](QWidget *where) {
        return preChargeRefusal(QPointer<RegisterShell>(&shell), where, settings.creditEnabled, cashier,
                                shift);
    };

    PaymentOptions options;
    options.intelligence = isOwnerOrAdmin(cashier);
    options.likelyTenders = likelyTendersOf(reg);
    options.receiptPrintMode = shell.inputs().printer ? shell.inputs().printer->settings().receiptPrintMode
                                                      : ReceiptPrintMode::always;
    std::vector<QString> methods;
    for (const PaymentMethod method : settings.acceptedPaymentMethods()) {
        methods.push_back(paymentMethodKey(method));
    }
    options.enabledMethods = std::move(methods);
    if (shift) {
        const QString shiftId = shift->id;
        options.drawer = [&reg, shiftId] {
            const CashLimitStatus status = reg.cashMovements().limitStatus(shiftId);
            return DrawerState{status.cashInDrawer, status.limit.maxCash};
        };
        options.cashBlocked = [&reg, shiftId] { return reg.cashMovements().cashSalesBlocked(shiftId); };
        for (const CheckoutForeignTender &tender : foreignTenders(reg.currencies(), shiftId)) {
            options.foreignTenders.push_back(
                {tender.currencyCode, tender.symbol, tender.pluralName, tender.rate});
        }
    }
    if (shell.inputs().cardTerminal != nullptr) {
        options.chargeCard = [services](QObject *, qint64 amount) {
            return chargeCardHeld(services, amount);
        };
        options.cardTenderRemoved = [services](const Payment &payment) {
            services->cardTenderRemoved(payment);
        };
    }

    std::optional<SaleAction> customerChoice;
    for (const SaleAction &function : lists.functions) {
        if (function.id == QLatin1String("customer")) {
            customerChoice = function;
        }
    }
    const auto charge = [this, &shell, &controller, &reg, options, afterSale = lists.afterSale,
                         customerChoice, terminal = shell.inputs().cardTerminal,
                         likelyMethod = likelyMethodOf(reg),
                         creditModule = settings.moduleEnabled(QStringLiteral("creditEnabled"))](
                            QWidget *screen, QString method) -> QCoro::Task<> {
        // The closure may go with its screen while this waits: keep what it holds in the frame.
        RegisterShell &owner = shell;
        CheckoutController &checkoutOf = controller;
        Register &open = reg;
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the closure may die in the wait
        const std::optional<SaleAction> after = afterSale;
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the closure may die in the wait
        const std::optional<SaleAction> choice = customerChoice;
        const QPointer<QWidget> where(screen);
        // The checkout is the wiring's: it goes with the shell.
        const QPointer<ShellWiring> wiring(this);
        PaymentPanelInputs panel;
        panel.total = owner.cart().total();
        panel.cartCount = cartCountText(owner.cart());
        panel.options = options;
        // Credit is a method only for a business that sells on credit and a sale with its customer.
        panel.creditEnabled = creditModule;
        panel.customerId = owner.cart().customerId();
        panel.initialMethod =
            method.isEmpty() ? likelyMethod(panel.total, defaultTenderCandidates(panel), panel.customerId)
                             : method;
        // The terminal as it stands when the payment opens: a save in its settings counts from the
        // next payment on, and without a driven terminal a card is typed in with its voucher.
        if (terminal == nullptr || !chargesCards(*terminal)) {
            panel.options.chargeCard = {};
            panel.options.cardTenderRemoved = {};
        }
        panel.creditLookup = [&open](QString customerId) -> QCoro::Task<std::optional<CreditInfo>> {
            const std::optional<Customer> customer = open.customers().findById(customerId);
            if (!customer) {
                co_return std::nullopt;
            }
            co_return CreditInfo{.balance = customer->balance,
                                 .creditLimit = customer->creditLimit,
                                 .name = customer->displayName()};
        };
        std::optional<CheckoutPayment> payment;
        for (;;) {
            // Credit chosen without a customer offers "Elegir cliente": the panel closes, the
            // customer is chosen as F8 does, and the payment opens again on credit for them with
            // the tenders it had taken (a card charged on the terminal is money already received).
            bool pickCustomer = false;
            PaymentPanelInputs asked = panel;
            if (choice && !asked.customerId) {
                asked.onPickCustomer = [&pickCustomer, &panel](const TakenTenders &taken) {
                    pickCustomer = true;
                    panel.taken = taken;
                };
            }
            payment = co_await askPayment(where.data(), std::move(asked), open.currencyCatalog());
            if (!wiring || !where || !pickCustomer) {
                break;
            }
            QCoro::Task<> picking = choice->run(where.data(), std::nullopt);
            co_await std::move(picking);
            if (!wiring || !where) {
                break;
            }
            if (owner.cart().customerId()) {
                panel.customerId = owner.cart().customerId();
            } else if (panel.taken.tenders.empty()) {
                // No customer and nothing taken: back to the cart, as before the payment.
                break;
            }
            panel.initialMethod = QStringLiteral("credit");
        }
        if (!wiring) {
            // The shell went while the payment was open (the register closed): nothing is recorded.
            co_return;
        }
        if (!payment) {
            // An approved charge of an abandoned payment stays open in the journal, never settled
            // against the next sale.
            checkoutOf.clearCardCharges();
        }
        if (!payment || !where) {
            co_return;
        }
        const CheckoutCompletion completion = co_await checkoutOf.complete(*payment);
        if (where) {
            showCompletionToast(where, completion, after);
        }
    };
    if (options.likelyTenders) {
        inputs.likelyTenders = [ranking = options.likelyTenders](qint64 total) {
            std::vector<std::pair<qint64, double>> amounts;
            for (const LikelyTender &tender : ranking(total)) {
                amounts.emplace_back(tender.amount, tender.probability);
            }
            return amounts;
        };
    }
    if (options.enabledMethods) {
        QSet<QString> accepted;
        for (const QString &method : *options.enabledMethods) {
            accepted.insert(method);
        }
        inputs.acceptedMethods = std::move(accepted);
    }
    inputs.creditModule = settings.moduleEnabled(QStringLiteral("creditEnabled"));
    inputs.managedModules = {.inventory = settings.inventoryEnabled,
                             .customers = settings.customersEnabled,
                             .suppliers = settings.suppliersEnabled};
    inputs.askToPrint = options.receiptPrintMode == ReceiptPrintMode::ask;
    inputs.shellNotices = [&shell] { return shell.buildNoticeColumn(); };
    inputs.shellNoticeState = [&shell] { return shell.noticeState(); };
    inputs.registerLabel =
        _account.registerName.value_or(QStringLiteral("Caja ") + reg.identity().receiptPrefix);
    fillSaleExtras(inputs, shell, cashier);
    SaleScreenNeeds needs{
        .cart = shell.cart(),
        .currencies = reg.currencyCatalog(),
        .priceOverrides = reg.priceOverrides(),
        .lookup = lookup,
        .scaleLabel = services->scaleLabels(),
        .unknownCode = services->unknownCodeFor(cashier),
        .pricingPrompt = services->pricingPromptFor(cashier),
        .askWeight = weightQuestion(registerScale(shell.scaleSettings()), reg.currencyCatalog()),
        .askAmount = amountQuestion(reg.currencyCatalog()),
        .charge = charge,
        .quickCharge = quickChargeThrough(
            controller, [&reg] { return cashSalesBlocked(reg.shifts(), reg.cashMovements()); },
            lists.afterSale)};
    auto *screen = new SaleScreen(std::move(needs), std::move(inputs));
    ActingCashier::install(screen, cashier, reg.cashiers());
    connect(screen, &QObject::destroyed, this, [services] {});
    // A pulled kit or rounding change prices the cart from the next refresh on.
    connect(&shell, &RegisterShell::refreshed, screen, [this, &shell] { priceCart(shell); });
    followModuleSwitches(shell, screen, cashier, shift, std::move(refundPicker), settings, historyRun);
    // A ticket that did not print, or an update ready, shows at once, not at the next scan.
    connect(&shell, &RegisterShell::noticesChanged, screen, [screen] { screen->redraw(); });
    // The rail's badge shows a new count at once, not at the next key.
    connect(&shell, &RegisterShell::suggestionsCounted, screen, [screen] { screen->redraw(); });
    followSyncStatus(shell, *screen);
    return screen;
}
