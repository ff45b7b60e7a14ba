#include "startup/server_sync_starter.h"

#include "data/branches/branch_repository.h"
#include "data/branches/branches_client_http.h"
#include "data/database/app_database.h"
#include "data/identity/credentials_repository.h"
#include "data/sync/opportunistic_synchronizer.h"
#include "data/sync/pull_client.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/sync_client_http.h"
#include "data/sync/sync_connectivity.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_stream_client.h"
#include "domain/errors.h"
#include "services/signal_return_watcher.h"
#include "startup/post_pull_housekeeping.h"
#include "session/register.h"
#include "startup/stored_credentials.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(syncStartLog, "lumaro.startup")

// The coroutines below own what they use: a reply that arrives after `stop` finds its client
// still alive and is dropped there.

QCoro::Task<std::optional<Json>> getJson(std::shared_ptr<SyncServerRequests> requests, QString path)
{
    try {
        co_return co_await requests->requestJson(QByteArrayLiteral("GET"), path, {}, std::nullopt);
    } catch (const std::exception &error) {
        qCInfo(syncStartLog) << "server request failed:" << path << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<Json>> fetchBranchSales(std::shared_ptr<BranchesClientHttp> client, QString branchId)
{
    co_return co_await client->fetchBranchSales(branchId);
}

QCoro::Task<std::vector<Branch>> fetchBranches(std::shared_ptr<BranchesClientHttp> client)
{
    co_return co_await client->fetch();
}

QCoro::Task<int> fetchActiveRegisters(std::shared_ptr<BranchesClientHttp> client)
{
    co_return co_await client->fetchActiveRegisters();
}

QCoro::Task<> syncQuietly(OpportunisticSynchronizer *synchronizer)
{
    try {
        co_await synchronizer->syncNow();
    } catch (const std::exception &error) {
        qCInfo(syncStartLog) << "sync pass failed:" << error.what();
    }
}

QCoro::Task<> quickPullQuietly(PullSynchronizer *pull)
{
    try {
        co_await pull->sync(true);
    } catch (const std::exception &error) {
        qCInfo(syncStartLog) << "quick pull failed:" << error.what();
    }
}

// The stream reports to its connectivity watcher until its loop has really ended, so both are
// kept until then.
QCoro::Task<> retire(std::unique_ptr<SyncStreamClient> stream, std::unique_ptr<SyncConnectivity> connectivity)
{
    co_await stream->stop();
    stream.reset();
    connectivity.reset();
}

} // namespace

ServerSyncStarter::ServerSyncStarter(const Clock &clock, TimerFactory &timers, RandomSource &random, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _timers(timers)
    , _random(random)
{
}

ServerSyncStarter::~ServerSyncStarter()
{
    stop();
}

std::unique_ptr<SyncClient> ServerSyncStarter::clientFor(const StoredCredentials &credentials)
{
    // The client is made before the version is known: it asks for the headers at each request.
    QPointer<ServerSyncStarter> self(this);
    return std::make_unique<SyncClientHttp>(SyncServerAddress::parse(credentials.serverUrl), credentials.token,
                                            _timers, [self]() -> SyncHeaders {
                                                return self && self->_headers ? self->_headers() : SyncHeaders{};
                                            });
}

void ServerSyncStarter::installHeaders(SyncExtraHeaders provider)
{
    _headers = std::move(provider);
}

void ServerSyncStarter::addHousekeepingStep(HousekeepingStep step)
{
    _housekeepingSteps.push_back(std::move(step));
}

QCoro::Task<> ServerSyncStarter::start(Register &reg, const StoredCredentials &credentials)
{
    stop();
    auto *pullClient = dynamic_cast<PullClient *>(&reg.syncClient());
    if (pullClient == nullptr) {
        throw StateError(QStringLiteral("La caja no tiene un cliente de sincronización con el servidor."));
    }
    const SyncServerAddress address = SyncServerAddress::parse(credentials.serverUrl);
    _register = &reg;

    _branchesClient = std::make_shared<BranchesClientHttp>(address, credentials.token, _timers);
    reg.setBranchSales([client = _branchesClient](QString branchId) {
        return fetchBranchSales(client, std::move(branchId));
    });
    // Fetched here rather than through the repository's own fetchers, so that a reply arriving
    // after `stop` is never written to a closed database.
    _branches = &reg.branches();

    _connectivity = std::make_unique<SyncConnectivity>(_clock, _timers, _branches->activeRegistersInMyBranch().value_or(1));
    reg.pushSynchronizer().setContactReporter(_connectivity.get());

    _credentials = std::make_unique<CredentialsRepository>(reg.database().connection());
    auto requests = std::make_shared<SyncServerRequests>(address, credentials.token, _timers);
    _housekeeping = std::make_unique<PostPullHousekeeping>(
        reg, [requests](QString path) { return getJson(requests, std::move(path)); }, _housekeepingSteps,
        [this] { emit changed(); });

    PullHooks hooks;
    hooks.beforeFull = [this] { return refreshBranches(); };
    hooks.afterQuick = [this] { emit changed(); };
    hooks.afterFull = [this] {
        if (_housekeeping) {
            _housekeeping->run();
        }
    };
    hooks.serverProgress = [&reg](const Json &progress) { reg.applyServerProgress(progress); };
    _pull = std::make_unique<PullSynchronizer>(*pullClient, reg.database(), *_credentials, _clock, std::move(hooks));
    _pull->setCatalog(&reg.catalog());
    _pull->setContactReporter(_connectivity.get());
    for (PullApplier &applier : reg.pullAppliers()) {
        _pull->addApplier(std::move(applier));
    }

    _synchronizer = std::make_unique<OpportunisticSynchronizer>(*_pull, reg.pushSynchronizer(), reg.events(), _timers, _random);
    _synchronizer->start();
    emit changed();

    subscribeToQueue(reg);
    syncNowQuietly();
    startStream(credentials);
    co_return;
}

void ServerSyncStarter::subscribeToQueue(Register &reg)
{
    _signalReturn = std::make_unique<SignalReturnWatcher>([this] { syncNowQuietly(); });
    _signalReturn->onStatus(reg.pushSynchronizer().lastSuccessfulSync());
    _queueSubscription = connect(&reg.pushSynchronizer(), &PushSynchronizer::statusChanged, this, [this](const SyncStatus &status) {
        if (_signalReturn) {
            _signalReturn->onStatus(status.lastSync);
        }
    });
}

void ServerSyncStarter::startStream(const StoredCredentials &credentials)
{
    const quint64 generation = _generation;
    auto current = [this, generation] { return generation == _generation && _register != nullptr; };
    SyncStreamClient::Callbacks callbacks;
    callbacks.currentCursor = [this, current]() -> std::optional<QString> {
        if (!current()) {
            return std::nullopt;
        }
        const std::optional<Credentials> stored = _credentials->read();
        return stored ? std::optional<QString>(stored->pullCursor) : std::nullopt;
    };
    callbacks.onActiveRegisters = [this, current](int count) {
        if (current()) {
            _branches->saveActiveRegisters(count);
            _connectivity->setActiveRegisters(count);
        }
    };
    callbacks.onChanged = [this, current](const QString &) {
        if (current()) {
            [[maybe_unused]] QCoro::Task<> pulling = quickPullQuietly(_pull.get());
        }
    };
    callbacks.onConnected = [this, current] {
        if (current()) {
            syncNowQuietly();
        }
    };
    _stream = std::make_unique<SyncStreamClient>(SyncServerAddress::parse(credentials.serverUrl), credentials.token,
                                                 *_connectivity, std::move(callbacks), _timers, _random);
    _stream->start();
    _connectivitySubscription = connect(_connectivity.get(), &SyncConnectivity::changed, this, [this] {
        if (_stream && _connectivity && !_connectivity->unreachableSince()) {
            _stream->nudge();
        }
    });
}

QCoro::Task<> ServerSyncStarter::refreshBranches()
{
    QPointer<ServerSyncStarter> alive(this);
    const quint64 generation = _generation;
    const std::shared_ptr<BranchesClientHttp> client = _branchesClient;
    const std::vector<Branch> branches = co_await fetchBranches(client);
    if (!alive || generation != _generation || !_register->isOpen()) {
        co_return;
    }
    _branches->replaceAll(branches);
    const int count = co_await fetchActiveRegisters(client);
    if (!alive || generation != _generation || !_register->isOpen()) {
        co_return;
    }
    _branches->saveActiveRegisters(count);
    _connectivity->setActiveRegisters(count);
}

void ServerSyncStarter::syncNowQuietly()
{
    if (_synchronizer) {
        [[maybe_unused]] QCoro::Task<> syncing = syncQuietly(_synchronizer.get());
    }
}

std::function<void()> ServerSyncStarter::syncNow()
{
    if (!_synchronizer) {
        return {};
    }
    QPointer<ServerSyncStarter> self(this);
    return [self] {
        if (self) {
            self->syncNowQuietly();
        }
    };
}

void ServerSyncStarter::stop()
{
    if (_register == nullptr) {
        return;
    }
    ++_generation;
    if (_synchronizer) {
        _synchronizer->stop();
    }
    disconnect(_queueSubscription);
    disconnect(_connectivitySubscription);
    if (_connectivity) {
        _connectivity->close();
    }
    if (_pull) {
        _pull->close();
    }
    if (_stream) {
        [[maybe_unused]] QCoro::Task<> retiring = retire(std::move(_stream), std::move(_connectivity));
    }
    if (_register->isOpen()) {
        _register->pushSynchronizer().setContactReporter(nullptr);
    }
    _register->setBranchSales(std::nullopt);
    _housekeeping.reset();
    _synchronizer.reset();
    _pull.reset();
    _signalReturn.reset();
    _connectivity.reset();
    _credentials.reset();
    _branches = nullptr;
    _branchesClient.reset();
    _register = nullptr;
}
