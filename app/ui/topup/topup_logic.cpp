/*
 * Holds the choices of a top-up sale and turns them into one service request. The choices narrow
 * in order: a new kind clears the carrier and product, a new carrier clears the product, so a
 * product does not outlast the selection it came from. The numbers typed are checked only in
 * send().
 */
#include "ui/topup/topup_logic.h"

#include "data/services_sale/services_sale_service.h"

void TopupLogic::chooseKind(ServiceKind kind)
{
    _kind = kind;
    _carrier.reset();
    _product.reset();
    setError(std::nullopt);
    changed();
}

void TopupLogic::chooseCarrier(const QString &carrier)
{
    _carrier = carrier;
    _product.reset();
    changed();
}

void TopupLogic::chooseProduct(const QString &code)
{
    if (!catalog() || !_carrier) {
        return;
    }
    // A code that is not in the chosen carrier's list leaves the earlier product in place.
    for (const ServiceProduct &product : catalog()->productsOf(_kind, *_carrier)) {
        if (product.code == code) {
            _product = product;
        }
    }
    changed();
}

void TopupLogic::setPhone(const QString &phone)
{
    _phone = phone;
    changed();
}

void TopupLogic::setPhoneAgain(const QString &phone)
{
    _phoneAgain = phone;
    changed();
}

QCoro::Task<> TopupLogic::send()
{
    if (isBusy()) {
        co_return;
    }
    if (!_product) {
        setError(QStringLiteral("Escoge la compañía y el monto"));
        changed();
        co_return;
    }
    if (const std::optional<QString> message = ServicesSaleService::validatePhones(_phone, _phoneAgain)) {
        setError(message);
        changed();
        co_return;
    }
    setError(std::nullopt);
    // Copies, because the setters can still change the product and number while the request is
    // awaited.
    const ServiceProduct product = *_product;
    const QString phone = _phone;
    // Made before the wait: GCC 12 destroys the temporaries of a co_await expression twice, and
    // the lambda's copies share their strings with the catalogue.
    QCoro::Task<> sent = run([this, product, phone] { return service().request(product, phone); });
    co_await std::move(sent);
}

void TopupLogic::newOperation()
{
    dropResult();
    _phone.clear();
    _phoneAgain.clear();
    _product.reset();
    changed();
}
