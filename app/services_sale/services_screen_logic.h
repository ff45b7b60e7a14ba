#pragma once

#include "data/services_sale/service_types.h"
#include "services_sale/service_receipt.h"

#include <QSet>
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

// What both services screens decide alike: the catalogue, the operation shown, the message under
// the summary and the follow-ups of an operation whose outcome is still unknown. Every change
// calls `changed`.
class ServicesScreenLogic
{
public:
    static constexpr int maxFollowUps = 12;

    ServicesScreenLogic(ServicesSaleService &service, TimerFactory &timers,
                        std::chrono::milliseconds followUpInterval, std::function<void()> changed);
    virtual ~ServicesScreenLogic();
    ServicesScreenLogic(const ServicesScreenLogic &) = delete;
    ServicesScreenLogic &operator=(const ServicesScreenLogic &) = delete;

    // Loads the catalogue; approved operations whose recording stopped half-way are finished.
    QCoro::Task<> load();
    // The result card's "Consultar": a resend of an unconfirmed operation, else a check.
    QCoro::Task<> consult();
    QCoro::Task<> checkPending(QString id);
    // Nothing more is shown or followed up after this.
    void close();
    // Counts one more receipt of that operation: the first is the original, every later one a copy.
    ReceiptCopy countReceipt(const QString &operationId);

    bool isLoading() const { return _loading; }
    const std::optional<QString> &loadError() const { return _loadError; }
    bool wasUnreachable() const { return _unreachable; }
    // A register without a server: the catalogue will never load, whatever the signal.
    bool hasServer() const;
    const std::optional<ServiceCatalog> &catalog() const { return _catalog; }
    const std::optional<QString> &error() const { return _error; }
    bool isBusy() const { return _busy; }
    const std::optional<ServiceOperation> &result() const { return _result; }
    int followUps() const { return _followUps; }
    bool isFollowingUp() const;
    // The unresolved operations, read anew, without the one shown as the result.
    std::vector<StoredOperation> pending() const;
    // Approved while no shift was open: their cash goes into the next shift's drawer.
    std::vector<StoredOperation> awaitingDeposit() const;

protected:
    // Sends or asks through `step` and shows its answer, or its failure as the error.
    QCoro::Task<> run(std::function<QCoro::Task<ServiceOperation>()> step);
    // Drops the result and its follow-ups; a PIN sold is kept on file only by its last four
    // characters.
    void dropResult();
    void setError(std::optional<QString> error);
    void changed() { _changed(); }
    ServicesSaleService &service() const { return _service; }
    // False once the screen has closed: a late answer is then dropped.
    std::shared_ptr<bool> openFlag() const { return _open; }

private:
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
    std::optional<QString> _error;
    bool _busy = false;
    std::optional<ServiceOperation> _result;
    int _followUps = 0;
    QSet<QString> _printed;
};

// The cashier's words for a failure the service passes on.
QString servicesFailureText(const std::exception &error);
