/*
 * Drives a services screen through loading, sending and following up operations whose outcome is
 * not yet final. run() awaits each request and passes its answer to show(), which arms a
 * single-shot timer; followUp() then calls run() again, until the status is final or the follow-up
 * limit is reached. The coroutines share the _open flag and test it after waiting, because the
 * object may be gone by then. _busy turns away consult() and checkPending() while a request is
 * running, but not a follow-up.
 */
#include "services_sale/services_screen_logic.h"

#include "data/services_sale/services_api.h"
#include "data/services_sale/services_sale_service.h"
#include "domain/base/user_error.h"
#include "net/timer_factory.h"
#include "services/detached_task.h"

QString servicesFailureText(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QStringLiteral("No se pudo completar la operación: ") + QString::fromUtf8(error.what());
}

ServicesScreenLogic::ServicesScreenLogic(ServicesSaleService &service, TimerFactory &timers,
                                         std::chrono::milliseconds followUpInterval,
                                         std::function<void()> changed)
    : _service(service)
    , _timers(timers)
    , _interval(followUpInterval)
    , _changed(std::move(changed))
{
}

ServicesScreenLogic::~ServicesScreenLogic()
{
    close();
}

bool ServicesScreenLogic::hasServer() const
{
    return _service.hasServer();
}

QCoro::Task<> ServicesScreenLogic::load()
{
    const std::shared_ptr<bool> open = _open;
    _loading = true;
    _loadError.reset();
    _unreachable = false;
    _changed();
    std::optional<ServiceCatalog> loaded;
    std::optional<QString> failure;
    bool unreachable = false;
    try {
        loaded = co_await _service.loadCatalog();
    } catch (const ServicesOffline &) {
        unreachable = true;
        failure = QStringLiteral("Sin conexión con el servidor");
    } catch (const std::exception &error) {
        failure = servicesFailureText(error);
    }
    // Members are touched from here on, so the locally held flag is tested first: after close() it
    // is false, even if this object no longer exists.
    if (!*open) {
        co_return;
    }
    _loading = false;
    // A failed load also clears a catalogue loaded earlier, since loaded is then empty.
    _catalog = std::move(loaded);
    _loadError = failure;
    _unreachable = unreachable;
    if (_catalog) {
        try {
            // A failure here goes to _error instead of _loadError, so the loaded catalogue stays
            // in place.
            _service.completeRecordings();
        } catch (const std::exception &error) {
            _error = servicesFailureText(error);
        }
    }
    _changed();
}

QCoro::Task<> ServicesScreenLogic::consult()
{
    if (!_result || _busy) {
        co_return;
    }
    // Copied, because _result may be replaced while the request is on its way.
    const QString id = _result->id;
    QCoro::Task<> consulted = _result->status == OperationStatus::unconfirmed
                                  ? run([this, id] { return _service.retry(id); })
                                  : run([this, id] { return _service.check(id); });
    co_await std::move(consulted);
}

QCoro::Task<> ServicesScreenLogic::checkPending(QString id)
{
    if (_busy) {
        co_return;
    }
    QCoro::Task<> checked = run([this, id] { return _service.check(id); });
    co_await std::move(checked);
}

QCoro::Task<> ServicesScreenLogic::run(std::function<QCoro::Task<ServiceOperation>()> step)
{
    const std::shared_ptr<bool> open = _open;
    _busy = true;
    _changed();
    std::optional<ServiceOperation> answer;
    std::optional<QString> failure;
    try {
        answer = co_await step();
    } catch (const std::exception &error) {
        failure = servicesFailureText(error);
    }
    if (!*open) {
        co_return;
    }
    _busy = false;
    // Only an answer reaches show() and can arm the next follow-up; a failure leaves the shown
    // result in place.
    if (answer) {
        show(*answer);
    } else {
        _error = failure;
    }
    _changed();
}

void ServicesScreenLogic::show(const ServiceOperation &answer)
{
    // Another operation takes over the card, so the old one's stored PIN is masked before its id
    // is lost; a new answer for the same id leaves it alone.
    if (_result && _result->id != answer.id) {
        forgetPinOfResult();
    }
    _result = answer;
    _timer.reset();
    // Counted in followUp(): the twelfth raises _followUps to 12, and its answer arms no further
    // timer. Only dropResult() resets the count.
    if (!isFinal(answer.status) && _followUps < maxFollowUps) {
        _timer = _timers.create([this] { followUp(); });
        _timer->start(_interval, TimerMode::singleShot);
    }
}

void ServicesScreenLogic::followUp()
{
    ++_followUps;
    if (!*_open || !_result) {
        return;
    }
    // The service runs it after any send or check of the same id still on its way.
    const QString id = _result->id;
    if (_result->status == OperationStatus::unconfirmed) {
        runDetached(run([this, id] { return _service.retry(id); }), QStringLiteral("reenviar servicio"));
    } else {
        runDetached(run([this, id] { return _service.check(id); }), QStringLiteral("consultar servicio"));
    }
}

bool ServicesScreenLogic::isFollowingUp() const
{
    return _timer && _timer->isActive();
}

std::vector<StoredOperation> ServicesScreenLogic::pending() const
{
    std::vector<StoredOperation> rows;
    for (StoredOperation &row : _service.unresolved()) {
        if (!_result || row.id != _result->id) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<StoredOperation> ServicesScreenLogic::awaitingDeposit() const
{
    return _service.awaitingDeposit();
}

void ServicesScreenLogic::forgetPinOfResult()
{
    if (_result && _result->pinCode) {
        _service.maskStoredPin(_result->id);
    }
}

void ServicesScreenLogic::dropResult()
{
    forgetPinOfResult();
    _timer.reset();
    _result.reset();
    _followUps = 0;
    _error.reset();
}

void ServicesScreenLogic::setError(std::optional<QString> error)
{
    _error = std::move(error);
}

ReceiptCopy ServicesScreenLogic::countReceipt(const QString &operationId)
{
    if (_printed.contains(operationId)) {
        return ReceiptCopy::copy;
    }
    _printed.insert(operationId);
    return ReceiptCopy::original;
}

void ServicesScreenLogic::close()
{
    // The early return lets the destructor call close() again after the screen did; the first call
    // masks the PIN while _result still names the operation.
    if (!*_open) {
        return;
    }
    forgetPinOfResult();
    *_open = false;
    _timer.reset();
}
