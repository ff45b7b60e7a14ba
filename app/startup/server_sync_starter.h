#pragma once

#include "startup/sync_starter.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class BranchRepository;
class BranchesClientHttp;
class Clock;
class CredentialsRepository;
class OpportunisticSynchronizer;
class PostPullHousekeeping;
class PullSynchronizer;
class RandomSource;
class SignalReturnWatcher;
class SyncConnectivity;
class SyncStreamClient;
class TimerFactory;

// Connects an open register to its server: the push and pull client, the synchronizers, the
// event stream, the connectivity watcher and the housekeeping after each full pull. Everything
// it builds lives until `stop`, which runs before the register closes.
class ServerSyncStarter final : public QObject, public SyncStarter
{
    Q_OBJECT

public:
    using HousekeepingStep = std::function<QCoro::Task<>()>;

    ServerSyncStarter(const Clock &clock, TimerFactory &timers, RandomSource &random, QObject *parent = nullptr);
    ~ServerSyncStarter() override;

    // Throws ArgumentError when the stored server address is malformed.
    std::unique_ptr<SyncClient> clientFor(const StoredCredentials &credentials) override;
    void installHeaders(SyncExtraHeaders provider) override;
    QCoro::Task<> start(Register &reg, const StoredCredentials &credentials) override;
    std::function<void()> syncNow() override;
    void stop() override;

    // Steps of other services that run after each full pull too (the update check, for one).
    void addHousekeepingStep(HousekeepingStep step);

    SyncConnectivity *connectivity() const { return _connectivity.get(); }
    OpportunisticSynchronizer *synchronizer() const { return _synchronizer.get(); }
    SyncStreamClient *stream() const { return _stream.get(); }

signals:
    // What the screens show of synchronisation may have changed.
    void changed();

private:
    void subscribeToQueue(Register &reg);
    void startStream(const StoredCredentials &credentials);
    void syncNowQuietly();
    QCoro::Task<> refreshBranches();

    const Clock &_clock;
    TimerFactory &_timers;
    RandomSource &_random;
    SyncExtraHeaders _headers;
    std::vector<HousekeepingStep> _housekeepingSteps;

    // Moves on at every stop: callbacks and replies of an earlier start see it and do nothing.
    quint64 _generation = 0;
    Register *_register = nullptr;
    std::shared_ptr<BranchesClientHttp> _branchesClient;
    // The register's own branch store: its pull appliers read the branch it marks as mine.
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
