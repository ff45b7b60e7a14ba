/*
 * Asks for the payment of a delivery in a dialog and hands the answer back from a coroutine.
 * showReceivePayNowDialog() holds the result, the widget writes into it through a reference, and
 * the coroutine reads it once the route has closed. What is typed and chosen lives in the logic
 * object; refresh() draws the part under the amount field from it. The confirm button and a
 * submitted text field lead to submit(), which closes the route when the logic yields a payment
 * and otherwise redraws with its error.
 */
#include "ui/reception/receive_pay_now_dialog.h"

#include "l10n/money_format.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_text_label.h"

#include <QLayoutItem>
#include <QVBoxLayout>

namespace {

// The order here is the order of the pills, and a method left out cannot be picked in the dialog.
constexpr SupplierPaymentMethod payNowMethods[] = {SupplierPaymentMethod::cash,
                                                   SupplierPaymentMethod::transfer,
                                                   SupplierPaymentMethod::check, SupplierPaymentMethod::card};

// A pill's own callback reaches this through refresh(), so the widgets go by deleteLater():
// deleting them at once would destroy the pills while their callback still runs. They are hidden
// first because they remain children of the dialog until the event loop removes them.
void clearPayNowLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() gives the item to the caller; deleting it does not delete the widget it held.
        delete item;
    }
}

LTextLabel *payNowText(const QString &text, qreal size, int weight, QRgb colour, const QString &key = {})
{
    auto *label =
        new LTextLabel(text, LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(0);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

} // namespace

ReceivePayNowDialog::ReceivePayNowDialog(qint64 total, bool shiftOpen, const CurrencyCatalog &currencies,
                                         LRoute &route, std::optional<DeliveryPayment> &result)
    : _logic(total)
    , _shiftOpen(shiftOpen)
    , _currencies(currencies)
    , _route(&route)
    , _result(result)
{
    setObjectName(QStringLiteral("receive-pay-now-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *amount = new LTextController(QString(), this);
    // The amount field stands outside _varying, so refresh() never replaces it while the user
    // types. Its hint drops the first character of the formatted total because the field draws its
    // own "$ " prefix.
    column->addWidget(new LMoneyField({.fieldKey = QStringLiteral("receive-paid"),
                                       .controller = amount,
                                       .prefix = QStringLiteral("$ "),
                                       .hint = formatMoney(total, currencies).mid(1),
                                       .autofocus = true,
                                       .onChanged =
                                           [this](const QString &text) {
                                               _logic.amountText = text;
                                               // Typing redraws only when there is an error to take
                                               // away; otherwise the layout stays as it is.
                                               if (_logic.error()) {
                                                   _logic.clearError();
                                                   refresh();
                                               }
                                           },
                                       .onSubmitted = [this](const QString &) { submit(); }}));
    _varying = new QVBoxLayout;
    _varying->setSpacing(8);
    column->addLayout(_varying);
    refresh();
}

// Wraps this widget as the body of an LDialog and returns the wrapper, which is what the builder
// gives to the route.
QWidget *ReceivePayNowDialog::frame()
{
    // The cancel callback holds a guarded pointer of its own, so it does nothing if the route is
    // already gone.
    QPointer<LRoute> route = _route;
    return new LDialog(
        {.key = QStringLiteral("receive-pay-now"),
         .title = QStringLiteral("Recibir y pagar"),
         .subtitle = QStringLiteral("La entrada suma ") + formatMoneyCode(_logic.total(), _currencies)
                     + QStringLiteral(". Si le pagas menos, lo demás queda por pagar."),
         .tone = LTone::amber,
         .body = {this},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("confirm-receive-paid"),
                                               .confirmLabel = QStringLiteral("Recibir y pagar"),
                                               .onConfirm = [this] { submit(); },
                                               .cancelKey = QStringLiteral("cancel-receive-paid"),
                                               .onCancel =
                                                   [route] {
                                                       if (route) {
                                                           route->close();
                                                       }
                                                   },
                                               .cancelHint = QStringLiteral("Esc"),
                                               .tone = LButtonTone::blue},
         .maxWidth = 560});
}

// Rebuilds everything under the amount field from the logic's state: the error, the method pills,
// then either the cash note or the reference fields. The fields are new each time, but their
// controllers belong to the dialog and carry the text over.
void ReceivePayNowDialog::refresh()
{
    clearPayNowLayout(_varying);
    if (const std::optional<QString> &error = _logic.error()) {
        _varying->addWidget(
            payNowText(*error, 13, 600, LPalette::danger, QStringLiteral("receive-paid-error")));
    }
    QList<LChoice> choices;
    for (const SupplierPaymentMethod method : payNowMethods) {
        choices.append({.value = int(method),
                        .label = supplierPaymentMethodLabel(method),
                        .key = QStringLiteral("receive-method-") + supplierPaymentMethodKey(method)});
    }
    _varying->addWidget(new LChoicePills(choices, int(_logic.method()), [this](const QVariant &value) {
        _logic.chooseMethod(SupplierPaymentMethod(value.toInt()));
        refresh();
    }));
    // Cash shows a note on whether a drawer is charged in place of reference fields, hence the
    // early return.
    if (_logic.method() == SupplierPaymentMethod::cash) {
        _varying->addWidget(payNowText(
            _shiftOpen ? QStringLiteral("Sale del cajón: el corte del turno ya lo va a contar.")
                       : QStringLiteral(
                           "No hay turno abierto: el pago se anota, pero no se descuenta de ningún cajón."),
            13, 500, LPalette::muted, QStringLiteral("receive-cash-note")));
        return;
    }
    for (const SupplierReferenceField &field : SupplierPaymentCapture::fields(_logic.method())) {
        _varying->addWidget(
            payNowText(field.required ? field.label : field.label + QStringLiteral(" (opcional)"), 12.5, 600,
                       LPalette::secondaryText));
        // Copied because the onChanged callback outlives the loop's `field`.
        const QString key = field.key;
        _varying->addWidget(
            new SField({.controller = detailController(key),
                        .fieldKey = QStringLiteral("receive-pay-") + key,
                        .hint = field.hint,
                        .onChanged = [this, key](const QString &text) { _logic.capture.setText(key, text); },
                        .onSubmitted = [this](const QString &) { submit(); }}));
    }
}

LTextController *ReceivePayNowDialog::detailController(const QString &key)
{
    // One entry per detail for the dialog's life: a switch of method and back shows what was typed.
    LTextController *&controller = _details[key];
    // operator[] has just inserted a null pointer for a new key, and the reference writes the
    // controller into that same entry. Nothing may be added to _details while the reference is in
    // use, as a rehash could move the entry.
    if (controller == nullptr) {
        controller = new LTextController(_logic.capture.text(key), this);
    }
    return controller;
}

void ReceivePayNowDialog::submit()
{
    // A second Enter or click after closing stops here. _result refers to a local of the
    // coroutine, which may have ended by then, so it must not be written any more.
    if (!_route || _route->isClosed()) {
        return;
    }
    const std::optional<DeliveryPayment> payment = _logic.submit();
    if (!payment) {
        refresh();
        return;
    }
    // Written before close(), since closing lets the waiting coroutine go on and read it.
    _result = payment;
    _route->close(true);
}

QCoro::Task<std::optional<DeliveryPayment>>
showReceivePayNowDialog(QWidget *context, qint64 total, bool shiftOpen, const CurrencyCatalog &currencies)
{
    std::optional<DeliveryPayment> result;
    // `result` can be captured by reference because the coroutine's frame keeps it across the
    // co_await. The caller must keep `currencies` alive until the task is done.
    LDialogBuilder builder = [total, shiftOpen, &currencies, &result](LRoute &route) -> QWidget * {
        auto *dialog = new ReceivePayNowDialog(total, shiftOpen, currencies, route, result);
        return dialog->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // submit() closes with true, a valid QVariant; an invalid one means the dialog was left. A
    // confirmed payment of nothing still returns a DeliveryPayment, so the caller can tell it from
    // none.
    co_return closed.isValid() ? result : std::nullopt;
}
