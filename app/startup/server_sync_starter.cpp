/*
 * Runs the synchronisation of one open register with its server. clientFor() makes the client that
 * pushes and pulls share, and must come before start(), which builds the connectivity watcher,
 * housekeeping, pull, synchronizer and stream over it; stop() takes them down. A returning signal
 * or a new stream connection leads to syncNowQuietly(), and a change announced by the stream to a
 * quick pull. A full pull refreshes the branches first and runs the housekeeping afterwards.
 * stop() raises _generation, which refreshBranches(), the stream callbacks and the intelligence
 * step compare with the value they captured.
 */
#include "startup/server_sync_starter.h"

#include "data/branches/branch_repository.h"
#include "data/branches/branches_client_http.h"
#include "data/database/app_database.h"
#include "data/identity/credentials_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_learning_store.h"
#include "data/sync/opportunistic_synchronizer.h"
#include "data/sync/pull_client.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/refused_server_client.h"
#include "data/sync/sync_client_http.h"
#include "data/sync/sync_connectivity.h"
#include "data/sync/sync_stream_client.h"
#include "domain/base/errors.h"
#include "services/detached_task.h"
#include "services/signal_return_watcher.h"
#include "session/register.h"
#include "startup/intelligence_exchange_steps.h"
#include "startup/post_pull_housekeeping.h"
#include "startup/stored_credentials.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(syncStartLog, "lumaro.startup")

// What the snapshot tells the server of the loop: experiments judged so far and the newest
// measurements.
SiSnapshotLearning registerLearning(Register &reg)
{
    SiSnapshotLearning learning;
    const SiExperimentResults results = reg.intelligence().experimentResults();
    learning.experimentsEvaluated = static_cast<int>(results.judged);
    learning.experimentsSucceeded = static_cast<int>(results.succeeded);
    const SiLearningStore measurements(reg.database().connection(), reg.intelligence());
    // A measurement without a key, value or status is still listed, with empty text, 0 and not
    // conclusive; only the exact status "measured" makes it conclusive.
    for (const Json &measured : measurements.measuredForPanel()) {
        learning.measured.push_back({.key = QString::fromStdString(measured.value("key", std::string())),
                                     .value = measured.value("value", std::int64_t{0}),
                                     .conclusive = measured.value("status", std::string()) == "measured"});
    }
    return learning;
}

// The register owns its push client; the pull synchronizer shares the same client (one HTTP
// client for both), so the register is handed this forwarder and the starter keeps the rest.
class SharedPushClient final : public SyncClient
{
public:
    explicit SharedPushClient(std::shared_ptr<SyncClient> client)
        : _client(std::move(client))
    {
    }
    QCoro::Task<PushResult> push(std::vector<Event> events) override
    {
        return _client->push(std::move(events));
    }

private:
    // Shared with the starter's _pullClient, so the client lives as long as either of them still
    // holds it.
    std::shared_ptr<SyncClient> _client;
};

// None for an address the register refuses (`clientFor` has said why).
std::optional<SyncServerAddress> usableAddress(const QString &serverUrl)
{
    try {
        return SyncServerAddress::parse(serverUrl);
    } catch (const ArgumentError &) {
        return std::nullopt;
    }
}

// The coroutines below own what they use: a reply that arrives after `stop` finds its client
// still alive and is dropped there.

QCoro::Task<std::optional<Json>> noJson(QString)
{
    // Serves as the fetcher when the address is refused: the housekeeping then sees the same empty
    // answer as after a failed request.
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> getJson(std::shared_ptr<SyncServerRequests> requests, QString path)
{
    try {
        co_return co_await requests->requestJson(QByteArrayLiteral("GET"), path, {}, std::nullopt);
    } catch (const std::exception &error) {
        // The failure ends here as a log line and an empty result, because a ServerJsonFetcher
        // must not throw to the housekeeping.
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

// One exchange at a time: a second one beside it would read the same unmarked training rows and send
// them again, and approve the same suggestions twice over. A full pull that ends while one runs
// leaves the work to it (it gathers and takes its snapshot at its end); the next pull runs another.
QCoro::Task<> runIntelligenceAfterPull(SiAfterPullInputs inputs, std::shared_ptr<bool> running)
{
    // There is no co_await between this test and setting the mark, so on one thread two passes
    // cannot both get through.
    if (*running) {
        qCInfo(syncStartLog) << "inteligencia tras la sincronización: sigue la anterior, esta no corre";
        co_return;
    }
    *running = true;
    // Clears the mark on every way out, a throw included; otherwise one failed exchange would keep
    // all later ones of this start from running.
    const auto finished = qScopeGuard([running] { *running = false; });
    QCoro::Task<SiAfterPullReport> steps = runGuardedSteps(siAfterPullSteps(std::move(inputs)));
    const SiAfterPullReport report = co_await std::move(steps);
    if (!report.failed.isEmpty()) {
        qCWarning(syncStartLog) << "inteligencia tras la sincronización, pasos fallidos:" << report.failed;
    }
}

// The stream reports to its connectivity watcher until its loop has really ended, so both are
// kept until then.
QCoro::Task<> retire(std::unique_ptr<SyncStreamClient> stream, std::unique_ptr<SyncConnectivity> connectivity)
{
    // The stream is built over *_connectivity, so its loop must end first and the stream must be
    // destroyed before the watcher. The two resets below spell that order out.
    co_await stream->stop();
    stream.reset();
    connectivity.reset();
}

} // namespace

ServerSyncStarter::ServerSyncStarter(const Clock &clock, TimerFactory &timers, RandomSource &random,
                                     QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _timers(timers)
    , _random(random)
{
}

ServerSyncStarter::~ServerSyncStarter()
{
    // Does nothing when no register is being synchronised.
    stop();
}

std::unique_ptr<SyncClient> ServerSyncStarter::clientFor(const StoredCredentials &credentials)
{
    // Both branches below leave one client with two holders: _pullClient for the pulls and the
    // returned forwarder for the pushes. A refused address therefore still yields a client, and
    // does not throw here.
    std::shared_ptr<SyncClient> client;
    try {
        // The client is made before the version is known: it asks for the headers at each request.
        QPointer<ServerSyncStarter> self(this);
        // The headers are asked for through a QPointer because the register's forwarder may keep
        // this client longer than the starter lives. With the starter gone, or no provider
        // installed, the request gets empty headers.
        auto http = std::make_shared<SyncClientHttp>(
            SyncServerAddress::parse(credentials.serverUrl), credentials.token, _timers,
            [self]() -> SyncHeaders { return self && self->_headers ? self->_headers() : SyncHeaders{}; });
        _pullClient = http;
        client = std::move(http);
    } catch (const ArgumentError &error) {
        qCWarning(syncStartLog) << "server address refused:" << error.userMessage();
        // The caught exception is kept in the client, so the reason for the refusal is not lost
        // when this handler ends.
        auto refused = std::make_shared<RefusedServerClient>(std::current_exception());
        _pullClient = refused;
        client = std::move(refused);
    }
    return std::make_unique<SharedPushClient>(std::move(client));
}

void ServerSyncStarter::installHeaders(SyncExtraHeaders provider)
{
    _headers = std::move(provider);
}

void ServerSyncStarter::addHousekeepingStep(HousekeepingStep step)
{
    // start() copies this list, so a step added while synchronisation runs takes part only from
    // the next start().
    _housekeepingSteps.push_back(std::move(step));
}

QCoro::Task<> ServerSyncStarter::start(Register &reg, const StoredCredentials &credentials)
{
    // Ends a run that is still going, which makes start() repeatable. It leaves _pullClient alone,
    // so the client from clientFor() is still there for the new run. The body has no co_await, so
    // `credentials` is not read after a suspension; a wait added before its last use would require
    // a copy.
    stop();
    if (!_pullClient) {
        throw StateError(QStringLiteral("La caja no tiene un cliente de sincronización con el servidor."));
    }
    // Without a usable address only the synchronizers run, over the refusing client.
    const std::optional<SyncServerAddress> address = usableAddress(credentials.serverUrl);
    // stop() returns at once while this is null, so it is set before the first thing that stop()
    // would have to undo.
    _register = &reg;

    if (address) {
        _branchesClient = std::make_shared<BranchesClientHttp>(*address, credentials.token, _timers);
        reg.setBranchSales([client = _branchesClient](QString branchId) {
            return fetchBranchSales(client, std::move(branchId));
        });
    }
    // Fetched here rather than through the repository's own fetchers, so that a reply arriving
    // after `stop` is never written to a closed database.
    _branches = &reg.branches();

    // Without a stored count, 1 is assumed; refreshBranches() and the stream replace it once the
    // server has told the real one.
    _connectivity = std::make_unique<SyncConnectivity>(_clock, _timers,
                                                       _branches->activeRegistersInMyBranch().value_or(1));
    // The push synchronizer belongs to the register and can outlive this watcher, so stop() takes
    // the pointer back while the register is open.
    reg.pushSynchronizer().setContactReporter(_connectivity.get());

    _credentials = std::make_unique<CredentialsRepository>(reg.database().connection());
    ServerJsonFetcher fetchJson = noJson;
    if (address) {
        auto requests = std::make_shared<SyncServerRequests>(*address, credentials.token, _timers);
        fetchJson = [requests](QString path) { return getJson(requests, std::move(path)); };
    }
    // A copy, because the intelligence step below belongs to this start alone. Appended to
    // _housekeepingSteps itself, it would pile up: after three starts each full pull would launch
    // three of them.
    std::vector<HousekeepingStep> steps = _housekeepingSteps;
    if (address) {
        steps.push_back(intelligenceStep(reg, *address, credentials.token));
    }
    _housekeeping = std::make_unique<PostPullHousekeeping>(reg, std::move(fetchJson), std::move(steps),
                                                           [this] { emit changed(); });

    PullHooks hooks;
    hooks.beforeFull = [this] { return refreshBranches(); };
    hooks.afterQuick = [this] { emit changed(); };
    hooks.afterFull = [this] {
        // stop() drops the housekeeping before the pull, so this hook checks that it is still
        // there.
        if (_housekeeping) {
            _housekeeping->run();
        }
    };
    hooks.serverProgress = [&reg](const Json &progress) { reg.applyServerProgress(progress); };
    // Built over *_credentials and *_pullClient, which is why stop() resets the pull before the
    // credentials.
    _pull = std::make_unique<PullSynchronizer>(*_pullClient, reg.database(), *_credentials, _clock,
                                               std::move(hooks));
    _pull->setProjections(&reg.projectionsForPull());
    _pull->setContactReporter(_connectivity.get());
    connect(_pull.get(), &PullSynchronizer::progressChanged, this, &ServerSyncStarter::pullProgressChanged);

    _synchronizer = std::make_unique<OpportunisticSynchronizer>(*_pull, reg.pushSynchronizer(), reg.events(),
                                                                _timers, _random);
    _synchronizer->start();
    // Emitted once _synchronizer exists, so a listener that asks syncNow() at this moment gets a
    // callable instead of an empty function.
    emit changed();

    subscribeToQueue(reg);
    // Requests a first pass at once; while paused this does nothing.
    syncNowQuietly();
    if (address) {
        startStream(*address, credentials.token);
    }
    co_return;
}

void ServerSyncStarter::subscribeToQueue(Register &reg)
{
    _signalReturn = std::make_unique<SignalReturnWatcher>([this] { syncNowQuietly(); });
    // The watcher is given the present value before the subscription, so later statuses are not
    // the first it hears of.
    _signalReturn->onStatus(reg.pushSynchronizer().lastSuccessfulSync());
    _queueSubscription = connect(&reg.pushSynchronizer(), &PushSynchronizer::statusChanged, this,
                                 [this](const SyncStatus &status) {
                                     if (_signalReturn) {
                                         _signalReturn->onStatus(status.lastSync);
                                     }
                                 });
}

void ServerSyncStarter::startStream(const SyncServerAddress &address, const QString &token)
{
    // The number ties the callbacks to this run. With 3 captured, stop() raises _generation to 4
    // and `current` answers false, even after a later start() has set _register again; testing
    // _register alone would not tell the two runs apart.
    const quint64 generation = _generation;
    auto current = [this, generation] { return generation == _generation && _register != nullptr; };
    SyncStreamClient::Callbacks callbacks;
    callbacks.currentCursor = [this, current]() -> std::optional<QString> {
        if (!current()) {
            return std::nullopt;
        }
        // Read from the database at each call rather than captured, so the stream gets the cursor
        // as last stored.
        const std::optional<Credentials> stored = _credentials->read();
        return stored ? std::optional<QString>(stored->pullCursor) : std::nullopt;
    };
    callbacks.onActiveRegisters = [this, current](int count) {
        if (current()) {
            // The count is both stored, for the next start(), and passed to the running watcher;
            // refreshBranches() ends with the same pair.
            _branches->saveActiveRegisters(count);
            _connectivity->setActiveRegisters(count);
        }
    };
    callbacks.onChanged = [this, current](const QString &) {
        if (current()) {
            // The announcement's argument is ignored: it only triggers a quick pull, and the data
            // arrives through that.
            runDetached(_pull->sync(true), QStringLiteral("quick pull"));
        }
    };
    callbacks.onConnected = [this, current] {
        if (current()) {
            // A pass on each connection picks up what changed while no stream was listening.
            syncNowQuietly();
        }
    };
    _stream = std::make_unique<SyncStreamClient>(address, token, *_connectivity, std::move(callbacks),
                                                 _timers, _random);
    _stream->start();
    _connectivitySubscription = connect(_connectivity.get(), &SyncConnectivity::changed, this, [this] {
        // An empty unreachableSince() means the server can be reached; a change that leaves it
        // unreachable nudges nothing. The pointers are tested first because stop() moves both
        // away.
        if (_stream && _connectivity && !_connectivity->unreachableSince()) {
            _stream->nudge();
        }
    });
}

ServerSyncStarter::HousekeepingStep
ServerSyncStarter::intelligenceStep(Register &reg, const SyncServerAddress &address, const QString &token)
{
    QPointer<ServerSyncStarter> self(this);
    const quint64 generation = _generation;
    SiAfterPullInputs inputs{
        .reg = reg,
        .address = address,
        .token = token,
        .timers = _timers,
        .isCurrent =
            [self, generation] {
                // The order of these tests matters: the starter must exist before its members are
                // read, and _register must be set before it is asked whether it is open.
                return self && self->_generation == generation && self->_register != nullptr
                       && self->_register->isOpen();
            },
        .judgeOutcomes = [&reg](const QDateTime &now) { return siRegisterJudging(reg, now); },
        .learn = [&reg](const QDateTime &) { return registerLearning(reg); }};
    // Each start has its own mark: a pass of an earlier start ends at its next step.
    return [inputs, running = std::make_shared<bool>(false)] {
        return runIntelligenceAfterPull(inputs, running);
    };
}

QCoro::Task<> ServerSyncStarter::refreshBranches()
{
    QPointer<ServerSyncStarter> alive(this);
    const quint64 generation = _generation;
    // A local share keeps the client alive through both waits, even if stop() resets
    // _branchesClient meanwhile. It is null when the address was refused, and the pull then goes
    // on without a refresh.
    const std::shared_ptr<BranchesClientHttp> client = _branchesClient;
    if (!client) {
        co_return;
    }
    const std::vector<Branch> branches = co_await fetchBranches(client);
    // stop() sets _register to null but raises _generation first, so comparing the generation
    // before isOpen() is what avoids dereferencing a null register.
    if (!alive || generation != _generation || !_register->isOpen()) {
        co_return;
    }
    _branches->replaceAll(branches);
    const int count = co_await fetchActiveRegisters(client);
    // Asked again because the run may have ended during the second wait too; the branches written
    // above stay in that case.
    if (!alive || generation != _generation || !_register->isOpen()) {
        co_return;
    }
    _branches->saveActiveRegisters(count);
    _connectivity->setActiveRegisters(count);
}

void ServerSyncStarter::syncNowQuietly()
{
    // A request made while paused is dropped, not remembered for later.
    if (_synchronizer && !_paused) {
        runDetached(_synchronizer->syncNow(), QStringLiteral("sync pass"));
    }
}

std::optional<PullProgress> ServerSyncStarter::pullProgress() const
{
    return _pull ? _pull->progress() : std::nullopt;
}

void ServerSyncStarter::watchPull(QObject &context, std::function<void(std::optional<PullProgress>)> show)
{
    // Shows the present state at once, since the signal reports only later changes. The connection
    // is bound to `context` and ends when that object is destroyed.
    show(pullProgress());
    connect(this, &ServerSyncStarter::pullProgressChanged, &context,
            [this, show = std::move(show)] { show(pullProgress()); });
}

std::function<void()> ServerSyncStarter::syncNow()
{
    // An empty function tells the caller that nothing is running. A function handed out earlier
    // stays usable after a restart, because it goes through the starter and not through one
    // synchronizer.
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

void ServerSyncStarter::setPaused(bool paused)
{
    // A repeated call with the same value must not stop or start the synchronizer and the stream a
    // second time.
    if (paused == _paused) {
        return;
    }
    _paused = paused;
    if (paused) {
        // Pausing keeps the objects and their wiring, so that resuming below only has to start
        // them again; stop() is what destroys them.
        if (_synchronizer) {
            _synchronizer->stop();
        }
        if (_stream) {
            runDetached(_stream->stop(), QStringLiteral("stream pause"));
        }
        return;
    }
    if (_synchronizer) {
        _synchronizer->start();
    }
    if (_stream) {
        _stream->start();
    }
}

void ServerSyncStarter::stop()
{
    if (_register == nullptr) {
        return;
    }
    // Raised before anything is taken down, so that work captured under the old number is out of
    // date from the first step.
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
        // Both pointers are empty after this move, and retire() destroys the objects once the
        // stream has ended. The reset of _connectivity further down matters only when there was no
        // stream.
        runDetached(retire(std::move(_stream), std::move(_connectivity)), QStringLiteral("stream stop"));
    }
    if (_register->isOpen()) {
        _register->pushSynchronizer().setContactReporter(nullptr);
    }
    _register->setBranchSales(std::nullopt);
    // Replies its steps still wait for are dropped, since they check through a QPointer whether
    // the housekeeping is alive.
    _housekeeping.reset();
    // Goes before _pull, over which it was built.
    _synchronizer.reset();
    _pull.reset();
    // Emitted when _pull is already gone, so pullProgress() answers none and the functions given
    // to watchPull() are called with no progress.
    emit pullProgressChanged();
    _signalReturn.reset();
    _connectivity.reset();
    _credentials.reset();
    // Only a borrowed pointer: the repository belongs to the register and is not deleted here.
    _branches = nullptr;
    _branchesClient.reset();
    // Cleared last, because the steps above still use it; null marks the starter as stopped.
    _register = nullptr;
}
