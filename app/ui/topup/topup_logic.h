#pragma once

#include "data/services_sale/service_types.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ServicesSaleService;
class Timer;
class TimerFactory;

// The decisions of the top-up screen: what is chosen, what is sent, what is shown, and the
// follow-ups of an operation whose outcome is still unknown. Every change calls `changed`.
class TopupLogic final
{
public:
    static constexpr int maxFollowUps = 12;

    TopupLogic(ServicesSaleService &service, TimerFactory &timers, std::chrono::milliseconds followUpInterval,
               std::function<void()> changed);
    ~TopupLogic();
    TopupLogic(const TopupLogic &) = delete;
    TopupLogic &operator=(const TopupLogic &) = delete;

    // Loads the catalogue; approved operations whose recording stopped half-way are finished.
    QCoro::Task<> load();
    void chooseKind(ServiceKind kind);
    void chooseCarrier(const QString &carrier);
    void chooseProduct(const QString &code);
    void setPhone(const QString &phone);
    void setPhoneAgain(const QString &phone);
    QCoro::Task<> send();
    // The result card's "Consultar": a resend of an unconfirmed operation, else a check.
    QCoro::Task<> consult();
    QCoro::Task<> checkPending(QString id);
    // Drops the result; a PIN sold is kept on file only by its last four characters.
    void newOperation();
    // Nothing more is shown or followed up after this.
    void close();

    bool isLoading() const { return _loading; }
    const std::optional<QString> &loadError() const { return _loadError; }
    bool wasUnreachable() const { return _unreachable; }
    const std::optional<ServiceCatalog> &catalog() const { return _catalog; }
    ServiceKind kind() const { return _kind; }
    const std::optional<QString> &carrier() const { return _carrier; }
    const std::optional<ServiceProduct> &product() const { return _product; }
    const QString &phone() const { return _phone; }
    const QString &phoneAgain() const { return _phoneAgain; }
    const std::optional<QString> &error() const { return _error; }
    bool isBusy() const { return _busy; }
    const std::optional<ServiceOperation> &result() const { return _result; }
    int followUps() const { return _followUps; }
    bool isFollowingUp() const;
    // The unresolved operations, read anew, without the one shown as the result.
    std::vector<StoredOperation> pending() const;

private:
    QCoro::Task<> run(std::function<QCoro::Task<ServiceOperation>()> step);
    void show(const ServiceOperation &answer);
    void followUp();
    void forgetPinOfResult();

    ServicesSaleService &_service;
    TimerFactory &_timers;
    std::chrono::milliseconds _interval;
    std::function<void()> _changed;
    std::shared_ptr<bool> _open = std::make_shared<bool>(true);
    std::unique_ptr<Timer> _timer;
    bool _loading = true;
    std::optional<QString> _loadError;
    bool _unreachable = false;
    std::optional<ServiceCatalog> _catalog;
    ServiceKind _kind = ServiceKind::topup;
    std::optional<QString> _carrier;
    std::optional<ServiceProduct> _product;
    QString _phone;
    QString _phoneAgain;
    std::optional<QString> _error;
    bool _busy = false;
    std::optional<ServiceOperation> _result;
    int _followUps = 0;
};
