/*
 * Plays the part of a terminal with no device or network, keeping charges in a map by chargeId. A
 * sent charge is filed as pending, later calls look it up by the same id, and every change of
 * status passes through give, which replaces the stored charge in place. Charges and counters are
 * members of the object, so they vanish with it.
 */
#include "data/terminal/simulated_terminal.h"

#include "domain/base/errors.h"
#include "domain/terminal/terminal_errors.h"

QCoro::Task<TerminalCharge> SimulatedTerminal::send(TerminalChargeRequest request)
{
    // A repeated chargeId answers with the charge already held, whatever its status is by now, and
    // makes no second order. The same id with another amount throws.
    const auto held = _charges.find(request.chargeId);
    if (held != _charges.end()) {
        if (held->second.amount != request.amount) {
            throw TerminalError(QStringLiteral("Ese chargeId ya se usó para otro monto."));
        }
        co_return held->second;
    }
    ++_orders;
    // Filled field by field: an aggregate built from temporaries inside a coroutine is not safe
    // with this compiler.
    TerminalCharge charge;
    charge.chargeId = request.chargeId;
    charge.amount = request.amount;
    charge.orderId = QStringLiteral("SIM-%1").arg(_orders);
    charge.cancelable = true;
    _charges[request.chargeId] = charge;
    co_return charge;
}

QCoro::Task<std::optional<TerminalCharge>> SimulatedTerminal::query(QString chargeId)
{
    co_return queried(chargeId);
}

std::optional<TerminalCharge> SimulatedTerminal::queried(const QString &chargeId)
{
    const auto held = _charges.find(chargeId);
    if (held == _charges.end()) {
        return std::nullopt;
    }
    // Queries are counted per charge: the first makes asked 1 and leaves the charge pending, the
    // second makes it 2 and approves it. An unknown id has returned before being counted.
    const int asked = ++_queries[chargeId];
    if (held->second.status == TerminalChargeStatus::pending && asked >= 2) {
        give(held->second, TerminalChargeStatus::approved);
    }
    return held->second;
}

QCoro::Task<TerminalCharge> SimulatedTerminal::cancel(QString chargeId)
{
    const auto held = _charges.find(chargeId);
    if (held == _charges.end()) {
        throw TerminalError(QStringLiteral("No existe ese cobro."));
    }
    if (held->second.status != TerminalChargeStatus::pending) {
        throw TerminalCancelRefused(QStringLiteral("El cobro ya terminó."), held->second);
    }
    give(held->second, TerminalChargeStatus::canceled);
    co_return held->second;
}

QCoro::Task<> SimulatedTerminal::simulate(QString chargeId, TerminalChargeStatus status)
{
    const auto held = _charges.find(chargeId);
    if (held == _charges.end()) {
        throw StateError(QStringLiteral("La terminal simulada no tiene el cobro ") + chargeId);
    }
    give(held->second, status);
    co_return;
}

// Starts from a blank charge and carries over only the id, amount and order, so approval data from
// an earlier status does not survive a later one. The first approval gets authorization 100001,
// and order SIM-1 gets payment SIMPAY-SIM-1.
void SimulatedTerminal::give(TerminalCharge &charge, TerminalChargeStatus status)
{
    TerminalCharge next;
    next.chargeId = charge.chargeId;
    next.amount = charge.amount;
    next.status = status;
    next.orderId = charge.orderId;
    if (status == TerminalChargeStatus::approved) {
        ++_authorizations;
        next.authorization = QString::number(_authorizations);
        next.paymentId = QStringLiteral("SIMPAY-") + charge.orderId.value_or(QString());
        next.cardBrand = QStringLiteral("visa");
        next.cardType = QStringLiteral("debit_card");
        next.last4 = QStringLiteral("4242");
        next.installments = 1;
    }
    charge = next;
}
