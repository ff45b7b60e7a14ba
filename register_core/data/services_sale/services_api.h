#pragma once

#include "data/services_sale/service_types.h"
#include "domain/base/user_error.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The server answered with a status outside 200 to 299.
class ServicesApiError final : public UserError
{
public:
    ServicesApiError(int statusCode, const QString &message)
        : UserError(message)
        , _statusCode(statusCode)
    {
    }
    int statusCode() const { return _statusCode; }

private:
    int _statusCode;
};

// The server could not be reached or its answer could not be read.
class ServicesOffline final : public UserError
{
public:
    explicit ServicesOffline(QString cause)
        : UserError(QStringLiteral("Sin conexión con el servidor"))
        , _cause(std::move(cause))
    {
    }
    const QString &cause() const { return _cause; }

private:
    QString _cause;
};

// The business's server, which relays top-ups, PINs and bill payments to the provider.
class ServicesApi
{
public:
    virtual ~ServicesApi();

    virtual QCoro::Task<ServiceCatalog> catalog() = 0;
    virtual QCoro::Task<BillQuote> quote(QString productCode, QString reference) = 0;
    // The server treats a repeated id as the same operation.
    virtual QCoro::Task<ServiceOperation> submit(QString id, ServiceKind kind, QString productCode,
                                                 QString reference, std::optional<qint64> amount,
                                                 std::optional<qint64> customerFee) = 0;
    // None when the server never received the id.
    virtual QCoro::Task<std::optional<ServiceOperation>> status(QString id, ServiceKind kind) = 0;
    // False for a register that has no server at all: no call will ever go through.
    virtual bool hasServer() const { return true; }
};

// A register without a server credential: every call fails at once.
class UnavailableServicesApi final : public ServicesApi
{
public:
    QCoro::Task<ServiceCatalog> catalog() override;
    QCoro::Task<BillQuote> quote(QString productCode, QString reference) override;
    QCoro::Task<ServiceOperation> submit(QString id, ServiceKind kind, QString productCode, QString reference,
                                         std::optional<qint64> amount,
                                         std::optional<qint64> customerFee) override;
    QCoro::Task<std::optional<ServiceOperation>> status(QString id, ServiceKind kind) override;
    bool hasServer() const override { return false; }
};
