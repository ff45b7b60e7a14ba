/*
 * Asks how much and by which method to pay a supplier, then records the payment. paySupplier
 * leads: it shows the dialog, asks for the withdrawal right when the method is cash, calls the
 * supplier store and reports the outcome in a toast. Inside the dialog the amount field and
 * SupplierPaymentFields work with one _logic, whose submit either yields a request or leaves the
 * fields to be refreshed. The request travels through an optional owned by showPaySupplierDialog,
 * which the dialog fills before closing its route.
 */
#include "ui/purchasing/pay_supplier_dialog.h"

#include "data/shifts/shift_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/user_error.h"
#include "l10n/money_format.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/supplier_payment/supplier_payment_fields.h"

#include <QLayoutItem>
#include <QVBoxLayout>

PaySupplierDialog::PaySupplierDialog(const Supplier &supplier, const CurrencyCatalog &currencies,
                                     LRoute &route, std::optional<SupplierPaymentRequest> &result)
    : _supplier(supplier)
    , _currencies(currencies)
    , _logic(supplier.balance)
    , _route(&route)
    , _result(result)
{
    setObjectName(QStringLiteral("pay-supplier-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *amount = new LTextController(_logic.amountText, this);
    column->addWidget(new LMoneyField({.fieldKey = QStringLiteral("pay-amount"),
                                       .controller = amount,
                                       .prefix = QStringLiteral("$ "),
                                       .hint = QStringLiteral("0.00"),
                                       .autofocus = true,
                                       .onChanged =
                                           [this](const QString &text) {
                                               _logic.amountText = text;
                                               // An error goes away with the next edit; the fields
                                               // are refreshed only when there was one, not at each
                                               // keystroke.
                                               if (_logic.error()) {
                                                   _logic.clearError();
                                                   _fields->refresh();
                                               }
                                           },
                                       .onSubmitted = [this](const QString &) { submit(); }}));
    _fields = new SupplierPaymentFields(
        _logic,
        {.methodKeyPrefix = QStringLiteral("pay-method-"),
         .detailKeyPrefix = QStringLiteral("proveedor-pago-"),
         .errorKey = QStringLiteral("pay-error"),
         .cashNote = QStringLiteral("En efectivo sale del cajón del turno abierto."),
         .cashNoteKey = QStringLiteral("pay-cash-note"),
         .onSubmit = [this] { submit(); }},
        this);
    column->addWidget(_fields);
}

// Wraps this body in the dialog. The footer button ends in the same submit as the amount field and
// the payment fields.
QWidget *PaySupplierDialog::frame()
{
    return new LDialog(
        {.key = QStringLiteral("pay-supplier"),
         .title = QStringLiteral("Pagar a ") + _supplier.name,
         .subtitle = QStringLiteral("Por pagar ") + formatMoneyCode(_supplier.balance, _currencies),
         .tone = LTone::amber,
         .body = {this},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("confirm-payment"),
                                               .confirmLabel = QStringLiteral("Registrar pago"),
                                               .onConfirm = [this] { submit(); },
                                               .cancelKey = QStringLiteral("cancel-payment"),
                                               .cancelHint = QStringLiteral("Esc"),
                                               .tone = LButtonTone::blue},
         .maxWidth = 560});
}

// A route that is gone or already closed is ignored, so a second trigger cannot replace the
// request. When the logic yields none, the dialog stays open and the fields are redrawn.
void PaySupplierDialog::submit()
{
    if (!_route || _route->isClosed()) {
        return;
    }
    const std::optional<SupplierPaymentRequest> request = _logic.submit();
    if (!request) {
        _fields->refresh();
        return;
    }
    // Stored before the close, since the coroutine reads it after the dialog ends.
    _result = request;
    _route->close(true);
}

QCoro::Task<std::optional<SupplierPaymentRequest>> showPaySupplierDialog(QWidget *context, Supplier supplier,
                                                                         const CurrencyCatalog &currencies)
{
    // Lives in the coroutine frame, so the reference given to the dialog stays valid through the
    // wait.
    std::optional<SupplierPaymentRequest> result;
    LDialogBuilder builder = [&supplier, &currencies, &result](LRoute &route) -> QWidget * {
        auto *dialog = new PaySupplierDialog(supplier, currencies, route, result);
        return dialog->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    co_return closed.isValid() ? result : std::nullopt;
}

QCoro::Task<std::optional<Supplier>> paySupplier(QWidget *context, PurchasingStores stores, Supplier supplier,
                                                 RequireWithdrawal requireWithdrawal)
{
    // The widget may be destroyed during either wait, so it is tested after each one before use.
    QPointer<QWidget> alive{context};
    QCoro::Task<std::optional<SupplierPaymentRequest>> asking =
        showPaySupplierDialog(context, supplier, stores.currencies);
    const std::optional<SupplierPaymentRequest> request = co_await std::move(asking);
    if (!request || !alive) {
        co_return std::nullopt;
    }
    if (request->method == SupplierPaymentMethod::cash) {
        // Cash leaves the drawer: the same right as any other withdrawal.
        QCoro::Task<bool> gate = requireWithdrawal(alive);
        if (!co_await std::move(gate) || !alive) {
            co_return std::nullopt;
        }
    }
    try {
        // The shift is read after the waits, so the payment is tied to the one open now; without
        // an open shift it is passed as none.
        const std::optional<Shift> shift = stores.shifts.currentOpen();
        const Supplier paid =
            stores.suppliers.pay(request->amount, supplier.id, request->method, request->reference,
                                 shift ? std::optional<QString>(shift->id) : std::nullopt);
        // The payment has gone through by now, so the supplier is returned even when no widget is
        // left to show the toast.
        if (!alive) {
            co_return paid;
        }
        // A returned balance of 300 is shown as still due, 0 or less as settled.
        showLToast(alive,
                   paid.balance < 1 ? QStringLiteral("Pago registrado · al corriente")
                                    : QStringLiteral("Pago registrado · por pagar ")
                                          + formatMoneyCode(paid.balance, stores.currencies),
                   LTone::green);
        co_return paid;
    } catch (const UserError &error) {
        // This error carries its own text for the person; the handler below shows a fixed one for
        // other standard exceptions. Both end in the final return of none.
        if (alive) {
            showLToast(alive, error.userMessage(), LTone::red);
        }
    } catch (const std::exception &) {
        if (alive) {
            showLToast(alive, QStringLiteral("No se pudo registrar el pago; no se guardó nada."), LTone::red);
        }
    }
    co_return std::nullopt;
}
