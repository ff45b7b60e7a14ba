/*
 * Checks the amount, method and reference typed in the dialog and turns them into a payment. The
 * dialog fills amountText and capture as the user types; submit() reads both and leaves a message
 * in error() when it returns none.
 */
#include "ui/reception/receive_pay_now_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"

#include <cmath>

ReceivePayNowLogic::ReceivePayNowLogic(qint64 total)
    : _total(total)
{
}

void ReceivePayNowLogic::chooseMethod(SupplierPaymentMethod method)
{
    _method = method;
    _error.reset();
}

std::optional<DeliveryPayment> ReceivePayNowLogic::submit()
{
    qint64 amount = _total;
    if (!amountText.trimmed().isEmpty()) {
        const TypedNumber typed = readTypedNumber(amountText);
        const bool readable = typed.ok() && std::isfinite(*typed.value) && *typed.value >= 0;
        // Unreadable or negative text becomes -1, so one range test rejects it together with
        // overpayment: against a total of 50000 cents, 60000 is refused and 50000 passes.
        const qint64 cents = readable ? centsFromPesos(*typed.value) : -1;
        if (cents < 0 || cents > _total) {
            _error = QStringLiteral("Lo pagado tiene que ir de $0 al total de la entrega");
            return std::nullopt;
        }
        amount = cents;
    }
    // Comes before the reference check, so paying nothing asks for none.
    if (amount < 1) {
        return DeliveryPayment{};
    }
    if (std::optional<QString> missing = capture.missing(_method)) {
        _error = std::move(missing);
        return std::nullopt;
    }
    const QString reference = capture.reference(_method);
    return DeliveryPayment{.amount = amount,
                           .method = _method,
                           .reference =
                               reference.isEmpty() ? std::nullopt : std::optional<QString>(reference)};
}
