#pragma once

#include "data/sync/pull_synchronizer.h"
#include "data/sync/sync_server_address.h"
#include "startup/sync_starter.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BranchRepository;
class BranchesClientHttp;
class Clock;
class CredentialsRepository;
class OpportunisticSynchronizer;
class PostPullHousekeeping;
class PullClient;
class PullSynchronizer;
class RandomSource;
class SignalReturnWatcher;
class SyncConnectivity;
class SyncStreamClient;
class TimerFactory;

// Connects an open register to its server: the push and pull client, the synchronizers, the
// event stream, the connectivity watcher and the housekeeping after each full pull. Everything
// it builds lives until `stop`, which runs before the register closes. A server address the
// register refuses does not keep it from opening: every sync then fails with the reason.
class ServerSyncStarter final : public QObject, public SyncStarter
{
    Q_OBJECT

public:
    using HousekeepingStep = std::function<QCoro::Task<>()>;

    ServerSyncStarter(const Clock &clock, TimerFactory &timers, RandomSource &random,
                      QObject *parent = nullptr);
    ~ServerSyncStarter() override;

    // The push side goes to the register; the pull side is kept for `start`.
    std::unique_ptr<SyncClient> clientFor(const StoredCredentials &credentials) override;
    void installHeaders(SyncExtraHeaders provider) override;
    QCoro::Task<> start(Register &reg, const StoredCredentials &credentials) override;
    std::function<void()> syncNow() override;
    void stop() override;
    void setPaused(bool paused) override;

    // Steps of other services that run after each full pull too (the update check, for one).
    void addHousekeepingStep(HousekeepingStep step);

    SyncConnectivity *connectivity() const { return _connectivity.get(); }
    // The pass under way of whichever pull runs now; the watch outlives each start and stop.
    std::optional<PullProgress> pullProgress() const;
    void watchPull(QObject &context, std::function<void(std::optional<PullProgress>)> show);
    OpportunisticSynchronizer *synchronizer() const { return _synchronizer.get(); }
    SyncStreamClient *stream() const { return _stream.get(); }

signals:
    // What the screens show of synchronisation may have changed.
    void changed();
    void pullProgressChanged();

private:
    void subscribeToQueue(Register &reg);
    void startStream(const SyncServerAddress &address, const QString &token);
    void syncNowQuietly();
    QCoro::Task<> refreshBranches();
    // The sales-intelligence sequence after each full pull, for as long as this start lasts.
    HousekeepingStep intelligenceStep(Register &reg, const SyncServerAddress &address, const QString &token);

    const Clock &_clock;
    bool _paused = false;
    TimerFactory &_timers;
    RandomSource &_random;
    SyncExtraHeaders _headers;
    std::vector<HousekeepingStep> _housekeepingSteps;
    // The pull side of the client that the last `clientFor` made; the register holds its push side.
    std::shared_ptr<PullClient> _pullClient;

    // Moves on at every stop: callbacks and replies of an earlier start see it and do nothing.
    quint64 _generation = 0;
    Register *_register = nullptr;
    std::shared_ptr<BranchesClientHttp> _branchesClient;
    // The register's own branch store: the projections of pulled events read the branch it marks as mine.
    BranchRepository *_branches = nullptr;
    std::unique_ptr<CredentialsRepository> _credentials;
    std::unique_ptr<SyncConnectivity> _connectivity;
    std::unique_ptr<PostPullHousekeeping> _housekeeping;
    std::unique_ptr<PullSynchronizer> _pull;
    std::unique_ptr<OpportunisticSynchronizer> _synchronizer;
    std::unique_ptr<SignalReturnWatcher> _signalReturn;
    std::unique_ptr<SyncStreamClient> _stream;
    QMetaObject::Connection _queueSubscription;
    QMetaObject::Connection _connectivitySubscription;
};
