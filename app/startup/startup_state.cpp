#include "startup/startup_state.h"

#include "data/backup/backup_files.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/database/app_database.h"
#include "data/identity/credentials_repository.h"
#include "data/recovery/cloud_recovery.h"
#include "data/settings/business_settings_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "data/sync/owner_check.h"
#include "data/sync/sync_client.h"
#include "data/sync/sync_extra_headers.h"
#include "domain/base/user_error.h"
#include "l10n/locale_controller.h"
#include "services/backup_scheduler.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/si_insight_sources.h"
#include "startup/kiosk_flag.h"
#include "startup/sync_starter.h"
#include "ticket/printer_settings_store.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(startupLog, "lumaro.startup")

const QString databaseFileName = QStringLiteral("caja.db");

} // namespace

StartupState::StartupState(StartupDependencies dependencies, QObject *parent)
    : QObject(parent)
    , _dependencies(std::move(dependencies))
    , _location(_dependencies.folders)
    , _ids(_dependencies.clock, _dependencies.random)
    , _optionalStartup([this] { emit changed(); },
                       [this](const QString &key, const std::exception_ptr &error) {
                           qCWarning(startupLog) << "optional start-up task failed:" << key;
                           if (_dependencies.reportError) {
                               _dependencies.reportError(key, error);
                           }
                       })
{
}

StartupState::~StartupState()
{
    closeRegister();
}

QCoro::Task<> StartupState::bootstrap()
{
    try {
        setStage(StartupStage::locateDataFolder);
        _location.base();
        removeTemporaryLeftovers();
        setStage(StartupStage::readCredentials);
        std::optional<StoredCredentials> stored =
            StoredCredentialsFile(_location.archivo(QString::fromLatin1(StoredCredentialsFile::fileName)))
                .read();
        _credentials = std::move(stored);
        // A file emptied by a cut may still hold everything in its write-ahead log.
        if (_credentials && BackupFiles::isMissingDatabase(databasePath())) {
            // A register that joined a business once lost its database: opening would make a
            // new, empty shop over its identity. Restoring a backup or the server's copy comes
            // first.
            setStage(StartupStage::openDatabase);
            // Past the loading: once a recovery put a database in place, the register opens.
            _loading = false;
            throw UserError(QStringLiteral("No se encontró la base de datos de esta caja (%1). Restaura un "
                                           "respaldo%2.")
                                .arg(databaseFileName, _credentials->hasServer()
                                                           ? QStringLiteral(" o recupérala desde la nube")
                                                           : QString()));
        }
        _loading = false;
        emit changed();
    } catch (...) {
        fail(std::current_exception());
        co_return;
    }
    if (_credentials) {
        co_await open();
    }
}

QCoro::Task<> StartupState::open()
{
    if (!_credentials) {
        co_return;
    }
    QPointer<StartupState> alive{this};
    co_await openStages(*_credentials);
    if (alive && !_failure && _register) {
        co_await runOptionalTasks();
    }
}

QCoro::Task<> StartupState::openStages(StoredCredentials credentials)
{
    QPointer<StartupState> alive{this};
    // A retry after a failed stage starts from nothing: what the failed attempt opened and
    // started goes first, so the file never has two registers writing to it.
    closeRegister();
    try {
        setStage(StartupStage::openDatabase);
        std::unique_ptr<SyncClient> client;
        if (credentials.hasServer() && _dependencies.sync != nullptr) {
            client = _dependencies.sync->clientFor(credentials);
        } else {
            client = std::make_unique<NoServerSyncClient>();
        }
        prepareCatalogue();
        _register = Register::open(databasePath(), std::move(client), credentials.identity,
                                   RegisterContext{_dependencies.clock, _ids, _dependencies.currencies,
                                                   _dependencies.random, _dependencies.productImages});
        _register->siInsightSources() = siInsightSourcesOf(*_register);
        _register->currencies().applyPrimarySymbol();
        _dependencies.locale.setBusinessLocale(_register->settings().readLocale());

        setStage(StartupStage::preparePrinter);
        if (_dependencies.makePrinter) {
            // Read once here; a screen that changes the settings hands them to the running service.
            const PrinterSettingsLoad loaded = PrinterSettingsStore(printerSettingsPath()).read();
            _printer = _dependencies.makePrinter(loaded.settings);
            _printerProblem = loaded.problem;
        }

        setStage(StartupStage::readComputerSettings);
        _kiosk = KioskFlag(_location.archivo(QString::fromLatin1(KioskFlag::fileName))).read();
        if (_dependencies.sync != nullptr && _dependencies.appVersion) {
            // The provider outlives this opening; it reads whichever register is open at each request.
            // Without the version no extra header is sent at all.
            const std::optional<QString> version = leadingVersion(*_dependencies.appVersion);
            _dependencies.sync->installHeaders([alive, version]() -> SyncHeaders {
                if (!alive || !alive->_register || !alive->_register->isOpen()) {
                    return {};
                }
                return syncExtraHeaders(alive->_register->database().connection(), version);
            });
        }
        _handedOver = true;
        emit changed();

        setStage(StartupStage::storeSyncCredentials);
        storeSyncCredentials(credentials);

        setStage(StartupStage::startSync);
        if (credentials.hasServer() && _dependencies.sync != nullptr) {
            _syncStarted = true;
            co_await _dependencies.sync->start(*_register, credentials);
        }
    } catch (...) {
        if (alive) {
            fail(std::current_exception());
        }
    }
}

void StartupState::removeTemporaryLeftovers() const
{
    // What a backup, restore, export or rebuild killed half way left: nothing of this run uses it yet.
    BackupFiles::removeStartLeftovers(_location.archivo(BackupScheduler::folderName), databasePath());
}

void StartupState::storeSyncCredentials(const StoredCredentials &credentials)
{
    CredentialsRepository repository(_register->database().connection());
    const std::optional<Credentials> stored = repository.read();
    if (stored && stored->token == credentials.token) {
        return;
    }
    repository.save(Credentials{credentials.token, credentials.identity,
                                stored ? stored->pullCursor : QStringLiteral("0")});
}

QCoro::Task<> StartupState::runOptionalTasks()
{
    _tasksStarted = static_cast<int>(_dependencies.optionalTasks.size());
    co_await _optionalStartup.run(_dependencies.optionalTasks);
}

QCoro::Task<> StartupState::enrol(StoredCredentials credentials)
{
    try {
        StoredCredentialsFile(_location.archivo(QString::fromLatin1(StoredCredentialsFile::fileName)))
            .write(credentials);
    } catch (...) {
        fail(std::current_exception());
        co_return;
    }
    _credentials = std::move(credentials);
    emit changed();
    co_await bringHistoryThenOpen();
}

QCoro::Task<> StartupState::bringHistoryThenOpen(qint64 acceptedMissing)
{
    QPointer<StartupState> alive{this};
    if (_credentials->hasServer() && _dependencies.bringRegisterHistory) {
        _historyPending = true;
        _splashMessage = QStringLiteral("Trayendo el historial de esta caja…");
        emit changed();
        std::exception_ptr failed;
        try {
            co_await _dependencies.bringRegisterHistory(*_credentials, databasePath(), acceptedMissing);
        } catch (...) {
            failed = std::current_exception();
        }
        if (!alive) {
            co_return;
        }
        _splashMessage.reset();
        if (failed) {
            // Opening without the history would number receipts from zero, repeating numbers
            // this register already used before it was enrolled again.
            setStage(StartupStage::bringHistory);
            _historyMissing = missingOperationsIn(failed);
            _failure = StartupFailure{
                _stage,
                _historyMissing > 0
                    ? QStringLiteral(
                        "El servidor no tiene todo el historial de esta caja, y volver a pedirlo "
                        "no lo completa. Puedes abrir la caja con lo que sí tiene: los folios se "
                        "adelantan con margen, para no repetir ningún ticket.")
                    : QStringLiteral("No se pudo traer del servidor el historial de esta caja. La caja no se "
                                     "abre hasta traerlo, para no repetir folios que ya se usaron."),
                describeCloudError(failed)};
            qCWarning(startupLog) << "register history not brought:" << _failure->detail;
            emit changed();
            co_return;
        }
        _historyPending = false;
        _historyMissing = 0;
    }
    co_await open();
}

void StartupState::retryHistory()
{
    if (!_historyPending || !_credentials) {
        return;
    }
    _failure.reset();
    emit changed();
    runDetached(bringHistoryThenOpen(), QStringLiteral("traer el historial"));
}

void StartupState::bringHistoryWithoutMissing()
{
    if (!_historyPending || !_credentials || _historyMissing < 1) {
        return;
    }
    _failure.reset();
    emit changed();
    runDetached(bringHistoryThenOpen(_historyMissing), QStringLiteral("traer el historial sin lo que falta"));
}

QCoro::Task<> StartupState::enrolWithoutServer()
{
    co_await enrol(newLocalCredentials(_ids));
}

void StartupState::retryAfterRecovery()
{
    _failure.reset();
    emit changed();
    // Not awaited: the opening stores its own failure.
    runDetached(open(), QStringLiteral("reapertura"));
}

void StartupState::restartSession()
{
    // The screens go first: they hold the register that closes next.
    _handedOver = false;
    emit changed();
    QTimer::singleShot(0, this, [this] {
        closeRegister();
        _failure.reset();
        emit changed();
        runDetached(open(), QStringLiteral("reapertura"));
    });
}

void StartupState::setKiosk(bool kiosk)
{
    KioskFlag(_location.archivo(QString::fromLatin1(KioskFlag::fileName))).write(kiosk);
    _kiosk = kiosk;
    emit changed();
}

void StartupState::stopServices(bool halting)
{
    if (_syncStarted && _dependencies.sync != nullptr) {
        _dependencies.sync->stop();
        _syncStarted = false;
    }
    for (int index = _tasksStarted - 1; index >= 0; --index) {
        const OptionalStartupTask &task = _dependencies.optionalTasks[static_cast<std::size_t>(index)];
        if (halting && task.halt) {
            task.halt();
        } else if (task.stop) {
            task.stop();
        }
    }
    _tasksStarted = 0;
}

void StartupState::closeForGood()
{
    stopServices(true);
    if (_register) {
        _register->close();
    }
}

void StartupState::closeRegister()
{
    stopServices(false);
    if (_register) {
        _register->close();
        _register.reset();
    }
    _handedOver = false;
}

void StartupState::prepareCatalogue()
{
    if (!QFileInfo::exists(databasePath())) {
        return;
    }
    // The indexes are built here, before the register opens, so the waiting screen can say how far
    // the build got; the register then finds them in place.
    AppDatabase database = AppDatabase::open(databasePath());
    CatalogSqlite::migrate(database.connection(), [this](int percent) {
        _splashMessage = QStringLiteral("Preparando el catálogo… %1 %").arg(percent);
        emit changed();
    });
    database.close();
    if (_splashMessage) {
        _splashMessage.reset();
        emit changed();
    }
}

StartupScreenKind StartupState::screen() const
{
    if (_failure) {
        return StartupScreenKind::error;
    }
    if (_loading) {
        return StartupScreenKind::splash;
    }
    if (_credentials && handedOver() != nullptr) {
        return _kiosk ? StartupScreenKind::kiosk : StartupScreenKind::shell;
    }
    if (_credentials) {
        return StartupScreenKind::splash;
    }
    return StartupScreenKind::enrolment;
}

std::function<void()> StartupState::syncNow() const
{
    if (_dependencies.sync == nullptr || !_credentials || !_credentials->hasServer()) {
        return {};
    }
    // The shell is made as the register is handed over, a moment before the sync starts: the pass
    // is looked up when it is asked for, and none is asked of a sync that does not run.
    return [self = QPointer<const StartupState>(this)] {
        if (!self || !self->_syncStarted) {
            return;
        }
        if (const std::function<void()> pass = self->_dependencies.sync->syncNow()) {
            pass();
        }
    };
}

void StartupState::pauseSync(bool paused)
{
    if (_dependencies.sync != nullptr && _syncStarted) {
        _dependencies.sync->setPaused(paused);
    }
}

QString StartupState::databasePath() const
{
    return _location.archivo(databaseFileName);
}

QString StartupState::printerSettingsPath() const
{
    return _location.archivo(QString::fromLatin1(PrinterSettingsStore::fileName));
}

void StartupState::setStage(const QString &stage)
{
    _stage = stage;
}

void StartupState::fail(const std::exception_ptr &error)
{
    _failure = describeStartupFailure(_stage, error);
    qCWarning(startupLog) << "start-up failed at" << _stage << ":" << _failure->message << _failure->detail;
    // A register left half open would hold the file that a recovery must replace.
    closeRegister();
    emit changed();
}
