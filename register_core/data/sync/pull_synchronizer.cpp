#include "pull_synchronizer.h"

#include "data/database/app_database.h"
#include "data/database/scoped_pragma.h"
#include "data/database/scoped_savepoint.h"
#include "data/events/event_projections.h"
#include "data/identity/credentials_repository.h"
#include "data/sync/pull_client.h"
#include "data/sync/sync_contact_reporter.h"
#include "domain/base/user_error.h"
#include "domain/events/event.h"

#include <QLoggingCategory>
#include <QPointer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(pullLog, "lumaro.sync.pull")

// The cursor a register that never pulled sends.
constexpr QLatin1StringView firstPullCursor("0");

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError &user) {
        return user.userMessage();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

} // namespace

bool isTransientDatabaseError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &sqlite) {
        switch (sqlite.getErrorCode() & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_INTERRUPT:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
            return true;
        default:
            return false;
        }
    } catch (const std::bad_alloc &) {
        return true;
    } catch (...) {
        return false;
    }
}

PullSynchronizer::PullSynchronizer(PullClient &client, AppDatabase &database,
                                   CredentialsRepository &credentials, const Clock &clock, PullHooks hooks,
                                   QObject *parent)
    : QObject(parent)
    , _client(client)
    , _database(database)
    , _credentials(credentials)
    , _hooks(std::move(hooks))
    , _failureStore(database.connection(), clock)
{
    _failureStore.migrate();
}

PullSynchronizer::~PullSynchronizer() = default;

QCoro::Task<> PullSynchronizer::sync(bool quick)
{
    if (_running) {
        _again = true;
        if (!quick) {
            _fullRequested = true;
        }
    } else {
        // Started before it is stored: a run that ends at once is simply a finished task.
        _running = true;
        _run.emplace(runLoop(quick));
    }
    // The frame of a run outlives this object's copy of its task until the run has ended, so
    // the awaiters below are resumed whatever happens to the synchronizer meanwhile.
    co_await *_run;
}

QCoro::Task<> PullSynchronizer::runLoop(bool quick)
{
    QPointer<PullSynchronizer> alive(this);
    std::exception_ptr failure;
    bool nextQuick = quick;
    try {
        do {
            _again = false;
            co_await pass(nextQuick);
            if (!alive) {
                co_return;
            }
            if (_contactReporter) {
                _contactReporter->reportContact();
            }
            nextQuick = !_fullRequested;
            _fullRequested = false;
        } while (_again && !_closed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        // Nothing of the synchronizer is left to tell; the joined callers still learn how it ended.
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    _running = false;
    _again = false;
    _fullRequested = false;
    setProgress(std::nullopt);
    if (failure && _contactReporter) {
        _contactReporter->reportFailure(failure);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PullSynchronizer::pass(bool quick)
{
    if (_closed || !_credentials.read()) {
        co_return;
    }
    QPointer<PullSynchronizer> alive(this);
    _failures.clear();
    if (!quick && _hooks.beforeFull) {
        try {
            co_await _hooks.beforeFull();
        } catch (const std::exception &error) {
            qCWarning(pullLog) << "el paso previo a la sincronización falló:" << error.what();
        }
        if (!alive || _closed) {
            co_return;
        }
    }
    retryWaitingFailures();
    std::optional<Credentials> credentials = _credentials.read();
    if (!credentials) {
        co_return;
    }
    const QString cursor = credentials->pullCursor;
    // From the start of the log a pass brings the whole business, often the bulk of this register's
    // catalogue: the stores may prepare for that load, and get back to normal after it either way.
    const bool firstPull = cursor == firstPullCursor && _projections != nullptr;
    if (firstPull) {
        _projections->startFirstPull();
    }
    bool hasMore = true;
    PullProgress progress;
    setProgress(progress);
    // The indexes set aside are built again over everything the pull brought, which holds the
    // thread for seconds on a large catalogue: the waiting screen hears each step.
    const auto finishFirstPull = [this, &progress] {
        _projections->finishFirstPull([this, &progress](int percent) {
            progress.catalogueIndexes = percent;
            setProgress(progress);
        });
    };
    // The next page is asked for before this one is applied, so the server prepares it and the
    // network brings it while this thread writes. A page asked for ahead of a pass that then ends
    // (a failure, the register closing) is dropped unread when its reply comes: the next pass asks
    // again from the stored cursor.
    std::optional<QCoro::Task<PullResult>> ahead;
    // The server's word on this register may come on any page of the pass, not necessarily the first.
    bool heardOfThisRegister = false;
    try {
        ahead.emplace(_client.pull(cursor));
        while (hasMore) {
            const PullResult page = co_await *ahead;
            ahead.reset();
            if (!alive || _closed) {
                // The register is closing: a late page is never written to its database, and what the
                // first pull put aside is restored when it opens again.
                co_return;
            }
            if (page.hasMore) {
                ahead.emplace(_client.pull(page.cursor));
            }
            const PullProgress added = applyPage(page, firstPull);
            progress.events += added.events;
            progress.products += added.products;
            setProgress(progress);
            if (page.registerProgress) {
                heardOfThisRegister = true;
                tellServerProgress(*page.registerProgress);
            }
            hasMore = page.hasMore;
        }
    } catch (...) {
        if (firstPull && alive && !_closed) {
            try {
                finishFirstPull();
            } catch (const std::exception &error) {
                // The pass's own failure is the one to tell; the next start builds what is missing.
                qCWarning(pullLog) << "no se terminó la primera sincronización:" << error.what();
            }
        }
        throw;
    }
    if (firstPull) {
        finishFirstPull();
    }
    if (!heardOfThisRegister) {
        // A whole pass without a word on this register: the server holds nothing of it (null).
        tellServerProgress(Json());
    }
    if (!_failures.empty()) {
        emit failuresChanged();
    }
    const auto &after = quick ? _hooks.afterQuick : _hooks.afterFull;
    if (after) {
        after();
    }
}

void PullSynchronizer::tellServerProgress(const Json &registerProgress)
{
    if (!_hooks.serverProgress) {
        return;
    }
    try {
        _hooks.serverProgress(registerProgress);
    } catch (const std::exception &error) {
        qCWarning(pullLog) << "progreso del servidor ignorado:" << error.what();
    }
}

void PullSynchronizer::retryWaitingFailures()
{
    const std::vector<PullFailure> waiting = _failureStore.due();
    if (waiting.empty()) {
        return;
    }
    for (const PullFailure &failure : waiting) {
        ScopedSavepoint retry(_database.connection(), "pull_retry");
        if (applyOne(failure.event)) {
            _failureStore.remove(failure.event);
        }
        finishPage();
        retry.release();
    }
    emit failuresChanged();
}

PullProgress PullSynchronizer::applyPage(const PullResult &page, bool firstPull)
{
    // A first pull's pages stay on the server: a page a power cut takes back goes with the cursor
    // stored in the same transaction, and the next pass pulls it again. So its commits do not each
    // wait for the disk; the next commit that does (the index build at the pull's end, a sale
    // recorded between two pages) carries them to the disk with it. The setting can only change
    // outside a transaction, so it wraps the page's.
    std::optional<ScopedPragma> unsyncedCommits;
    if (firstPull) {
        unsyncedCommits.emplace(_database.connection(), "synchronous", "NORMAL");
    }
    {
        SQLite::Transaction together(_database.connection());
        if (const std::optional<PullProgress> added = applyTogether(page.events)) {
            storePage(page, together);
            return *added;
        }
    }
    SQLite::Transaction alone(_database.connection());
    const PullProgress added = applyEachAlone(page.events);
    storePage(page, alone);
    return added;
}

void PullSynchronizer::storePage(const PullResult &page, SQLite::Transaction &unit)
{
    finishPage();
    _credentials.updateCursor(page.cursor);
    unit.commit();
}

std::optional<PullProgress> PullSynchronizer::applyTogether(const std::vector<Json> &events)
{
    sqlite3 *const handle = _database.connection().getHandle();
    const std::size_t failuresBefore = _failures.size();
    const qint64 schemaBefore = schemaVersion();
    PullProgress added;
    for (const Json &eventJson : events) {
        const sqlite3_int64 changesBefore = sqlite3_total_changes64(handle);
        try {
            projectPulled(eventJson);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // A failure of the database itself, or one after which SQLite gave the whole transaction
            // up, fails the page.
            if (isTransientDatabaseError(error) || sqlite3_get_autocommit(handle) != 0) {
                throw;
            }
            if (sqlite3_total_changes64(handle) != changesBefore || schemaVersion() != schemaBefore) {
                _failures.erase(_failures.begin() + static_cast<std::ptrdiff_t>(failuresBefore),
                                _failures.end());
                return std::nullopt;
            }
            keepFailure(eventJson, error);
            continue;
        }
        countApplied(added, eventJson);
    }
    return added;
}

PullProgress PullSynchronizer::applyEachAlone(const std::vector<Json> &events)
{
    PullProgress added;
    for (const Json &eventJson : events) {
        if (applyOne(eventJson)) {
            countApplied(added, eventJson);
        }
    }
    return added;
}

void PullSynchronizer::countApplied(PullProgress &added, const Json &eventJson)
{
    static const std::string productType = eventTypeKey(EventType::productSaved).toStdString();
    ++added.events;
    if (eventJson.value("type", std::string()) == productType) {
        ++added.products;
    }
}

qint64 PullSynchronizer::schemaVersion()
{
    SQLite::Statement &query = _database.prepared("PRAGMA schema_version");
    query.executeStep();
    const qint64 version = query.getColumn(0).getInt64();
    query.reset();
    return version;
}

void PullSynchronizer::setProgress(std::optional<PullProgress> progress)
{
    if (progress == _progress) {
        return;
    }
    _progress = progress;
    emit progressChanged();
}

void PullSynchronizer::finishPage()
{
    if (_projections) {
        _projections->finishPulledPage();
    }
}

void PullSynchronizer::projectPulled(const Json &eventJson)
{
    const Event event = Event::fromJson(eventJson);
    if (_projections) {
        _projections->project(event, EventOrigin::pulled);
    }
}

bool PullSynchronizer::applyOne(const Json &eventJson)
{
    ScopedSavepoint one(_database.connection(), "pull_event");
    try {
        projectPulled(eventJson);
        one.release();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            one.rollback();
        } catch (...) {
            // The database could not even undo the event: nothing can be trusted of this page.
            std::rethrow_exception(error);
        }
        if (isTransientDatabaseError(error)) {
            throw;
        }
        keepFailure(eventJson, error);
        return false;
    }
}

void PullSynchronizer::keepFailure(const Json &eventJson, const std::exception_ptr &error)
{
    QString reason = errorText(error);
    if (!PullFailureStore::hasKnownType(eventJson)) {
        reason +=
            QStringLiteral(". Esta versión de Lumaro no conoce ese tipo de evento: se aplicará cuando se "
                           "actualice el programa.");
    }
    PullFailure failure{eventJson, reason};
    qCWarning(pullLog).noquote() << "no se pudo aplicar:" << failure.text();
    _failureStore.record(eventJson, failure.error);
    _failures.push_back(std::move(failure));
}
