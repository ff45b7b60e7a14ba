/*
 * Shows the dialog that takes a payment on store credit, and runs the flows that record it. The
 * dialog is a view over CreditPaymentLogic: edits and taps go into the logic, then refresh
 * rebuilds the sections that depend on it. A valid confirmation is written into a result owned by
 * the waiting coroutine, and the route is then closed. The coroutines carry on from there: they
 * check that the screen still exists, ask for permission when the method is not cash, and only
 * then call the customer service.
 */
#include "ui/after_sale/credit_payment_dialog.h"

#include "data/customers/customer_service.h"
#include "l10n/money_format.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/after_sale_parts.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_overlay.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The order is shared by the keys and the pills: F1 is cash, F2 card and F3 transfer. A method
// added here also needs the key range in frame widened.
constexpr CreditPaymentMethod methods[] = {CreditPaymentMethod::cash, CreditPaymentMethod::card,
                                           CreditPaymentMethod::transfer};

// Adds an empty slot to the column. The slots fix the order of the sections once, so each fill
// function can clear and refill its own without moving the others.
QVBoxLayout *place(QVBoxLayout *column)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(6);
    column->addLayout(layout);
    return layout;
}

} // namespace

// The currencies and the result are kept by reference, so both must outlive the dialog; the
// coroutines below hold the result in their own frame while they wait. The logic has to be
// initialised before the amount controller, which starts with the text the logic worked out. The
// constructor fills only the methods and their reference fields; the remaining sections stay empty
// until frame calls refresh.
CreditPaymentDialog::CreditPaymentDialog(CreditPaymentInput input, const CurrencyCatalog &currencies,
                                         LRoute &route, std::optional<CreditPaymentResult> &result)
    : _logic(std::move(input))
    , _currencies(currencies)
    , _route(&route)
    , _result(result)
    , _amount(new LTextController(_logic.amountText(), this))
{
    setObjectName(QStringLiteral("credit-payment-body"));
    const Customer &customer = _logic.input().customer;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (_logic.input().notice) {
        auto *notice = new LNote(*_logic.input().notice, LTone::amber);
        notice->setObjectName(QStringLiteral("abono-aviso"));
        column->addWidget(notice);
    }
    auto *balance = new QWidget;
    auto *balanceLine = new QVBoxLayout(balance);
    balanceLine->setContentsMargins(0, 0, 0, 0);
    balanceLine->addWidget(figureRow(
        QStringLiteral("abono-saldo"), QStringLiteral("Saldo actual"),
        formatMoney(customer.balance, _currencies),
        afterSaleText(800, customer.balance > customer.creditLimit ? LPalette::danger : 0xFFB45309, 22)));
    column->addWidget(new LInfoBox(std::nullopt, balance));
    _amountField = new LMoneyField(
        {.fieldKey = QStringLiteral("abono-importe"),
         .controller = _amount,
         .label = _logic.settle() ? QStringLiteral("Liquida todo") : QStringLiteral("Importe del abono"),
         .prefix = QStringLiteral("$ "),
         .hint = QStringLiteral("0.00"),
         // Focused in settle mode too, read-only, so that F12 and Esc reach the dialog.
         .autofocus = true,
         .onChanged =
             [this](const QString &text) {
                 _logic.setAmountText(text);
                 refresh();
             },
         .onSubmitted = [this](const QString &) { confirm(); }});
    // When settling, the amount is the whole balance and must not be edited.
    _amountField->input()->setReadOnly(_logic.settle());
    column->addWidget(_amountField);
    _payAll = place(column);
    _tickets = place(column);
    _preview = place(column);
    _methods = place(column);
    _referenceFields = place(column);
    _favour = place(column);
    fillMethods();
    fillReferences();
}

// Call it once, after construction: it fills the sections that follow the amount and hands this
// widget to the new dialog as its body. The outer dialog it returns is what the route builder
// needs, not this widget.
QWidget *CreditPaymentDialog::frame()
{
    refresh();
    auto *dialog = new LDialog(
        {.key = QStringLiteral("credit-payment-dialog"),
         .title = _logic.settle() ? QStringLiteral("Liquidar cuenta") : QStringLiteral("Recibir abono"),
         .subtitle = _logic.input().customer.name,
         .tone = LTone::amber,
         .body = {this},
         .confirmFooter =
             LDialogConfirmFooter{.confirmKey = QStringLiteral("abono-registrar"),
                                  .confirmLabel = _logic.settle() ? QStringLiteral("Liquidar")
                                                                  : QStringLiteral("Registrar abono"),
                                  .onConfirm = [this] { confirm(); },
                                  .cancelKey = QStringLiteral("abono-cancelar"),
                                  .onCancel = closesRoute(_route),
                                  .cancelHint = QStringLiteral("Esc"),
                                  .tone = LButtonTone::charge,
                                  .confirmKeys = {Qt::Key_F12}},
         .maxWidth = 480});
    new LDialogKeys(*dialog, [this](int key, Qt::KeyboardModifiers modifiers) {
        // Only plain F1 to F3 are taken; for other keys false is returned, as they are not handled
        // here. The check also keeps the index below within the three methods: F3 gives 2, the
        // transfer.
        if (modifiers != Qt::NoModifier || key < Qt::Key_F1 || key > Qt::Key_F3) {
            return false;
        }
        chooseMethod(methods[key - Qt::Key_F1]);
        return true;
    });
    return dialog;
}

// Rebuilds what depends on the amount, the ticket or the error. It runs on each keystroke, so it
// leaves the amount and reference fields alone: recreating them would destroy the field being
// typed in. The method pills and reference fields change only with the method, and chooseMethod
// rebuilds them.
void CreditPaymentDialog::refresh()
{
    emptyLayout(_payAll);
    const qint64 balance = _logic.input().customer.balance;
    // Offered only when there is a debt to pay and the amount is not already fixed by settling.
    if (!_logic.settle() && balance > 0) {
        _payAll->addWidget(new LSecondaryButton(
            {.key = QStringLiteral("abono-paga-todo"),
             .label = QStringLiteral("Paga todo · ") + formatMoneyCode(balance, _currencies),
             .onPressed =
                 [this] {
                     // The logic sets the amount first and the field is then written from it, so
                     // the two show the same text.
                     _logic.payAll();
                     _amount->setText(_logic.amountText());
                     refresh();
                 },
             .compact = true}));
    }
    fillTickets();
    fillPreview();
    emptyLayout(_favour);
    // With a balance of 500.00 and 600.00 typed, the note says that 100.00 stays in favour.
    if (const qint64 favour = _logic.creditInFavour(); favour > 0) {
        auto *note = new LNote(QStringLiteral("Abona más que su saldo: le quedan ")
                                   + formatMoneyCode(favour, _currencies) + QStringLiteral(" a favor."),
                               LTone::amber);
        note->setObjectName(QStringLiteral("abono-a-favor"));
        _favour->addWidget(note);
    }
    if (QWidget *error = errorNote(QStringLiteral("abono-error"), _logic.error())) {
        _favour->addWidget(error);
    }
}

// Offers the open tickets as targets for the payment. With fewer than two there is nothing to
// choose, and when settling the payment covers the whole balance, so the section stays empty.
void CreditPaymentDialog::fillTickets()
{
    emptyLayout(_tickets);
    const std::vector<CreditTicket> open = _logic.openTickets();
    if (_logic.settle() || open.size() < 2) {
        return;
    }
    _tickets->addWidget(sectionLabel(QStringLiteral("Aplicar a")));
    auto *wrap = new QVBoxLayout;
    wrap->addWidget(new LFilterPill({.key = QStringLiteral("abono-repartir"),
                                     .label = QStringLiteral("Repartir, del más viejo"),
                                     .selected = !_logic.chosenTicket(),
                                     .onTap = [this] {
                                         // Going back to spreading keeps the amount as it is, so
                                         // the field needs no update here.
                                         _logic.chooseTicket(std::nullopt);
                                         refresh();
                                     }}));
    for (const CreditTicket &ticket : open) {
        // Copied because the list of open tickets is local and the tap handler runs long after it
        // is gone.
        const QString id = ticket.saleEventId;
        wrap->addWidget(new LFilterPill({.key = QStringLiteral("abono-ticket-") + ticket.receiptNumber,
                                         .label = ticket.receiptNumber + QStringLiteral(" · ")
                                                  + formatMoney(ticket.open(), _currencies) + QLatin1Char(' ')
                                                  + primaryCurrencyCode(_currencies),
                                         .selected = _logic.chosenTicket() == id,
                                         .onTap = [this, id] {
                                             _logic.chooseTicket(id);
                                             // Choosing a ticket sets the amount to what it still
                                             // owes, and the field has to follow.
                                             _amount->setText(_logic.amountText());
                                             refresh();
                                         }}));
    }
    _tickets->addLayout(wrap);
}

// Shows what the typed amount would do to each ticket it reaches. Nothing is recorded, and an
// amount that cannot be read leaves the section empty.
void CreditPaymentDialog::fillPreview()
{
    emptyLayout(_preview);
    for (const CreditPreviewLine &line : _logic.preview()) {
        // Amounts are whole cents, so anything below one cent means nothing is left to pay.
        const bool paidOff = line.leftOpen < 1;
        _preview->addWidget(figureRow(
            QStringLiteral("abono-reparto-") + line.receiptNumber,
            line.receiptNumber + QStringLiteral(": abona ") + formatMoneyCode(line.amount, _currencies),
            paidOff ? QStringLiteral("queda pagado")
                    : QStringLiteral("le quedan ") + formatMoneyCode(line.leftOpen, _currencies),
            afterSaleText(600, paidOff ? 0xFF047857 : LPalette::muted, 12.5)));
    }
}

// Rebuilt on each change of method so that the selected pill follows it. The F numbers come from
// the position in the methods array, the same one the key handler indexes.
void CreditPaymentDialog::fillMethods()
{
    emptyLayout(_methods);
    _methods->addWidget(sectionLabel(QStringLiteral("Forma de pago")));
    auto *row = new QHBoxLayout;
    int position = 1;
    for (const CreditPaymentMethod method : methods) {
        row->addWidget(
            new LFilterPill({.key = QStringLiteral("abono-metodo-") + creditPaymentMethodKey(method),
                             .label = QStringLiteral("F") + QString::number(position++)
                                      + QStringLiteral(" · ") + creditPaymentMethodLabel(method),
                             .selected = _logic.method() == method,
                             .onTap = [this, method] { chooseMethod(method); }}),
            1);
    }
    _methods->addLayout(row);
}

// The fields are recreated for the current method, but their controllers are not, so the typed
// text survives. Optional fields say so in the label; the required ones are checked on confirming.
void CreditPaymentDialog::fillReferences()
{
    emptyLayout(_referenceFields);
    for (const ReferenceField &field : _logic.referenceFieldsShown()) {
        const QString key = field.key;
        _referenceFields->addWidget(new LTextField(
            {.fieldKey = QStringLiteral("abono-") + key,
             .controller = referenceController(key),
             .label = field.required ? field.label : field.label + QStringLiteral(" (opcional)"),
             .hint = field.hint,
             .onChanged =
                 [this, key](const QString &text) {
                     _logic.setReferenceText(key, text);
                     refresh();
                 },
             .onSubmitted = [this](const QString &) { confirm(); }}));
    }
}

LTextController *CreditPaymentDialog::referenceController(const QString &key)
{
    // Kept, with its text, until the dialog closes: switching methods and back shows what was typed.
    LTextController *&controller = _references[key];
    if (controller == nullptr) {
        controller = new LTextController(_logic.referenceText(key), this);
    }
    return controller;
}

// Reached from both the pills and the F keys. The logic must change first, because the fills read
// the method from it.
void CreditPaymentDialog::chooseMethod(CreditPaymentMethod method)
{
    _logic.chooseMethod(method);
    fillMethods();
    fillReferences();
    refresh();
}

// Reached from the button, F12 and submitting a field, so a second call may arrive when the route
// is already closing; the guard keeps the first result.
void CreditPaymentDialog::confirm()
{
    if (!_route || _route->isClosed()) {
        return;
    }
    const std::optional<CreditPaymentResult> result = _logic.confirm();
    if (!result) {
        // The logic has set its error by now, and refreshing is what shows it; the dialog stays
        // open.
        refresh();
        return;
    }
    // The result must be in place before the route closes, since closing is what wakes the
    // coroutine that reads it. The value passed to close tells a confirmation from a cancel.
    _result = result;
    _route->close(true);
}

QCoro::Task<std::optional<CreditPaymentResult>>
showCreditPaymentDialog(QWidget *context, Customer customer, std::optional<QString> saleEventId, bool settle,
                        std::vector<CreditTicket> tickets, const CurrencyCatalog &currencies)
{
    std::optional<CreditPaymentResult> result;
    CreditPaymentInput input{std::move(customer), std::move(tickets), std::move(saleEventId), settle};
    // The captured references point into this coroutine's frame, which stays alive while the
    // dialog is awaited. The input is moved out, so the builder is good for one run only.
    LDialogBuilder builder = [&input, &currencies, &result](LRoute &route) -> QWidget * {
        auto *dialog = new CreditPaymentDialog(std::move(input), currencies, route, result);
        return dialog->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Cancelling closes the route without a value, which arrives as an invalid QVariant and gives
    // none.
    co_return closed.isValid() ? result : std::nullopt;
}

// The context comes as a guarded pointer held by value, because the widget may be destroyed while
// the permission is being asked for. False means that the caller must record nothing.
QCoro::Task<bool> mayClearWithoutCash(QPointer<QWidget> context, CreditPaymentMethod method)
{
    // Cash lands in the drawer and the cut counts it; a card or a transfer lowers a debt with nothing
    // anyone can count, so it takes the same right as giving credit in the first place.
    if (method == CreditPaymentMethod::cash) {
        co_return true;
    }
    co_return co_await requirePermission(std::move(context), CashierPermission::sellOnCredit);
}

// Each turn of the loop shows a fresh dialog for the latest balance. It ends when the payment is
// recorded, the cashier cancels, permission is refused or the screen goes away; only the first
// answers a customer.
QCoro::Task<std::optional<Customer>> settleCustomerBalance(QWidget *context, CustomerService &service,
                                                           Customer customer,
                                                           std::vector<CreditTicket> tickets,
                                                           const CurrencyCatalog &currencies)
{
    QPointer<QWidget> alive{context};
    std::optional<QString> notice;
    while (alive) {
        std::optional<CreditPaymentResult> result;
        CreditPaymentInput input{customer, tickets, std::nullopt, true, notice};
        LDialogBuilder builder = [&input, &currencies, &result](LRoute &route) -> QWidget * {
            // The input is copied, not moved, so the customer and tickets held here stay usable in
            // the next turn.
            auto *dialog = new CreditPaymentDialog(input, currencies, route, result);
            return dialog->frame();
        };
        QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
        const QVariant closed = co_await std::move(shown);
        // The context is checked after each wait, since the screen may have closed meanwhile; here
        // this comes before the raw pointer is used again.
        if (!closed.isValid() || !result || !alive) {
            co_return std::nullopt;
        }
        QCoro::Task<bool> gate = mayClearWithoutCash(context, result->method);
        if (!co_await std::move(gate) || !alive) {
            co_return std::nullopt;
        }
        // The amount sent is the one the cashier confirmed. If 500.00 was shown and the balance is
        // now 650.00, nothing is paid, and the loop shows 650.00 with the notice.
        const SettleOutcome outcome = service.settle(customer.id, result->amount, result->method,
                                                     result->reference.value_or(QString()));
        if (outcome.paid) {
            co_return outcome.customer;
        }
        customer = outcome.customer;
        // The spread shown must be that of the new balance too.
        tickets = service.repository().creditTickets(customer.id);
        notice = QStringLiteral("El saldo cambió mientras cobrabas: ahora es ")
                 + formatMoneyCode(customer.balance, currencies)
                 + QStringLiteral(". Revísalo y confirma de nuevo.");
    }
    co_return std::nullopt;
}

// Settling is handed over whole, without the sale, because it covers the full balance. Any other
// payment is asked for once, checked for permission and recorded, with no second round if the
// balance moved.
QCoro::Task<std::optional<Customer>> receiveCreditPayment(QWidget *context, CustomerService &service,
                                                          Customer customer,
                                                          std::optional<QString> saleEventId, bool settle,
                                                          const CurrencyCatalog &currencies)
{
    std::vector<CreditTicket> tickets = service.repository().creditTickets(customer.id);
    if (settle) {
        QCoro::Task<std::optional<Customer>> settling =
            settleCustomerBalance(context, service, std::move(customer), std::move(tickets), currencies);
        co_return co_await std::move(settling);
    }
    QPointer<QWidget> alive{context};
    // Taken now because the customer is moved into the dialog below, and the id is still needed to
    // record the payment.
    const QString customerId = customer.id;
    QCoro::Task<std::optional<CreditPaymentResult>> asking = showCreditPaymentDialog(
        context, std::move(customer), std::move(saleEventId), false, std::move(tickets), currencies);
    const std::optional<CreditPaymentResult> result = co_await std::move(asking);
    if (!result || !alive) {
        co_return std::nullopt;
    }
    QCoro::Task<bool> gate = mayClearWithoutCash(context, result->method);
    if (!co_await std::move(gate) || !alive) {
        co_return std::nullopt;
    }
    // A missing reference is passed as an empty string; a missing ticket stays none, which leaves
    // the payment unassigned to a single sale.
    co_return service.registerPayment(customerId, result->amount, result->method,
                                      result->reference.value_or(QString()), result->ticket);
}
