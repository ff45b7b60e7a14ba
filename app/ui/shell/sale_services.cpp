/*
 * Carries out the parts of a sale that wait for a person or a device: card charges, unknown codes,
 * products without a price, the choice of a refund ticket, common products and the ticket's
 * customer. The dialog flows are coroutines that hold their widget through a QPointer and test it
 * after a wait, ending without a result when it is gone. `SaleServices` remembers the approved
 * card charges so that a tender taken back can be matched to its pending charge. The functions it
 * hands out for codes, prices and labels capture the object itself, so it must outlive them.
 */
#include "ui/shell/sale_services.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/history/sale_history_repository.h"
#include "data/history/sale_record.h"
#include "data/starter_catalog/base_catalog.h"
#include "data/terminal/charge_journal.h"
#include "data/terminal/terminal_checkout.h"
#include "data/terminal/terminal_outcome_text.h"
#include "domain/base/ulid.h"
#include "domain/sale/cart.h"
#include "hardware/scale.h"
#include "l10n/money_format.h"
#include "services/card_terminal.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "ui/access/permission_gate.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/dialogs/common_product_dialog.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace {

// The size of the first page asked for; it doubles from there.
constexpr int departmentPage = 1000;
// The most tickets the refund dialog offers directly.
constexpr int refundTickets = 4;
constexpr double companionThreshold = 1.5;

// Told when a detached load answers; gone once the waiter stopped waiting.
class LoadAnswer final : public QObject
{
    Q_OBJECT

public:
    std::shared_ptr<const BaseCatalog> catalog;
    // Tells a load that ended with no catalogue from one still running, since `catalog` is null in
    // both cases.
    bool answered = false;

signals:
    // A signal of a class declared in a .cpp file needs the moc include at the end of this file.
    void ready();
};

QCoro::Task<> deliver(StarterCatalogLoad load, QPointer<LoadAnswer> answer)
{
    QCoro::Task<std::shared_ptr<const BaseCatalog>> loading = load();
    std::shared_ptr<const BaseCatalog> loaded = co_await std::move(loading);
    // The waiter destroys the answer when its time runs out; what was loaded is then dropped here.
    if (answer) {
        // Both fields are set before the signal, because emitting it may resume the waiter at once
        // and it reads `catalog` straight away.
        answer->catalog = std::move(loaded);
        answer->answered = true;
        emit answer->ready();
    }
}

// Both events a save may record: a price typed at the till for a product already in the
// catalogue is this branch's price, kept only when its event is projected too.
EventProjection catalogueProjection(CatalogSqlite &catalog)
{
    return [&catalog](const Event &event) { catalog.applyEvent(event); };
}

} // namespace

namespace {

// Holds the checkout (and so its journal) until the charge ends, whatever a save rebuilds meanwhile.
QCoro::Task<TerminalChargeOutcome> chargeOnTerminal(std::shared_ptr<TerminalCheckout> checkout, qint64 amount,
                                                    QString description)
{
    TerminalChargeOutcome answer;
    // The terminal has no checkout, so the answer carries only a message and no charge is tried.
    if (!checkout) {
        answer.message = QStringLiteral("No hay terminal configurada");
        co_return answer;
    }
    TerminalOutcome outcome;
    // Noted in the handler and thrown below as this module's own error, which carries just the
    // number of open charges: two open entries give 2. Exceptions other than the two caught here
    // pass through unchanged.
    std::optional<int> unresolved;
    try {
        QCoro::Task<TerminalOutcome> charging = checkout->charge(amount, description);
        outcome = co_await std::move(charging);
    } catch (const UnresolvedChargeExists &open) {
        unresolved = static_cast<int>(open.entries().size());
    } catch (const DamagedChargeJournal &damaged) {
        answer.message = damaged.userMessage();
    }
    if (unresolved) {
        throw UnresolvedChargesError(*unresolved);
    }
    // At this point a message can only come from the damaged journal. No charge outcome was
    // received then, so `outcome` holds nothing to report.
    if (answer.message) {
        co_return answer;
    }
    answer.kind = outcome.kind;
    answer.chargeId = outcome.entry.chargeId;
    answer.message = outcome.message;
    answer.note = outcome.entry.note;
    // A payment exists only for an approved charge; in other outcomes the field stays as it was
    // created.
    if (outcome.kind == TerminalOutcomeKind::approved) {
        answer.payment = checkout->toPayment(outcome.entry);
    }
    co_return answer;
}

} // namespace

// The checkout is asked for at each charge, so a replaced one is used from the next charge on. The
// terminal is held by reference and must outlive the returned call.
TerminalChargeCall terminalChargeThrough(CardTerminal &terminal)
{
    return [&terminal](qint64 amount, QString description) {
        return chargeOnTerminal(terminal.checkout(), amount, std::move(description));
    };
}

bool chargesCards(const CardTerminal &terminal)
{
    return terminal.checkout() != nullptr;
}

UnresolvedChargesError::UnresolvedChargesError(int count)
    : UserError(QStringLiteral("Hay %1 cobro(s) con terminal por conciliar.").arg(count))
{
}

// Waits for the catalogue no longer than `wait`. After that it returns null while the load runs on
// detached; destroying `answer` on return clears the load's QPointer, so a late result is
// discarded.
QCoro::Task<std::shared_ptr<const BaseCatalog>> loadWithin(StarterCatalogLoad load,
                                                           std::chrono::milliseconds wait)
{
    auto answer = std::make_unique<LoadAnswer>();
    QPointer<LoadAnswer> watched{answer.get()};
    runDetached(deliver(std::move(load), watched), QStringLiteral("base-catalog-load"));
    // A task runs at once up to its first real wait, so the load may have answered before
    // `runDetached` returned. The signal is then already past, and waiting for it would use up the
    // whole time limit.
    if (!answer->answered) {
        // Whether the signal or the time limit ended the wait is not needed: `catalog` is set in
        // the first case and null in the second.
        [[maybe_unused]] const auto woken = co_await qCoro(answer.get(), &LoadAnswer::ready, wait);
    }
    co_return answer->catalog;
}

std::vector<Product> productsInDepartment(const CatalogSqlite &catalog, const QString &department)
{
    // The list has no offset: ask again with a larger page until one comes back short.
    for (int limit = departmentPage;; limit *= 2) {
        std::vector<Product> page = catalog.list(
            {.text = QString(), .filter = CatalogFilter::all, .department = department, .limit = limit});
        // A page below its limit proves that nothing was cut off. With 2500 products the limits
        // 1000 and 2000 come back full and 4000 returns all 2500; with exactly 1000 a second query
        // at 2000 is needed to know.
        if (static_cast<int>(page.size()) < limit) {
            return page;
        }
    }
}

std::optional<CapturedProduct>
resolveScaleLabelIn(Register &reg, const ScaleSettingsRepository &settingsStored, const QString &code)
{
    // Read at each scan, so saved scale settings apply to the next label.
    const ScaleSettings settings = settingsStored.read();
    // Most scans are no label at all: they are told apart without asking the catalogue.
    if (!settings.barcode.decode(code)) {
        return std::nullopt;
    }
    const CatalogSqlite &catalog = reg.catalog();
    // A product coded with the whole text is that product, even when the text also reads as a label.
    if (catalog.findByCode(code.trimmed())) {
        return std::nullopt;
    }
    // The catalogue answers active products only.
    const ProductLookupByCode lookup = [&catalog](const QString &candidate) {
        return catalog.findByCode(candidate);
    };
    const std::optional<ScaleLabelMatch> match = resolveScaleLabel(code, settings.barcode, lookup);
    if (!match) {
        return std::nullopt;
    }
    return CapturedProduct{.product = match->product, .quantity = match->quantity};
}

// The caller chooses the id: a fresh one makes a new product, an existing one updates that
// product. Unit and tax fields are not set here, so a caller that has them must add them to the
// draft.
ProductDraft draftForCode(const QString &code, const UnknownCodeDraft &stated, const QString &productId)
{
    ProductDraft draft;
    draft.id = productId;
    draft.code = code;
    draft.description = stated.description;
    draft.price = stated.price;
    draft.cost = stated.cost;
    draft.wholesalePrice = stated.wholesalePrice;
    draft.wholesaleMinQuantity = stated.wholesaleMinQuantity;
    draft.department = stated.department;
    draft.minStock = stated.minStock;
    return draft;
}

std::vector<SaleRecord> refundCandidates(SaleHistoryRepository &history)
{
    std::vector<SaleRecord> kept;
    // Keeps the order of the search, passes over voided sales and stops at four. If the second of
    // six sales is voided, the first, third, fourth and fifth are offered.
    for (SaleRecord &sale : history.search({})) {
        if (sale.voidedAt) {
            continue;
        }
        kept.push_back(std::move(sale));
        if (static_cast<int>(kept.size()) == refundTickets) {
            break;
        }
    }
    return kept;
}

// Looks for the modelled product with the highest lift against any one product in the cart,
// leaving out what the cart already holds. Both functions are called without a test, so neither
// may be empty. The answer is none when no candidate passes the threshold and has a price.
std::optional<Product> companionFor(const QStringList &cartProductIds, const QStringList &modelledIds,
                                    const std::function<double(const QString &, const QString &)> &lift,
                                    const std::function<std::optional<Product>(const QString &)> &findById)
{
    QStringList inCart;
    for (const QString &id : cartProductIds) {
        // A product on several lines counts once, which saves asking for the same lift again.
        if (!inCart.contains(id)) {
            inCart << id;
        }
    }
    // The starting mark is itself excluded: a lift of 1.5 is not enough, 1.51 is.
    double best = companionThreshold;
    std::optional<Product> answer;
    for (const QString &candidate : modelledIds) {
        if (inCart.contains(candidate)) {
            continue;
        }
        for (const QString &held : inCart) {
            const double value = lift(held, candidate);
            // Equal values are passed over, so the earlier candidate wins a tie, and the product
            // is looked up only when its lift would win.
            if (value <= best) {
                continue;
            }
            std::optional<Product> product = findById(candidate);
            // The mark rises only for a product that can be sold. An unpriced candidate at 3.0
            // therefore does not shut out a priced one at 2.0.
            if (product && product->price > 0) {
                answer = std::move(product);
                best = value;
            }
        }
    }
    return answer;
}

SaleServices::SaleServices(SaleServicesInputs inputs)
    : _inputs(std::move(inputs))
{
    // Filled from the register's database when the caller gave none, so `resolveScaleLabel` can
    // dereference it without a test.
    if (!_inputs.scaleSettings) {
        _inputs.scaleSettings.emplace(_inputs.reg.database());
    }
}

QCoro::Task<CardChargeResult> SaleServices::chargeCard(qint64 amount)
{
    if (!_inputs.terminal) {
        co_return CardChargeResult{.error = QStringLiteral("No hay terminal configurada")};
    }
    // Taken before the wait: the services may be rebuilt while the terminal answers.
    const std::function<void(const QString &)> addPending = _inputs.addPendingCharge;
    TerminalChargeOutcome outcome;
    // Open charges become a text for the cashier; other exceptions go on to the caller.
    try {
        QCoro::Task<TerminalChargeOutcome> charging = _inputs.terminal(amount, QStringLiteral("Venta"));
        outcome = co_await std::move(charging);
    } catch (const UnresolvedChargesError &unresolved) {
        co_return CardChargeResult{
            .error = unresolved.userMessage()
                     + QStringLiteral(" Concílialo en Configuración antes de cobrar otra vez.")};
    }
    if (outcome.kind != TerminalOutcomeKind::approved) {
        co_return CardChargeResult{.error = unpaidOutcomeText(outcome.kind, outcome.message, outcome.note)};
    }
    // Reached only for an approved charge. It is reported as pending before the payment is handed
    // back, and `cardTenderRemoved` takes it off again if the tender is withdrawn.
    if (addPending) {
        addPending(outcome.chargeId);
    }
    // Written after the wait, so this object must still exist when the terminal answers;
    // `chargeCardHeld` sees to that.
    _charged.emplace_back(outcome.payment, outcome.chargeId);
    co_return CardChargeResult{.payment = outcome.payment};
}

// The shared pointer lives in the coroutine's frame until the charge ends, so the services stay
// alive even if the caller replaces its own pointer meanwhile.
QCoro::Task<CardChargeResult> chargeCardHeld(std::shared_ptr<SaleServices> services, qint64 amount)
{
    QCoro::Task<CardChargeResult> charging = services->chargeCard(amount);
    co_return co_await std::move(charging);
}

void SaleServices::cardTenderRemoved(const Payment &payment)
{
    const auto kept = std::find_if(_charged.begin(), _charged.end(),
                                   [&payment](const auto &charged) { return charged.first == payment; });
    // A payment that was not charged through these services has no entry, and nothing changes.
    if (kept == _charged.end()) {
        return;
    }
    // Copied out first, because erasing the entry invalidates the iterator.
    const QString chargeId = kept->second;
    _charged.erase(kept);
    if (_inputs.dropPendingCharge) {
        _inputs.dropPendingCharge(chargeId);
    }
}

std::vector<Product> SaleServices::productsIn(const QString &department) const
{
    return productsInDepartment(_inputs.reg.catalog(), department);
}

std::optional<CapturedProduct> SaleServices::resolveScaleLabel(const QString &code) const
{
    return resolveScaleLabelIn(_inputs.reg, *_inputs.scaleSettings, code);
}

QCoro::Task<bool> SaleServices::allows(QPointer<QWidget> context, Cashier cashier,
                                       CashierPermission permission)
{
    QCoro::Task<std::optional<Cashier>> asking =
        ensurePermission(context, std::move(cashier), _inputs.reg.cashiers(), permission);
    const std::optional<Cashier> granted = co_await std::move(asking);
    // A permission granted after the widget has gone counts as refused, so a caller that gets true
    // may use the context at once.
    co_return granted.has_value() && !context.isNull();
}

// Passes no stored product, since the draft comes from `settleStated` with a newly made id.
Product SaleServices::saveStated(const ProductDraft &draft)
{
    return saveProduct(_inputs.reg.eventLog(), draft, std::nullopt, _inputs.record,
                       catalogueProjection(_inputs.reg.catalog()));
}

QCoro::Task<std::optional<Product>> SaleServices::settleStated(QPointer<QWidget> context, Cashier cashier,
                                                               QString code, UnknownCodeResult answer)
{
    // The id is made before any permission is asked, so a product that is only sold once carries
    // one too.
    const ProductDraft draft = draftForCode(code, answer.draft, _inputs.reg.ids().next());
    if (answer.save) {
        QCoro::Task<bool> creating = allows(context, cashier, CashierPermission::createProduct);
        // A refusal to create the product does not end the sale: the flow goes on to ask whether
        // it may be sold once without being saved. Only a vanished context stops it here.
        if (co_await std::move(creating)) {
            co_return saveStated(draft);
        }
        if (!context) {
            co_return std::nullopt;
        }
    }
    QCoro::Task<bool> sellingOnce = allows(context, cashier, CashierPermission::sellCommonProduct);
    if (!co_await std::move(sellingOnce)) {
        co_return std::nullopt;
    }
    // Sold as stated, without writing it to the catalogue.
    co_return draft.toProduct();
}

QCoro::Task<std::optional<CapturedProduct>>
SaleServices::unknownCode(QPointer<QWidget> context, Cashier cashier, QString code, double quantity)
{
    // A copy of the shared pointer, so the catalogue stays alive across the waits below.
    std::shared_ptr<const BaseCatalog> base = _inputs.baseCatalog;
    // A missing or empty catalogue is loaded only when there is a loader, and for a limited time.
    // If that brings nothing, the dialog still opens, just without a suggested entry.
    if ((!base || base->isEmpty()) && _inputs.loadBaseCatalog) {
        QCoro::Task<std::shared_ptr<const BaseCatalog>> loading =
            loadWithin(_inputs.loadBaseCatalog, _inputs.baseCatalogWait);
        base = co_await std::move(loading);
    }
    if (!context) {
        co_return std::nullopt;
    }
    UnknownCodeDialogInputs dialog{.code = code,
                                   .entry = base ? base->findByCode(code) : std::nullopt,
                                   .departments = _inputs.reg.departmentNames(),
                                   .departmentField = _inputs.departmentField,
                                   .wholesale = _inputs.wholesale,
                                   .inventory = _inputs.inventory};
    QCoro::Task<std::optional<UnknownCodeResult>> asking =
        UnknownCodeDialog::show(context, std::move(dialog));
    const std::optional<UnknownCodeResult> answer = co_await std::move(asking);
    if (!answer || !context) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Product>> settling = settleStated(context, std::move(cashier), code, *answer);
    const std::optional<Product> product = co_await std::move(settling);
    if (!product) {
        co_return std::nullopt;
    }
    // The quantity that came with the code passes through unchanged.
    co_return CapturedProduct{.product = *product, .quantity = quantity};
}

QCoro::Task<std::optional<Product>> SaleServices::priceUnpriced(QPointer<QWidget> context, Cashier cashier,
                                                                Product product)
{
    // A product with a price goes straight back, with no permission asked and no dialog shown.
    if (product.price > 0) {
        co_return product;
    }
    QCoro::Task<bool> pricing = allows(context, cashier, CashierPermission::changePrice);
    if (!co_await std::move(pricing)) {
        co_return std::nullopt;
    }
    UnpricedProductPrompt prompt;
    prompt.openDialog = [factory = _inputs.departmentField](QWidget *place, UnknownCodeRequest request) {
        return showUnknownCodeRequest(place, std::move(request), factory);
    };
    // This and the save below capture `this`, so the services must stay alive until the pricing
    // dialog is finished.
    prompt.mayCreateProducts = [this, context, cashier]() {
        return allows(context, cashier, CashierPermission::createProduct);
    };
    // Keeps the product's own id, so the save concerns the same product. Unit and tax are copied
    // by hand because `draftForCode` leaves them out; without these lines the save would carry the
    // draft's defaults.
    prompt.saveProduct = [this](const Product &priced) {
        ProductDraft draft = draftForCode(priced.code, {}, priced.id);
        draft.description = priced.description;
        draft.price = priced.price;
        draft.cost = priced.cost;
        draft.wholesalePrice = priced.wholesalePrice;
        draft.wholesaleMinQuantity = priced.wholesaleMinQuantity;
        draft.department = priced.department;
        draft.minStock = priced.minStock;
        draft.unit = priced.unit;
        draft.taxRate = priced.taxRate;
        draft.taxExempt = priced.taxExempt;
        CatalogSqlite &catalog = _inputs.reg.catalog();
        // The stored product is read at the moment of saving, so the save starts from what the
        // catalogue holds then.
        return saveProduct(_inputs.reg.eventLog(), draft, catalog.findById(priced.id), _inputs.record,
                           catalogueProjection(catalog));
    };
    prompt.departments = _inputs.reg.departmentNames();
    prompt.wholesaleOn = _inputs.wholesale;
    prompt.inventoryOn = _inputs.inventory;
    QCoro::Task<std::optional<Product>> priced =
        ensurePricedForSale(context, std::move(product), std::move(prompt));
    co_return co_await std::move(priced);
}

QCoro::Task<> SaleServices::pickRefundTicket(QPointer<QWidget> context)
{
    // Without a history the list is empty and the dialog offers only the search button.
    const std::vector<SaleRecord> sales =
        _inputs.history != nullptr ? refundCandidates(*_inputs.history) : std::vector<SaleRecord>{};
    const CurrencyCatalog &currencies = _inputs.reg.currencyCatalog();
    const bool wide = context && context->window()->width() > 1100;
    // The builder refers to `sales` and `currencies` without copying them. `sales` lives in this
    // coroutine's frame, which stays in place while the dialog is awaited.
    LDialogBuilder builder = [&sales, &currencies, wide](LRoute &route) -> QWidget * {
        QList<QWidget *> rows;
        for (const SaleRecord &sale : sales) {
            // Copied for the tap handler, which runs long after this loop has ended.
            const QString receipt = sale.receiptNumber;
            auto *total = new LTextLabel(formatMoney(sale.total, currencies), {.size = 15, .weight = 700});
            total->setObjectName(QStringLiteral("ticket-total"));
            auto *row = new LRow(
                {.key = QStringLiteral("devolucion-") + receipt,
                 .title = QStringLiteral("Ticket ") + receipt + QStringLiteral(" · ") + sale.clockText(),
                 .trailing = total,
                 .onTap = [&route, receipt] { route.close(receipt); },
                 // Taller rows on a narrow window, where a finger picks the ticket.
                 .verticalInset = wide ? 8.0 : 13.0,
                 // The focus highlight keeps clear of the texts.
                 .horizontalInset = 10});
            rows << row;
        }
        if (!rows.isEmpty()) {
            // The cashier picks from the keyboard: the newest ticket has the focus once the dialog
            // stands, and the arrows go through the rest.
            QTimer::singleShot(0, rows.first(), [row = QPointer<QWidget>(rows.first())] {
                if (row) {
                    row->setFocus(Qt::OtherFocusReason);
                }
            });
        }
        auto *search = new LSecondaryButton({.key = QStringLiteral("devolucion-buscar"),
                                             .label = QStringLiteral("Buscar en el historial"),
                                             .onPressed = [&route] { route.close(true); }});
        rows << search;
        return new LDialog({.key = QStringLiteral("devolucion-dialogo"),
                            .title = QStringLiteral("Devolución"),
                            .subtitle = QStringLiteral("Elige el ticket que el cliente trae."),
                            .tone = LTone::amber,
                            .body = rows,
                            .maxWidth = 440});
    };
    // The type of the result tells the choices apart: a ticket closes with its receipt text, the
    // search button with true, and an invalid value means that nothing was chosen.
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant chosen = co_await std::move(shown);
    if (!chosen.isValid() || !context) {
        co_return;
    }
    // A chosen ticket with no refund callback falls through to the history, as the search button
    // does.
    if (chosen.typeId() == QMetaType::QString && _inputs.openRefund) {
        // The receipt goes on to the refund, so the cashier does not look for it a second time.
        _inputs.openRefund(context, chosen.toString());
    } else if (_inputs.openHistory) {
        _inputs.openHistory(context);
    }
}

std::function<QCoro::Task<std::optional<CapturedProduct>>(QWidget *context, QString code, double quantity)>
SaleServices::unknownCodeFor(const Cashier &cashier)
{
    // The cashier is copied into the function, so it keeps acting for the person it was made for.
    return [this, cashier](QWidget *context, QString code, double quantity) {
        return unknownCode(context, cashier, std::move(code), quantity);
    };
}

std::function<QCoro::Task<std::optional<Product>>(QWidget *context, Product product)>
SaleServices::pricingPromptFor(const Cashier &cashier)
{
    return [this, cashier](QWidget *context, Product product) {
        return priceUnpriced(context, cashier, std::move(product));
    };
}

std::function<std::optional<CapturedProduct>(const QString &code)> SaleServices::scaleLabels()
{
    return [this](const QString &code) { return resolveScaleLabel(code); };
}

// The cart is held by reference across two waits, so it must outlive the task. It is touched only
// after the permission and the dialog have both succeeded.
QCoro::Task<> sellCommonProduct(QPointer<QWidget> context, Cashier cashier, CashierRepository &cashiers,
                                Cart &cart, const Clock &clock)
{
    QCoro::Task<std::optional<Cashier>> asking =
        ensurePermission(context, std::move(cashier), cashiers, CashierPermission::sellCommonProduct);
    const std::optional<Cashier> granted = co_await std::move(asking);
    if (!granted || !context) {
        co_return;
    }
    QCoro::Task<std::optional<CommonProductChoice>> shown = CommonProductDialog::show(context, clock);
    const std::optional<CommonProductChoice> choice = co_await std::move(shown);
    if (choice && context) {
        cart.add(choice->product, choice->quantity);
    }
}

QCoro::Task<> pickTicketCustomer(QPointer<QWidget> context, Cart &cart, CustomerPickerInputs inputs)
{
    // Replaces whatever the caller put there, so the picker starts from the cart's present
    // customer.
    inputs.currentId = cart.customerId();
    QCoro::Task<std::optional<CustomerChoice>> shown = CustomerPicker::show(context, std::move(inputs));
    const std::optional<CustomerChoice> choice = co_await std::move(shown);
    if (!choice || !context) {
        co_return;
    }
    // A choice without a customer clears the one on the ticket, whereas closing the picker without
    // a choice returned above and left it unchanged.
    cart.setCustomerId(choice->customer ? std::optional(choice->customer->id) : std::nullopt);
}

#include "sale_services.moc"
