/*
 * Sells services through the server and keeps the local journal, the drawer and the event log in
 * step with its answers. A request becomes a journal row first; sending and checking then both run
 * under a per-id hold, read the row afresh and pass a usable answer to apply. That stores the
 * answer and, for an approval, records the cash deposit and the sale in one unit. When no usable
 * answer comes, the caller gets a view built from the row instead. Approvals that could not be
 * recorded stay in the journal until completeRecordings is called.
 */
#include "data/services_sale/services_sale_service.h"

#include "data/cash/cash_movement_book.h"
#include "data/services_sale/service_operation_store.h"
#include "data/services_sale/services_api.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/events/service_sold.h"
#include "domain/terminal/charge_id.h"

#include <QCoro/QCoroSignal>

namespace {

const QString lostConnection =
    QStringLiteral("Se perdió la conexión. No sabemos si se aplicó: consulta antes de cobrar o repetir.");
const QString neverArrived = QStringLiteral("No llegó al servidor. Puedes reintentar: no se cobra doble.");
const QString checkOffline = QStringLiteral("Sin conexión. Consulta de nuevo cuando haya señal.");

// Refusals that say nothing about the operation itself: the caller may ask again later.
bool isTransient(int status)
{
    // A 503 or 429 leaves the journal row as it was, so the operation can be sent again; a status
    // outside this list, such as 422, makes send store a decline.
    return status >= 500 || status == 401 || status == 403 || status == 408 || status == 409 || status == 425
           || status == 429;
}

bool isTenDigits(const QString &text)
{
    // The comparison below takes ASCII digits only, whereas QChar::isDigit would also accept
    // digits of other scripts.
    if (text.size() != 10) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

ServiceOperation localViewOf(const StoredOperation &row, OperationStatus status, const QString &message)
{
    if (const std::optional<ServiceOperation> stored = row.lastResponse()) {
        // Unconfirmed adds no knowledge, so the stored status stands: a row last answered as
        // pending stays pending when the connection drops, with only the message replaced. Any
        // other status passed in overrides the stored one.
        const OperationStatus kept = status == OperationStatus::unconfirmed ? stored->status : status;
        return stored->copyWith(kept, message);
    }
    // With no stored answer the view comes from the row alone: provider and commission keep their
    // defaults, and an amount not known yet shows as 0.
    ServiceOperation view;
    view.id = row.id;
    view.kind = row.kind;
    view.status = status;
    view.productCode = row.productCode;
    view.productName = row.productName;
    view.carrier = row.carrier;
    view.reference = row.reference;
    view.amount = row.amount.value_or(0);
    view.customerFee = row.customerFee.value_or(0);
    view.message = message;
    return view;
}

ServicesSaleService::ServicesSaleService(ServicesSaleParts parts)
    : _parts(std::move(parts))
{
}

bool ServicesSaleService::hasServer() const
{
    return _parts.api.hasServer();
}

QCoro::Task<ServiceCatalog> ServicesSaleService::loadCatalog()
{
    co_return co_await _parts.api.catalog();
}

QCoro::Task<BillQuote> ServicesSaleService::quote(ServiceProduct product, QString reference)
{
    co_return co_await _parts.api.quote(product.code, reference.trimmed());
}

QCoro::Task<ServiceOperation> ServicesSaleService::request(ServiceProduct product, QString reference,
                                                           std::optional<qint64> amount,
                                                           std::optional<qint64> customerFee)
{
    requireShift();
    const QString id = generateChargeId(_parts.random, _parts.clock.now());
    // The caller's amount wins over the product's fixed one, and both may be absent. The row has
    // to exist before the send, because send loads what it submits from the store by id.
    _parts.store.create(id, product, reference.trimmed(), amount ? amount : product.amount, customerFee);
    co_return co_await oneAtATime(id, Step::send);
}

QCoro::Task<ServiceOperation> ServicesSaleService::retry(QString id)
{
    requireShift();
    co_return co_await oneAtATime(std::move(id), Step::send);
}

QCoro::Task<ServiceOperation> ServicesSaleService::check(QString id)
{
    // Needs no open shift, unlike request and retry: asking starts no sale, and an approval
    // learned here without a shift is kept for later by recordApproval.
    co_return co_await oneAtATime(std::move(id), Step::check);
}

QCoro::Task<ServiceOperation> ServicesSaleService::oneAtATime(QString id, Step step)
{
    co_await acquire(id);
    std::optional<ServiceOperation> shown;
    std::exception_ptr failure;
    try {
        if (step == Step::send) {
            shown = co_await send(id);
        } else {
            shown = co_await checkHeld(id);
        }
    } catch (...) {
        // Kept until the id has been released. If the exception left directly, the id would stay
        // in the set and later calls for it would wait forever.
        failure = std::current_exception();
    }
    release(id);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return *shown;
}

QCoro::Task<> ServicesSaleService::acquire(QString id)
{
    // The signal fires for whichever id was released, and several waiters can wake for the same
    // one, so the set is tested again after each wake-up. Nothing suspends between the last test
    // and the insert, so another coroutine on this thread cannot slip in.
    while (_inFlight.contains(id)) {
        co_await qCoro(this, &ServicesSaleService::idReleased);
    }
    _inFlight.insert(id);
}

void ServicesSaleService::release(const QString &id)
{
    // Removed before the signal, since a waiter that woke and still found the id would go back to
    // waiting for another release.
    _inFlight.remove(id);
    emit idReleased(id);
}

QCoro::Task<ServiceOperation> ServicesSaleService::send(QString id)
{
    // Read only once the id is held, so the row already includes what an earlier send or check
    // stored.
    const StoredOperation row = storedOrThrow(id);
    std::optional<ServiceOperation> answer;
    try {
        answer = co_await _parts.api.submit(row.id, row.kind, row.productCode, row.reference, row.amount,
                                            row.customerFee);
    } catch (const ServicesOffline &) {
        // Only the returned view says unconfirmed; nothing is written, and the row can be resent
        // or checked under the same id.
        co_return localViewOf(row, OperationStatus::unconfirmed, lostConnection);
    } catch (const ServicesApiError &error) {
        if (isTransient(error.statusCode())) {
            co_return localViewOf(row, OperationStatus::unconfirmed, error.userMessage());
        }
        // A refusal that is not transient settles the operation, so it is stored as declined, with
        // the server's message.
        const ServiceOperation declined = localViewOf(row, OperationStatus::declined, error.userMessage());
        _parts.store.saveResponse(declined);
        co_return declined;
    }
    co_return apply(*answer);
}

QCoro::Task<ServiceOperation> ServicesSaleService::checkHeld(QString id)
{
    const StoredOperation row = storedOrThrow(id);
    // The outer optional tells whether the call returned, the inner one whether the server knows
    // the id. Only ServicesOffline is caught here; a ServicesApiError travels through oneAtATime
    // to the caller.
    std::optional<std::optional<ServiceOperation>> answer;
    try {
        answer = co_await _parts.api.status(row.id, row.kind);
    } catch (const ServicesOffline &) {
        co_return localViewOf(row, row.status, checkOffline);
    }
    if (!*answer) {
        co_return localViewOf(row, OperationStatus::unconfirmed, neverArrived);
    }
    co_return apply(**answer);
}

StoredOperation ServicesSaleService::storedOrThrow(const QString &id)
{
    std::optional<StoredOperation> row = _parts.store.byId(id);
    if (!row) {
        throw StateError(QStringLiteral("No existe la operación ") + id + QStringLiteral(" en esta caja"));
    }
    return *row;
}

ServiceOperation ServicesSaleService::apply(const ServiceOperation &answer)
{
    // Stored before the recording and outside its unit, so an approval stays on file even if
    // recording throws or has to wait for a shift.
    _parts.store.saveResponse(answer);
    if (answer.status == OperationStatus::approved) {
        recordApproval(answer);
    }
    return answer;
}

bool ServicesSaleService::recordApproval(const ServiceOperation &answer)
{
    bool recorded = false;
    _parts.together([&] {
        const StoredOperation row = storedOrThrow(answer.id);
        // The row is read inside the unit, and a sale already attached ends the work with success.
        // A repeated approval therefore adds neither cash nor a second sale.
        if (row.saleEventId) {
            recorded = true;
            return;
        }
        const std::optional<QString> shiftId = _parts.currentShift();
        // Product and reference come from the journal row, while the money and the authorization
        // come from the server's answer.
        ServiceSold sold{.operationId = row.id,
                         .kind = toKey(row.kind),
                         .shiftId = shiftId,
                         .provider = answer.provider,
                         .productCode = row.productCode,
                         .description = row.productName,
                         .reference = row.reference,
                         .amount = answer.amount,
                         .customerFee = answer.customerFee,
                         .commission = answer.commission,
                         .authorizationCode = answer.authorizationCode.value_or(QString()),
                         .cashMovementEventId = row.cashEventId};
        // The customer hands over amount plus fee: 10000 and 500 make a deposit of 10500.
        // Commission is not added. A row that already has a cash event owes nothing more.
        const qint64 total = answer.amount + answer.customerFee;
        const bool owesCash = !sold.cashMovementEventId && total > 0;
        // A shop without shifts keeps no drawer count: its cash goes nowhere, as a sale's does.
        if (owesCash && !shiftId && _parts.shiftsInUse()) {
            return;
        }
        if (owesCash && shiftId) {
            // The drawer's list says what was sold; the event names the operation it paid.
            const CashMovement deposit =
                _parts.cash.record(CashMovementRequest{CashMovementType::deposit,
                                                       total,
                                                       CashMovementReason::serviceSale,
                                                       {},
                                                       sold.depositCounterparty()},
                                   *shiftId, row.id);
            // The row keeps the deposit's ids, and the sale takes its event id before the payload
            // is built below, so that the payload names the deposit. The deposit must come back
            // with an event id, as it is dereferenced here.
            _parts.store.attachCashMovement(row.id, deposit.id, *deposit.eventId);
            sold.cashMovementEventId = deposit.eventId;
        }
        const Json payload = sold.toJson();
        const Event sale = _parts.record(EventType::serviceSold, payload, {});
        _parts.store.attachSaleEvent(row.id, sale.id());
        recorded = true;
    });
    return recorded;
}

std::vector<StoredOperation> ServicesSaleService::unresolved()
{
    return _parts.store.unresolved();
}

std::vector<StoredOperation> ServicesSaleService::awaitingDeposit()
{
    return _parts.store.approvedWithoutSale();
}

int ServicesSaleService::completeRecordings()
{
    int completed = 0;
    for (const StoredOperation &row : _parts.store.approvedWithoutSale()) {
        // A send or check holds this id and may be about to apply a newer answer, so the row is
        // left to it.
        if (_inFlight.contains(row.id)) {
            continue;
        }
        const std::optional<ServiceOperation> answer = row.lastResponse();
        if (answer && recordApproval(*answer)) {
            ++completed;
        }
    }
    return completed;
}

void ServicesSaleService::maskStoredPin(const QString &id)
{
    const std::optional<StoredOperation> row = _parts.store.byId(id);
    if (!row) {
        return;
    }
    std::optional<ServiceOperation> answer = row->lastResponse();
    if (!answer || !answer->pinCode || answer->pinCode->isEmpty()) {
        return;
    }
    const QString masked = maskedPin(*answer->pinCode);
    // Nothing is written when masking changes nothing, as on a second call for the same PIN.
    if (masked == *answer->pinCode) {
        return;
    }
    answer->pinCode = masked;
    _parts.store.saveResponse(*answer);
}

void ServicesSaleService::requireShift() const
{
    if (_parts.shiftsInUse() && !_parts.currentShift()) {
        throw StateError(noShiftMessage);
    }
}

std::optional<QString> ServicesSaleService::validatePhones(const QString &phone, const QString &again)
{
    // Spaces around either entry are ignored. The length is tested first, so a nine-digit number
    // typed twice gets the digits message, not the mismatch one.
    const QString first = phone.trimmed();
    if (!isTenDigits(first)) {
        return QStringLiteral("El número debe tener 10 dígitos");
    }
    if (first != again.trimmed()) {
        return QStringLiteral("Los números no coinciden. Captúralo otra vez.");
    }
    return std::nullopt;
}

std::optional<QString> ServicesSaleService::validateBill(const ServiceProduct &product,
                                                         const QString &reference,
                                                         std::optional<qint64> amount)
{
    if (!product.acceptsReference(reference.trimmed())) {
        return product.label + QStringLiteral(": revisa la referencia");
    }
    if (!amount || *amount <= 0) {
        return QStringLiteral("Captura el monto a pagar");
    }
    // Both limits are inclusive, and an absent one is not tested: with a minimum of 5000, 5000
    // passes and 4999 is refused.
    if (product.minAmount && *amount < *product.minAmount) {
        return QStringLiteral("El monto es menor al que acepta el servicio");
    }
    if (product.maxAmount && *amount > *product.maxAmount) {
        return QStringLiteral("El monto es mayor al que acepta el servicio");
    }
    return std::nullopt;
}
