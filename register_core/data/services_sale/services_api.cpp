/*
 * Stands in for the server on a register with no device credential: each request ends in
 * ServicesOffline when its task is awaited.
 */
#include "data/services_sale/services_api.h"

namespace {

ServicesOffline noCredential()
{
    return ServicesOffline(QStringLiteral("caja sin credencial de dispositivo"));
}

} // namespace

ServicesApi::~ServicesApi() = default;

QCoro::Task<ServiceCatalog> UnavailableServicesApi::catalog()
{
    throw noCredential();
    // Never reached, but without a co_return the body is no coroutine and would throw before
    // returning a task.
    co_return ServiceCatalog{};
}

QCoro::Task<BillQuote> UnavailableServicesApi::quote(QString, QString)
{
    throw noCredential();
    co_return BillQuote{};
}

QCoro::Task<ServiceOperation> UnavailableServicesApi::submit(QString, ServiceKind, QString, QString,
                                                             std::optional<qint64>, std::optional<qint64>)
{
    throw noCredential();
    co_return ServiceOperation{};
}

QCoro::Task<std::optional<ServiceOperation>> UnavailableServicesApi::status(QString, ServiceKind)
{
    throw noCredential();
    co_return std::nullopt;
}
