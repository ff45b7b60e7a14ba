#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BackgroundServices;
class CardTerminal;
class MercadoPagoPointAccount;
class BaseCatalogLoader;
class CupsSpooler;
class Clock;
class CurrencyCatalog;
class DataLocation;
class ExitGate;
class FileSelectorPlugin;
class LocaleController;
class MissingCatalogPhotos;
class MethodChannel;
class PlatformFolders;
class PlatformInfo;
class ProductImageStore;
class RandomSource;
class ServerSyncStarter;
class SimulatableTerminal;
class StartupState;
class StartupView;
class TimerFactory;
struct TerminalSettings;
class UncaughtErrorChannel;
class UrlLauncherPlugin;

// What the host offers the application's services; each may be none.
struct HostServices
{
    const PlatformInfo *platformInfo = nullptr;
    MethodChannel *windowChannel = nullptr;
    UncaughtErrorChannel *uncaughtErrors = nullptr;
    FileSelectorPlugin *fileSelector = nullptr;
    UrlLauncherPlugin *urlLauncher = nullptr;
};

// The application's root: it owns the language, the currency catalogue, the synchronisation and
// background services and start-up for as long as the window lives, and shows start-up as its
// home. Every page below it finds the language through its LocaleScope.
class LumaroApp final : public QWidget
{
public:
    LumaroApp(std::optional<QString> bootVersionText, std::unique_ptr<PlatformFolders> folders,
              QWidget *parent, HostServices host = {});
    ~LumaroApp() override;

    // Runs start-up once the event loop turns.
    void start();

    const std::optional<QString> &bootVersionText() const { return _bootVersionText; }
    LocaleController &locale() { return *_locale; }
    StartupState &startup() { return *_startup; }
    BackgroundServices &background() { return *_background; }

private:
    // The simulated terminal, or the provider's through this register's server.
    std::unique_ptr<SimulatableTerminal> terminalFor(const TerminalSettings &settings) const;
    std::shared_ptr<MercadoPagoPointAccount> terminalAccount() const;

    std::optional<QString> _bootVersionText;
    std::unique_ptr<PlatformFolders> _folders;
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<RandomSource> _random;
    std::unique_ptr<CurrencyCatalog> _currencies;
    std::unique_ptr<LocaleController> _locale;
    std::unique_ptr<DataLocation> _location;
    std::unique_ptr<TimerFactory> _timers;
    std::unique_ptr<CupsSpooler> _spooler;
    // Public catalogue photos that answered "not found" during this run.
    std::unique_ptr<MissingCatalogPhotos> _missingPhotos;
    // The photo store the open register made last; it goes with that register.
    QPointer<ProductImageStore> _photoStore;
    std::unique_ptr<BaseCatalogLoader> _starterCatalog;
    // Both outlive start-up, which stops what they run when it closes the register.
    std::unique_ptr<ServerSyncStarter> _sync;
    std::unique_ptr<BackgroundServices> _background;
    std::unique_ptr<CardTerminal> _cardTerminal;
    std::unique_ptr<StartupState> _startup;
    StartupView *_view = nullptr;
    // Owned by the window it watches.
    ExitGate *_exitGate = nullptr;
};
