#pragma once

#include <memory>

class CashMovementBook;
class Register;
class ServiceOperationStore;
class ServicesApi;
class ServicesSaleService;
class SecureRandomSource;

// The services sale of one open register and what it owns: the journal over the register's
// connection (its table is created now), the drawer's book and the server client.
class ServicesSaleSession final
{
public:
    ServicesSaleSession(Register &reg, std::unique_ptr<ServicesApi> api);
    ~ServicesSaleSession();
    ServicesSaleSession(const ServicesSaleSession &) = delete;
    ServicesSaleSession &operator=(const ServicesSaleSession &) = delete;

    ServicesSaleService &service() { return *_service; }
    ServiceOperationStore &store() { return *_store; }

private:
    std::unique_ptr<ServicesApi> _api;
    std::unique_ptr<SecureRandomSource> _random;
    std::unique_ptr<ServiceOperationStore> _store;
    std::unique_ptr<CashMovementBook> _cash;
    std::unique_ptr<ServicesSaleService> _service;
};
