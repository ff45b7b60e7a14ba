/*
 * Builds the application's services, wires them together and shows start-up as the only content of
 * the root widget. Services reach one another mostly through lambdas that look up start-up, the
 * credentials or the open register when they run, because many are made before start-up exists.
 * The constructor only prepares; start() sets start-up going through the view. The destructor
 * takes things down in a set order, screens first, then start-up, then the remaining services.
 */
#include "lumaro_app.h"

#include "data/sync/sync_server_address.h"
#include "data/terminal/mercado_pago_point_account.h"
#include "data/terminal/mercado_pago_point_terminal.h"
#include "data/terminal/simulated_terminal.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "net/timer_factory.h"
#include "platform/platform_folders.h"
#include "services/base_catalog_loader.h"
#include "services/card_terminal.h"
#include "services/data_location.h"
#include "services/exit_gate.h"
#include "services/product_image_store.h"
#include "services/product_photo_catalog.h"
#include "session/register.h"
#include "startup/background_tasks.h"
#include "startup/register_history_fetch.h"
#include "startup/server_sync_starter.h"
#include "startup/startup_state.h"
#include "startup/startup_view.h"
#include "ticket/cups_spooler.h"
#include "ticket/printer_transports.h"

#include <QPointer>
#include <QVBoxLayout>

#include <iostream>

namespace {

// The update installer's last call before the program ends: the closing backup is written,
// synchronisation stops and the register closes, so nothing is left half written.
QCoro::Task<> closeBeforeExit(QPointer<StartupState> startup, std::function<QCoro::Task<>()> closingBackup)
{
    // The backup is awaited before the register is closed, so it runs while the register is still
    // as the cashier left it.
    if (closingBackup) {
        co_await closingBackup();
    }
    // Start-up may have been destroyed while the backup was awaited; the QPointer is null in that
    // case.
    if (startup) {
        startup->closeRegister();
    }
    co_return;
}

// The catalogue as the photo store reads it, owned by the store it serves.
class PhotoCatalogHolder final : public QObject
{
public:
    explicit PhotoCatalogHolder(CatalogSqlite &catalog)
        : photos(catalog)
    {
    }

    CatalogSqlitePhotos photos;
};

} // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// folders must precede the data location, and the clock, timers and random source must precede the
// services that receive them, so moving a declaration in the header can hand out a null reference.
LumaroApp::LumaroApp(std::optional<QString> bootVersionText, std::unique_ptr<PlatformFolders> folders,
                     QWidget *parent, HostServices host)
    : QWidget(parent)
    , _bootVersionText(std::move(bootVersionText))
    , _folders(std::move(folders))
    , _clock(std::make_unique<SystemClock>())
    , _random(std::make_unique<SecureRandomSource>())
    , _currencies(std::make_unique<CurrencyCatalog>())
    , _locale(std::make_unique<LocaleController>())
    , _location(std::make_unique<DataLocation>(*_folders))
    , _timers(std::make_unique<QtTimerFactory>())
    , _spooler(std::make_unique<CupsSpooler>())
    , _missingPhotos(std::make_unique<MissingCatalogPhotos>())
    // The public web address comes from the environment; without one the starter catalogue is the
    // copy already in the data folder.
    , _starterCatalog(std::make_unique<BaseCatalogLoader>(QUrl(qEnvironmentVariable("LUMARO_PUBLIC_WEB")),
                                                          *_location, *_timers))
    , _sync(std::make_unique<ServerSyncStarter>(*_clock, *_timers, *_random))
{
    setObjectName(QStringLiteral("lumaro-app"));
    setWindowTitle(QStringLiteral("Lumaro"));
    // Attached before the view is created, so that a page asking for its language while it is
    // being built already finds the scope.
    LocaleScope::attach(*this, *_locale);

    BackgroundHooks hooks;
    // The hooks are made before start-up and can also be called while it is being destroyed, hence
    // the null checks: without start-up there is no open register, no server address and no sale
    // in progress.
    hooks.openRegister = [this]() -> Register * { return _startup ? _startup->handedOver() : nullptr; };
    hooks.serverBase = [this] {
        return _startup && _startup->credentials() ? _startup->credentials()->serverUrl : QString();
    };
    hooks.saleInProgress = [this] { return _startup && !_startup->cart().isEmpty(); };
    // Reads _background when called, not now: it is still null here and is set only once the
    // services below are constructed, so their constructor must not call this hook.
    hooks.beforeExit = [this] { return closeBeforeExit(_startup.get(), _background->closingBackup()); };
    _background = std::make_unique<BackgroundServices>(
        BackgroundContext{*_location, host.platformInfo, *_clock, *_timers, host.windowChannel,
                          host.uncaughtErrors},
        std::move(hooks));
    _sync->addHousekeepingStep([background = _background.get()] { return background->checkForUpdate(); });

    // The terminal gets factories instead of a finished provider, so settings and credentials are
    // read each time a terminal or an account is asked for.
    _cardTerminal = std::make_unique<CardTerminal>(
        CardTerminalInputs{_location->archivo(QString::fromLatin1(TerminalSettingsStore::fileName)),
                           _location->archivo(QString::fromLatin1(TerminalSettingsStore::journalFileName)),
                           [this](const TerminalSettings &settings) { return terminalFor(settings); },
                           *_clock, *_timers, *_random, [this] { return terminalAccount(); }});

    StartupDependencies dependencies{*_folders, *_locale, *_currencies, *_clock, *_random};
    dependencies.appVersion = _bootVersionText;
    dependencies.sync = _sync.get();
    dependencies.starterCatalog = _starterCatalog.get();
    // The terminal is inserted at the second place, so tasks() must return at least one entry;
    // begin() + 1 does not exist in an empty list.
    dependencies.optionalTasks = _background->tasks();
    // After telemetry, so that a journal that cannot be opened is counted.
    dependencies.optionalTasks.insert(dependencies.optionalTasks.begin() + 1,
                                      {QStringLiteral("terminal"),
                                       [terminal = _cardTerminal.get()] { return terminal->start(); },
                                       [terminal = _cardTerminal.get()] { terminal->close(); }});
    dependencies.bringRegisterHistory = [this](StoredCredentials credentials, QString databasePath,
                                               qint64 acceptedMissing) {
        return bringRegisterHistoryFromServer(std::move(credentials), std::move(databasePath),
                                              acceptedMissing, *_timers, *_clock, *_random);
    };
    // No public web address is configured yet, so products show their own photos only.
    dependencies.productImages = [this](CatalogSqlite &catalog, std::optional<QString> token) {
        // The holder is a QObject so that the store can own it as a child. Until the store exists
        // the unique_ptr keeps it, which frees it if building the store throws.
        auto holder = std::make_unique<PhotoCatalogHolder>(catalog);
        const QString serverBase =
            _startup && _startup->credentials() ? _startup->credentials()->serverUrl : QString();
        auto store = std::make_unique<ProductImageStore>(holder->photos, std::move(token), QUrl(serverBase),
                                                         QUrl(), *_location, *_missingPhotos, *_timers);
        // Children are deleted in the QObject base destructor, after the store's own destructor
        // body has run, so the catalogue view is still there while the store winds down.
        holder.release()->setParent(store.get());
        // Only watches the store, whose ownership goes to the caller; the QPointer turns null when
        // the store is destroyed.
        _photoStore = store.get();
        return store;
    };
    // No Bluetooth link is provided on this platform; with no device named, tickets go to the console.
    dependencies.makePrinter = [this](PrinterSettings settings) {
        return std::make_unique<ThermalPrinter>(makePrinterTransports(*_spooler, PortDevices(), nullptr),
                                                *_timers, *_currencies, std::cout, std::move(settings));
    };
    dependencies.reportError = [background = _background.get()](const QString &key,
                                                                std::exception_ptr error) {
        background->reportError(key, std::move(error));
    };
    // From here on the hooks and factories above find start-up. The dependencies are moved in, so
    // nothing may be set on them afterwards.
    _startup = std::make_unique<StartupState>(std::move(dependencies));
    // Passes synchronisation changes on as start-up's own, so whoever listens to start-up hears
    // both.
    QObject::connect(_sync.get(), &ServerSyncStarter::changed, _startup.get(), &StartupState::changed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view refers to start-up and to the services behind these lambdas, so it must be deleted
    // before them; the destructor sees to that.
    _view = new StartupView(
        *_startup, _bootVersionText, this,
        StartupViewHost{
            host.windowChannel, [sync = _sync.get()] { return sync->connectivity(); },
            [background = _background.get()] { return background->updates(); },
            [this]() -> ProductImageStore * {
                // Asking the register for its store would create one, so the checks come first:
                // with no open register, or one that has no store to offer, the answer is null.
                Register *open = _startup ? _startup->handedOver() : nullptr;
                if (open == nullptr || !open->hasProductImageStore()) {
                    return nullptr;
                }
                // The register makes its store on first use; the factory above keeps it.
                open->productImages();
                return _photoStore.data();
            },
            host.fileSelector, _cardTerminal.get(), host.urlLauncher,
            [sync = _sync.get()](QObject &context, auto show) { sync->watchPull(context, std::move(show)); },
            [background = _background.get()] { return background->backups(); },
            [background = _background.get()] { return background->backupsProblem(); }});
    layout->addWidget(_view);
    // Closing the window waits for the closing backup.
    _exitGate =
        new ExitGate(*window(), [background = _background.get()] { return background->closingBackup(); });
}

std::unique_ptr<SimulatableTerminal> LumaroApp::terminalFor(const TerminalSettings &settings) const
{
    // The simulated terminal needs neither server nor credentials, so it is chosen before they are
    // looked at.
    if (settings.provider == TerminalProvider::simulated) {
        return std::make_unique<SimulatedTerminal>();
    }
    // A pointer to the optional tells two cases apart without copying the credentials: null means
    // there is no start-up yet, an empty optional means none are stored. Both lead to an empty
    // address and token below.
    const std::optional<StoredCredentials> *credentials = _startup ? &_startup->credentials() : nullptr;
    const bool withServer = credentials != nullptr && credentials->has_value();
    return std::make_unique<MercadoPagoPointTerminal>(
        SyncServerAddress::parse(withServer ? (*credentials)->serverUrl : QString()),
        withServer ? (*credentials)->token : QString(), settings.terminalId, settings.printOnTerminal,
        *_timers);
}

std::shared_ptr<MercadoPagoPointAccount> LumaroApp::terminalAccount() const
{
    const std::optional<StoredCredentials> *credentials = _startup ? &_startup->credentials() : nullptr;
    // An account needs start-up, stored credentials and a token that is not empty; if one is
    // lacking the caller gets null.
    if (credentials == nullptr || !credentials->has_value() || (*credentials)->token.isEmpty()) {
        return nullptr;
    }
    try {
        return std::make_shared<MercadoPagoPointAccount>(SyncServerAddress::parse((*credentials)->serverUrl),
                                                         (*credentials)->token, *_timers);
    } catch (const std::exception &) {
        // An address the register cannot use leaves the account part closed, as without a token.
        return nullptr;
    }
}

// The view is deleted by hand because Qt would otherwise delete it as a child in the QWidget
// destructor, after the members it refers to are gone. Deleting it also takes it off the list of
// children, so it is not deleted twice.
LumaroApp::~LumaroApp()
{
    // The screens go first, then start-up closes the register it opened.
    delete _view;
    // Reset explicitly while synchronisation, background services and the card terminal still
    // exist, since closing the register uses them. reset() empties the pointer before it destroys
    // the object, so a hook called meanwhile sees no start-up.
    _startup.reset();
}

void LumaroApp::start()
{
    // Closing the window waits for the closing backup.
    if (_exitGate == nullptr) {
        _exitGate =
            new ExitGate(*window(), [background = _background.get()] { return background->closingBackup(); });
    }
    // Start-up is run by the view, so nothing opens until the host calls start() on the finished
    // widget.
    _view->start();
}
