#include "ui/reception/receive_pay_now_dialog.h"

#include "l10n/money_format.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/supplier_payment/supplier_payment_fields.h"

#include <QLayoutItem>
#include <QVBoxLayout>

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
    column->addWidget(new LMoneyField({.fieldKey = QStringLiteral("receive-paid"),
                                       .controller = amount,
                                       .prefix = QStringLiteral("$ "),
                                       .hint = formatMoney(total, currencies).mid(1),
                                       .autofocus = true,
                                       .onChanged =
                                           [this](const QString &text) {
                                               _logic.amountText = text;
                                               if (_logic.error()) {
                                                   _logic.clearError();
                                                   _fields->refresh();
                                               }
                                           },
                                       .onSubmitted = [this](const QString &) { submit(); }}));
    _fields = new SupplierPaymentFields(
        _logic,
        {.methodKeyPrefix = QStringLiteral("receive-method-"),
         .detailKeyPrefix = QStringLiteral("receive-pay-"),
         .errorKey = QStringLiteral("receive-paid-error"),
         .cashNote = _shiftOpen
                         ? QStringLiteral("Sale del cajón: el corte del turno ya lo va a contar.")
                         : QStringLiteral(
                             "No hay turno abierto: el pago se anota, pero no se descuenta de ningún cajón."),
         .cashNoteKey = QStringLiteral("receive-cash-note"),
         .onSubmit = [this] { submit(); }},
        this);
    column->addWidget(_fields);
}

QWidget *ReceivePayNowDialog::frame()
{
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
                                               .cancelHint = QStringLiteral("Esc"),
                                               .tone = LButtonTone::blue},
         .maxWidth = 560});
}

void ReceivePayNowDialog::submit()
{
    if (!_route || _route->isClosed()) {
        return;
    }
    const std::optional<DeliveryPayment> payment = _logic.submit();
    if (!payment) {
        _fields->refresh();
        return;
    }
    _result = payment;
    _route->close(true);
}

QCoro::Task<std::optional<DeliveryPayment>>
showReceivePayNowDialog(QWidget *context, qint64 total, bool shiftOpen, const CurrencyCatalog &currencies)
{
    std::optional<DeliveryPayment> result;
    LDialogBuilder builder = [total, shiftOpen, &currencies, &result](LRoute &route) -> QWidget * {
        auto *dialog = new ReceivePayNowDialog(total, shiftOpen, currencies, route, result);
        return dialog->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    co_return closed.isValid() ? result : std::nullopt;
}
