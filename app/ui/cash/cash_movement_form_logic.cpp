/*
 * Keeps the state of the movement form and takes its decisions without touching a widget. The
 * amount stays as typed text and is read into cents each time it is needed, so the labels, the
 * resulting balance and the request agree on one reading. A successful confirm marks the form
 * busy, and finish has to follow before another request can be made.
 */
#include "ui/cash/cash_movement_form_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"
#include "domain/cash/currency_catalog.h"
#include "ui/cash/cash_texts.h"

#include <algorithm>
#include <cmath>

CashMovementFormLogic::CashMovementFormLogic(const CashMovementFormInput &input)
    : amountText(input.amount ? plainAmountText(*input.amount) : QString())
    , _input(input)
    , _type(input.type)
    , _reason(input.reason)
{
    // A preset currency counts only if it is among those offered; otherwise the first one is
    // taken, or MXN when the list is empty.
    if (input.currency && input.currencies.contains(*input.currency)) {
        _currency = *input.currency;
    } else {
        _currency = input.currencies.isEmpty() ? QStringLiteral("MXN") : input.currencies.first();
    }
}

// "12.50" gives 1250 cents. "0.004" is above zero but comes to 0.4 cents, rounds to 0 and gives
// none.
std::optional<qint64> CashMovementFormLogic::capturedAmount() const
{
    const TypedNumber typed = readTypedNumber(amountText);
    if (!typed.ok() || !std::isfinite(*typed.value) || *typed.value <= 0) {
        return std::nullopt;
    }
    const qint64 cents = roundToInt64(*typed.value * 100.0);
    return cents >= 1 ? std::optional<qint64>(cents) : std::nullopt;
}

// A currency without an entry counts as an empty drawer.
qint64 CashMovementFormLogic::balance() const
{
    const auto found = _input.balances.find(_currency);
    return found == _input.balances.end() ? 0 : found->second;
}

// With 50000 in the drawer and 12000 typed, a deposit gives 62000 and a withdrawal 38000. The
// result may be negative, which is warned about but not refused.
qint64 CashMovementFormLogic::resulting() const
{
    const auto amount = capturedAmount();
    if (!amount) {
        return balance();
    }
    return _type == CashMovementType::deposit ? balance() + *amount : balance() - *amount;
}

void CashMovementFormLogic::selectType(CashMovementType type)
{
    _type = type;
    _error.reset();
    // The allowed types are bits, 1 for withdrawal and 2 for deposit. A reason marked 1 is dropped
    // on changing to deposit (1 & 2 is 0), while one marked 3 stays.
    if (_reason
        && (cashMovementReasonAllowedTypes(*_reason) & (type == CashMovementType::withdrawal ? 1 : 2)) == 0) {
        _reason.reset();
    }
}

void CashMovementFormLogic::selectCurrency(const QString &code)
{
    _currency = code;
}

void CashMovementFormLogic::selectReason(CashMovementReason reason)
{
    _reason = reason;
    _error.reset();
}

QString CashMovementFormLogic::title() const
{
    return _type == CashMovementType::withdrawal ? QStringLiteral("Sacar dinero de caja")
                                                 : QStringLiteral("Meter dinero a caja");
}

QString CashMovementFormLogic::subtitle() const
{
    if (_input.cashierName.isEmpty()) {
        return QStringLiteral("Queda anotado en el turno y el dueño lo ve en su corte.");
    }
    return QStringLiteral("Queda anotado en el turno de ") + _input.cashierName
           + QStringLiteral(" y el dueño lo ve en su corte.");
}

QString CashMovementFormLogic::amountLabel() const
{
    return _type == CashMovementType::withdrawal ? QStringLiteral("Cuánto sale")
                                                 : QStringLiteral("Cuánto entra");
}

QString CashMovementFormLogic::confirmLabel() const
{
    const auto amount = capturedAmount();
    if (!amount) {
        return _type == CashMovementType::withdrawal ? QStringLiteral("Sacar dinero")
                                                     : QStringLiteral("Meter dinero");
    }
    return cashMovementTypeVerb(_type) + QLatin1Char(' ')
           + CurrencyCatalog::resolve(_currency).formatWithCode(*amount);
}

// None without a readable amount, so the unchanged balance is not presented as a result.
std::optional<QString> CashMovementFormLogic::resultingText() const
{
    if (!_input.showResulting || !capturedAmount()) {
        return std::nullopt;
    }
    const QString amount = CurrencyCatalog::resolve(_currency).formatWithCode(resulting());
    if (resulting() < 0) {
        return QStringLiteral("Quedarían ") + amount
               + QStringLiteral(": estás sacando más de lo que la caja tiene registrado.");
    }
    return QStringLiteral("Quedarían ") + amount + QStringLiteral(" en caja.");
}

std::optional<CashMovementRequest> CashMovementFormLogic::confirm()
{
    if (_busy) {
        return std::nullopt;
    }
    const auto amount = capturedAmount();
    if (!amount) {
        // Reads the text again only to choose the message, since the captured amount does not say
        // why it is missing.
        const TypedNumber typed = readTypedNumber(amountText);
        // A text the reading refused says why; an amount under a cent is no movement at all.
        if (!typed.error.isEmpty()) {
            _error = typed.error;
        } else if (typed.ok() && *typed.value > 0) {
            _error = QStringLiteral("Un movimiento de caja mueve al menos un centavo");
        } else {
            _error = QStringLiteral("Captura cuánto dinero se mueve");
        }
        return std::nullopt;
    }
    if (!_reason) {
        _error = QStringLiteral("Escoge el motivo del movimiento");
        return std::nullopt;
    }
    // Text left over from an earlier choice of this reason is not sent with another one.
    const bool supplier = *_reason == CashMovementReason::supplierPayment;
    if (supplier && supplierText.trimmed().isEmpty()) {
        _error = QStringLiteral("Anota a qué proveedor se le está pagando");
        return std::nullopt;
    }
    // Set only after all the checks, so a refused form can be corrected and confirmed at once.
    _busy = true;
    return CashMovementRequest{_type, *amount, *_reason, _currency,
                               supplier ? std::optional<QString>(supplierText.trimmed()) : std::nullopt};
}

// A failure lifts the busy mark and keeps the entries. The type and the currency stay as chosen in
// both cases.
void CashMovementFormLogic::finish(bool recorded)
{
    _busy = false;
    if (recorded) {
        amountText.clear();
        supplierText.clear();
        _reason.reset();
        _error.reset();
    }
}
