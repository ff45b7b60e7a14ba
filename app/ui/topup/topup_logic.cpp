#include "ui/topup/topup_logic.h"

#include "data/services_sale/services_api.h"
#include "data/services_sale/services_sale_service.h"
#include "domain/base/user_error.h"
#include "net/timer_factory.h"
#include "services/detached_task.h"

namespace {

QString failureText(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QStringLiteral("No se pudo completar la operación: ") + QString::fromUtf8(error.what());
}

} // namespace

TopupLogic::TopupLogic(ServicesSaleService &service, TimerFactory &timers,
                       std::chrono::milliseconds followUpInterval, std::function<void()> changed)
    : _service(service)
    , _timers(timers)
    , _interval(followUpInterval)
    , _changed(std::move(changed))
{
}

TopupLogic::~TopupLogic()
{
    close();
}

QCoro::Task<> TopupLogic::load()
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
        failure = failureText(error);
    }
    if (!*open) {
        co_return;
    }
    _loading = false;
    _catalog = std::move(loaded);
    _loadError = failure;
    _unreachable = unreachable;
    if (_catalog) {
        try {
            _service.completeRecordings();
        } catch (const std::exception &error) {
            _error = failureText(error);
        }
    }
    _changed();
}

void TopupLogic::chooseKind(ServiceKind kind)
{
    _kind = kind;
    _carrier.reset();
    _product.reset();
    _error.reset();
    _changed();
}

void TopupLogic::chooseCarrier(const QString &carrier)
{
    _carrier = carrier;
    _product.reset();
    _changed();
}

void TopupLogic::chooseProduct(const QString &code)
{
    if (!_catalog || !_carrier) {
        return;
    }
    for (const ServiceProduct &product : _catalog->productsOf(_kind, *_carrier)) {
        if (product.code == code) {
            _product = product;
        }
    }
    _changed();
}

void TopupLogic::setPhone(const QString &phone)
{
    _phone = phone;
    _changed();
}

void TopupLogic::setPhoneAgain(const QString &phone)
{
    _phoneAgain = phone;
    _changed();
}

QCoro::Task<> TopupLogic::send()
{
    if (_busy) {
        co_return;
    }
    if (!_product) {
        _error = QStringLiteral("Escoge la compañía y el monto");
        _changed();
        co_return;
    }
    if (const std::optional<QString> message = ServicesSaleService::validatePhones(_phone, _phoneAgain)) {
        _error = message;
        _changed();
        co_return;
    }
    _error.reset();
    const ServiceProduct product = *_product;
    const QString phone = _phone;
    // Made before the wait: GCC 12 destroys the temporaries of a co_await expression twice, and
    // the lambda's copies share their strings with the catalogue.
    QCoro::Task<> sent = run([this, product, phone] { return _service.request(product, phone); });
    co_await std::move(sent);
}

QCoro::Task<> TopupLogic::consult()
{
    if (!_result || _busy) {
        co_return;
    }
    const QString id = _result->id;
    QCoro::Task<> consulted = _result->status == OperationStatus::unconfirmed
                                  ? run([this, id] { return _service.retry(id); })
                                  : run([this, id] { return _service.check(id); });
    co_await std::move(consulted);
}

QCoro::Task<> TopupLogic::checkPending(QString id)
{
    if (_busy) {
        co_return;
    }
    QCoro::Task<> checked = run([this, id] { return _service.check(id); });
    co_await std::move(checked);
}

QCoro::Task<> TopupLogic::run(std::function<QCoro::Task<ServiceOperation>()> step)
{
    const std::shared_ptr<bool> open = _open;
    _busy = true;
    _changed();
    std::optional<ServiceOperation> answer;
    std::optional<QString> failure;
    try {
        answer = co_await step();
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!*open) {
        co_return;
    }
    _busy = false;
    if (answer) {
        show(*answer);
    } else {
        _error = failure;
    }
    _changed();
}

void TopupLogic::show(const ServiceOperation &answer)
{
    if (_result && _result->id != answer.id) {
        forgetPinOfResult();
    }
    _result = answer;
    _timer.reset();
    if (!isFinal(answer.status) && _followUps < maxFollowUps) {
        _timer = _timers.create([this] { followUp(); });
        _timer->start(_interval, TimerMode::singleShot);
    }
}

void TopupLogic::followUp()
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

bool TopupLogic::isFollowingUp() const
{
    return _timer && _timer->isActive();
}

std::vector<StoredOperation> TopupLogic::pending() const
{
    std::vector<StoredOperation> rows;
    for (StoredOperation &row : _service.unresolved()) {
        if (!_result || row.id != _result->id) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void TopupLogic::forgetPinOfResult()
{
    if (_result && _result->pinCode) {
        _service.maskStoredPin(_result->id);
    }
}

void TopupLogic::newOperation()
{
    forgetPinOfResult();
    _timer.reset();
    _result.reset();
    _followUps = 0;
    _phone.clear();
    _phoneAgain.clear();
    _product.reset();
    _error.reset();
    _changed();
}

void TopupLogic::close()
{
    if (!*_open) {
        return;
    }
    forgetPinOfResult();
    *_open = false;
    _timer.reset();
}
