#pragma once

#include "domain/base/ulid.h"
#include "domain/sale/cart.h"
#include "services/data_location.h"
#include "services/optional_startup.h"
#include "session/register.h"
#include "startup/startup_failure.h"
#include "startup/stored_credentials.h"
#include "ticket/printer_settings.h"
#include "ticket/thermal_printer.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BaseCatalogLoader;
class Clock;
class CurrencyCatalog;
class LocaleController;
class PlatformFolders;
class RandomSource;
class Register;
class SyncStarter;

// The stages of start-up, in order; the error screen names the one in progress.
namespace StartupStage {
inline const QString locateDataFolder = QStringLiteral("ubicar la carpeta de datos");
inline const QString readCredentials = QStringLiteral("leer la credencial guardada");
inline const QString openDatabase = QStringLiteral("abrir la base de datos local");
inline const QString preparePrinter = QStringLiteral("preparar la impresora");
inline const QString readComputerSettings = QStringLiteral("leer la configuración del equipo");
inline const QString storeSyncCredentials = QStringLiteral("registrar la credencial de sincronización");
inline const QString startSync = QStringLiteral("iniciar la sincronización");
// Only after an enrolment with a server, before the register first opens.
inline const QString bringHistory = QStringLiteral("traer el historial de esta caja");
} // namespace StartupStage

// What start-up shows, decided from its state in this order.
enum class StartupScreenKind { error, splash, enrolment, kiosk, shell };

// Everything start-up needs from the application; the services of later pieces join here.
struct StartupDependencies
{
    const PlatformFolders &folders;
    LocaleController &locale;
    CurrencyCatalog &currencies;
    const Clock &clock;
    RandomSource &random;
    std::optional<QString> appVersion{};
    // None in a build without the synchronisation services: a register then never syncs.
    SyncStarter *sync = nullptr;
    // Run in order after the register is open: backups, card terminal, updates and telemetry.
    std::vector<OptionalStartupTask> optionalTasks{};
    // After the first enrolment with a server: brings this register's history into the database
    // file before it is opened, without up to `acceptedMissing` of its operations the server does not
    // hold once the owner said so. Its failure keeps the register closed.
    std::function<QCoro::Task<>(StoredCredentials credentials, QString databasePath, qint64 acceptedMissing)>
        bringRegisterHistory{};
    // Builds the register's photo store; none in a build without one.
    ProductPhotosFactory productImages{};
    // Builds the printer service over the settings read at start-up; none in a build without
    // printing.
    std::function<std::unique_ptr<ThermalPrinter>(PrinterSettings settings)> makePrinter{};
    // The starter catalogue the unknown-code dialog and the first-run wizard read; none in a build
    // without one.
    BaseCatalogLoader *starterCatalog = nullptr;
    // Where failures of optional tasks go once the telemetry service exists.
    std::function<void(const QString &key, std::exception_ptr error)> reportError{};
};

// Brings the register up stage by stage and owns everything it starts. The screen reads its
// state after every `changed`; a test drives it without pixels.
class StartupState final : public QObject
{
    Q_OBJECT

public:
    explicit StartupState(StartupDependencies dependencies, QObject *parent = nullptr);
    // Closes everything start-up started.
    ~StartupState() override;

    // The first two stages, then the opening when credentials exist.
    QCoro::Task<> bootstrap();
    // Stages three to seven over the stored credentials, then the optional tasks.
    QCoro::Task<> open();
    // Enrolment's end: stores the credentials in the data folder, then opens the register.
    QCoro::Task<> enrol(StoredCredentials credentials);
    // A register that works without a server, with new ids of its own.
    QCoro::Task<> enrolWithoutServer();
    // After a recovery replaced the database: clear the error and open anew, not awaited.
    void retryAfterRecovery();
    // The enrolment's history fetch failed: the register stays closed, since its receipt numbers
    // may already have been used; this asks the server again and opens the register once it
    // answered. Not awaited.
    void retryHistory();
    bool historyPending() const { return _historyPending; }
    // How many of the register's operations the server's history lacks below its last one (events it
    // refused): asking again cannot bring them. 0 for any other failure.
    qint64 historyMissing() const { return _historyMissing; }
    // The owner's word: the history comes without what the server lacks, the receipt numbering moves
    // ahead with a margin, and the register opens. Not awaited.
    void bringHistoryWithoutMissing();
    // Ends the session over a database that no longer matches what the register holds (a restore
    // or rebuild that failed after its copy) and opens it again through start-up's stages, once
    // the screens of the session are gone. Not awaited.
    void restartSession();
    // Writes `equipo.json` and switches between the price checker and the shell at once.
    void setKiosk(bool kiosk);
    // Stops the running services in reverse order of start, then closes the register.
    void closeRegister();
    // Stops every service that holds the register's database and closes it for the rest of the
    // run, while the screens stay as they are: the data wipe deletes the files next and the
    // program ends without reopening anything.
    void closeForGood();
    // Holds synchronisation still while a restore works on the open register, and lets it go.
    void pauseSync(bool paused);

    StartupScreenKind screen() const;
    const QString &stage() const { return _stage; }
    const std::optional<StartupFailure> &failure() const { return _failure; }
    // A failure a restore of the database could mend: one after the credentials were read.
    bool offersRecovery() const { return _failure && _credentials.has_value(); }
    bool isLoading() const { return _loading; }
    const std::optional<StoredCredentials> &credentials() const { return _credentials; }
    const std::optional<QString> &splashMessage() const { return _splashMessage; }
    // The open register once it has been handed over to the screens; none before.
    Register *handedOver() const { return _handedOver ? _register.get() : nullptr; }
    Cart &cart() { return _cart; }
    // The printer service, made once the register is open; none in a build without printing.
    ThermalPrinter *printer() const { return _printer.get(); }
    // Set when the printer settings file was damaged and moved aside at this start: the cashier
    // should hear about it once.
    const std::optional<QString> &printerProblem() const { return _printerProblem; }
    bool isKiosk() const { return _kiosk; }
    const std::optional<QString> &appVersion() const { return _dependencies.appVersion; }
    const DataLocation &location() const { return _location; }
    const Clock &clock() const { return _dependencies.clock; }
    RandomSource &random() const { return _dependencies.random; }
    std::function<void()> syncNow() const;
    BaseCatalogLoader *starterCatalog() const { return _dependencies.starterCatalog; }
    QString databasePath() const;
    // Where the printer's settings are kept; a screen that changes them writes them there.
    QString printerSettingsPath() const;

signals:
    void changed();

private:
    void setStage(const QString &stage);
    void fail(const std::exception_ptr &error);
    QCoro::Task<> openStages(StoredCredentials credentials);
    // Builds the catalogue's missing indexes, with their progress on the waiting screen.
    void prepareCatalogue();
    void storeSyncCredentials(const StoredCredentials &credentials);
    void removeTemporaryLeftovers() const;
    QCoro::Task<> runOptionalTasks();
    // Brings the register's history after an enrolment with a server, then opens the register;
    // a failure stops before the opening, with the error screen and its retry.
    QCoro::Task<> bringHistoryThenOpen(qint64 acceptedMissing = 0);
    // Stops synchronisation and the optional tasks in reverse order; `halting` keeps what screens
    // may still hold.
    void stopServices(bool halting);

    StartupDependencies _dependencies;
    DataLocation _location;
    UlidGenerator _ids;
    OptionalStartup _optionalStartup;
    QString _stage;
    std::optional<StartupFailure> _failure;
    bool _loading = true;
    std::optional<StoredCredentials> _credentials;
    std::unique_ptr<Register> _register;
    std::unique_ptr<ThermalPrinter> _printer;
    std::optional<QString> _printerProblem;
    bool _handedOver = false;
    bool _historyPending = false;
    qint64 _historyMissing = 0;
    bool _syncStarted = false;
    int _tasksStarted = 0;
    Cart _cart;
    bool _kiosk = false;
    std::optional<QString> _splashMessage;
};
