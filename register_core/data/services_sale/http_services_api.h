#pragma once

#include "data/services_sale/services_api.h"
#include "data/sync/sync_server_requests.h"

#include <chrono>

// The services endpoints of the business's server, over the sync server's validated address and
// with the register's token.
class HttpServicesApi final : public ServicesApi
{
public:
    static constexpr std::chrono::milliseconds callTimeout{20000};
    // A provider may take long to apply a top-up; giving up early only leaves it unconfirmed.
    static constexpr std::chrono::milliseconds submitTimeout{75000};

    HttpServicesApi(SyncServerAddress address, QString token, TimerFactory &timers);

    QCoro::Task<ServiceCatalog> catalog() override;
    QCoro::Task<BillQuote> quote(QString productCode, QString reference) override;
    QCoro::Task<ServiceOperation> submit(QString id, ServiceKind kind, QString productCode, QString reference,
                                         std::optional<qint64> amount,
                                         std::optional<qint64> customerFee) override;
    QCoro::Task<std::optional<ServiceOperation>> status(QString id, ServiceKind kind) override;

private:
    // The answer's JSON object of a 2xx; ServicesApiError for another status, ServicesOffline when
    // no readable answer came (an HTML page of a proxy included, whatever its status).
    QCoro::Task<Json> request(QByteArray method, QString path, std::optional<Json> body,
                              std::chrono::milliseconds timeout);

    SyncServerRequests _requests;
};
