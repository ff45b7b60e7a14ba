#pragma once

#include "data/sync/sync_server_address.h"
#include "domain/base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

class SalesIntelligenceStore;
class SyncServerRequests;
class TimerFactory;

// Who this register is: the branch history only ever takes events of its own branch, and never
// its own (those are in the history already).
struct SiOwnIdentity
{
    QString branchId;
    QString registerId;
};

// What one exchange passed over as unreadable, so one bad row never blocks the exchange for good.
struct SiExchangeReport
{
    // Own sales that gave no training rows.
    int skippedSales = 0;
    // Branch history events that were not stored; the cursor moved past them.
    int skippedEvents = 0;
};

// The register's client of the server's sales-intelligence endpoints: it brings the server's
// settings and shared data into the store, fills the branch history, shares anonymous training
// rows, posts the snapshot and switches autonomous handling. Short-lived: one per exchange. Nothing
// of it is shown to the cashier; every request is bounded in time, and nothing is written to the
// store once the store is gone.
class SalesIntelligenceSync final
{
public:
    // For the answer's head, and again for its whole body.
    static constexpr std::chrono::milliseconds timeout{20000};
    static constexpr std::size_t trainingChunk = 2000;

    SalesIntelligenceSync(SalesIntelligenceStore &intelligence, const SyncServerAddress &address,
                          QString token, TimerFactory &timers, SiOwnIdentity own);
    ~SalesIntelligenceSync();
    SalesIntelligenceSync(const SalesIntelligenceSync &) = delete;
    SalesIntelligenceSync &operator=(const SalesIntelligenceSync &) = delete;

    // The server's settings, the branch history and the training rows, at the local time `now`.
    // Never fails: a failure ends the exchange quietly, keeping what was stored before it.
    QCoro::Task<SiExchangeReport> run(QDateTime now);
    // True when the server took the snapshot (2xx); false on anything else.
    QCoro::Task<bool> postSnapshot(Json snapshot);
    // True only when the server answered 200 with the new access settings and they were stored.
    QCoro::Task<bool> setAutonomy(bool on);

private:
    QCoro::Task<std::optional<Json>> get(QString path, QByteArray query = {});
    QCoro::Task<bool> post(QString path, Json body);
    QCoro::Task<> storeSettings();
    // Each answers how many unreadable rows it passed over.
    QCoro::Task<int> backfillBranch();
    QCoro::Task<int> uploadTraining(QDateTime now);
    bool storeIsGone() const { return _alive.expired(); }

    SalesIntelligenceStore &_intelligence;
    std::weak_ptr<const char> _alive;
    std::unique_ptr<SyncServerRequests> _requests;
    SiOwnIdentity _own;
};
