#pragma once

#include "data/recovery/cloud_recovery_source.h"
#include "data/sync/pull_synchronizer.h"
#include "domain/business/cashier.h"
#include "hardware/scale.h"
#include "hardware/serial_ports.h"
#include "services/window_mode.h"
#include "ui/shell/shell_gates.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BaseCatalog;
class BaseCatalogLoader;
class CardTerminal;
class Cart;
class FileSelectorPlugin;
class MethodChannel;
class ModuleFrame;
class ProductImageStore;
class QStackedLayout;
class QTimer;
class BackupScheduler;
class DataLocation;
class Register;
class RegisterShell;
class SyncConnectivity;
class ServicesApi;
class ThermalPrinter;
class TimerFactory;
class UpdateService;
class UrlLauncherPlugin;

// What start-up hands the shell; optional members may be absent.
struct ShellInputs
{
    Register &reg;
    // The sale in progress: start-up owns it, so it survives sign-outs and rebuilds.
    Cart &cart;
    ThermalPrinter *printer = nullptr;
    // The file the printer's settings are saved to; empty when they are kept only in memory.
    QString printerSettingsPath{};
    std::function<void()> syncNow{};
    // The progress of the pulls; none without a server.
    PullProgressWatch watchPull{};
    SyncConnectivity *connectivity = nullptr;
    // The host's window channel for full screen; none when the host has none.
    MethodChannel *windowChannel = nullptr;
    std::optional<QString> accountBusinessName{};
    std::optional<QString> registerName{};
    std::optional<QString> branchName{};
    std::optional<QString> version{};
    // Turns the installation into a price-checker kiosk.
    std::function<void()> onKiosk{};
    std::function<void()> onShiftClosed{};
    // The update service once start-up has made one; none while updates are off.
    std::function<UpdateService *()> updates{};
    // Counts the pending sales-intelligence suggestions; none counts what the suggestions screen
    // lists for the signed-in person.
    std::function<int()> countPendingSuggestions{};
    // Asks the server to switch the suggestions' autonomous handling; none without a server token.
    std::function<QCoro::Task<bool>(bool on)> siAutonomy{};
    // Reads the starter catalogue the unknown-code dialog fills its fields from; none without one.
    std::function<QCoro::Task<std::shared_ptr<const BaseCatalog>>()> loadStarterCatalog{};
    // Downloads and seeds the starter catalogue for the products screen's dialog; none without one.
    BaseCatalogLoader *starterCatalog = nullptr;
    // The register's product photo store, made on first use; none where no store exists.
    std::function<ProductImageStore *()> productPhotos{};
    // The host's file picker for product photos; none when the host offers none.
    FileSelectorPlugin *files = nullptr;
    // The card terminal start-up opened; none where the register has none.
    CardTerminal *cardTerminal = nullptr;
    // The serial ports the scale's settings offer; none lists this machine's own.
    SerialPortListing scalePorts{};
    // The host's opener of links in other programs (payment reminders); none when it offers none.
    UrlLauncherPlugin *urlLauncher = nullptr;
    // The address of the business's server the register joined; none without one. Requests to it
    // carry the token the register stored when it joined.
    std::optional<QString> serverUrl{};
    // The server's services endpoints with the register's token; none without a credential.
    std::function<std::unique_ptr<ServicesApi>(TimerFactory &timers)> servicesApi{};
    // The backup scheduler once start-up has made one; none while backups are off.
    std::function<BackupScheduler *()> backups{};
    // Why the backups could not start; none when they run. The "Respaldos" page then says it.
    std::function<std::optional<QString>()> backupsProblem{};
    // The data folder; none where the register has none of its own (tests).
    const DataLocation *location = nullptr;
    // Stops every service that holds the register's database and closes it for the rest of the run
    // (the data wipe's last step before it deletes); none: only the register closes.
    std::function<void()> closeForGood{};
    // Ends the session and opens the register again through start-up: a restore or rebuild left
    // the database no longer matching the register in memory. None: the program ends instead.
    std::function<void()> restartSession{};
    // Ends the program with the code, without the usual close of the register.
    std::function<void(int code)> exitProgram{};
    // Holds synchronisation still while a restore works on the database (true), and lets it go.
    std::function<void(bool paused)> pauseSync{};
    // What a rebuild from the server needs; none for a register without a server.
    std::optional<CloudRecoveryTarget> cloudRecovery{};
};

// Builds the screen of one gate. The shell calls it when that gate starts to stand, never on a
// mere refresh; a screen that shows data which may change listens to `RegisterShell::refreshed`.
using GateScreenBuilder = std::function<QWidget *(RegisterShell &shell)>;

struct ShellScreens
{
    GateScreenBuilder onboarding;
    GateScreenBuilder signIn;
    GateScreenBuilder pendingCut;
    GateScreenBuilder openShift;
    GateScreenBuilder exchangeRates;
    GateScreenBuilder sale;
};

// The main frame of an open register: decides which one screen stands, owns the signed-in
// cashier and the gate flags, the outbox and connectivity subscriptions, the offline notice, the
// full-screen request and the pages opened over the sale screen.
class RegisterShell final : public QWidget
{
    Q_OBJECT

public:
    RegisterShell(ShellInputs inputs, ShellScreens screens, QWidget *parent = nullptr);
    ~RegisterShell() override;

    Register &reg() const { return _inputs.reg; }
    Cart &cart() const { return _inputs.cart; }
    // The register's scale settings, read once: the sale screen, the weight dialog and the settings
    // page share what it read, and a save there is what the next scan reads.
    const ScaleSettingsRepository &scaleSettings() const { return _scaleSettings; }
    const ShellInputs &inputs() const { return _inputs; }

    ShellGate gate() const { return _gate; }
    const ShellFacts &facts() const { return _facts; }
    QWidget *currentScreen() const { return _screen; }
    const std::optional<Cashier> &cashier() const { return _cashier; }
    int loginGeneration() const { return _loginGeneration; }
    bool offlineNoticeShown() const { return _offlineBanner; }

    // Re-reads the stored state at once and replaces the screen only when another gate stands.
    void refresh();
    // Asks for a refresh at the next turn of the event loop; a burst of requests gives one.
    void scheduleRefresh();

    // The gates' operations.
    void signIn(const Cashier &cashier);
    void refuseSignIn();
    void signOut();
    void acknowledgeCut(const QString &shiftId);
    void workWithoutShift();
    void openShiftRequested();

    // Opens a page over the current screen inside the module frame; the signed-in cashier acts
    // in it. The frame closes with F1 or Esc; `onClosed` runs when it goes.
    ModuleFrame *push(QWidget *page, const QString &key, std::function<void()> onClosed = {});
    // The page opened last, or none.
    ModuleFrame *topPage() const;

    // The notices above the catalogue: the update banner, tickets that did not print, the offline
    // notice and the drawer over its limit.
    QWidget *buildNoticeColumn(QWidget *parent = nullptr);
    // What that column would show, as one text a screen compares to leave unchanged notices alone.
    QString noticeState();

    // The pending-suggestions count for the rail's badge: 0 for a cashier who may not see
    // reports; a stale count (over 300 s) is recounted 2 s later, never while the cart has lines.
    int pendingSuggestions(const Cashier &cashier);
    // The intelligence screen closed: count again at the next ask.
    void forgetSuggestionsCount() { _siCheckedAt.reset(); }

signals:
    // After every refresh that kept the same screen, so it can update what it shows.
    void refreshed();
    // After the screen of a new gate was put in place.
    void gateChanged(ShellGate gate);
    // What the notice column shows changed without a refresh: a print incident came or went, or
    // the update service appeared.
    void noticesChanged();
    // The pending-suggestions count came out different from the one shown.
    void suggestionsCounted();

private:
    // The drawer-over-its-limit notice's text, or none.
    std::optional<QString> cashLimitNotice();
    void onConnectivityChanged();
    void watchUpdates();
    void followUpdateState();
    void replaceScreen(QWidget *next);
    QString screenKey() const;

    ShellInputs _inputs;
    ShellScreens _screens;
    ScaleSettingsRepository _scaleSettings;
    WindowMode _window;
    QStackedLayout *_stack;
    QPointer<QWidget> _screen;
    QString _screenKey;
    ShellGate _gate = ShellGate::waiting;
    ShellFacts _facts;
    std::vector<QPointer<ModuleFrame>> _pages;
    bool _refreshPending = false;
    QPointer<UpdateService> _updatesSeen;
    QMetaObject::Connection _updatesFollowed;
    bool _updateBannerShown = false;

    std::optional<Cashier> _cashier;
    int _loginGeneration = 0;
    bool _withoutShift = false;
    std::optional<QString> _acknowledgedCut;

    bool _offlineBanner = false;
    std::optional<Timestamp> _offlineSince;
    QTimer *_offlineTimer;

    void refreshSuggestionsCount();
    std::optional<Timestamp> _siCheckedAt;
    int _siCount = 0;
    QTimer *_siTimer;
};
