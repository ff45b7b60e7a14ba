#pragma once

#include "data/terminal/mercado_pago_point_account.h"
#include "data/terminal/terminal_checkout_types.h"
#include "data/terminal/terminal_settings.h"
#include "domain/terminal/payment_terminal.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChargeJournal;
class Clock;
class RandomSource;
class TerminalCheckout;
class TimerFactory;

// Makes the terminal the register charges on for given settings.
using TerminalMaker = std::function<std::unique_ptr<SimulatableTerminal>(const TerminalSettings &)>;

struct TerminalSettingsInputs
{
    TerminalSettingsStore &store;
    // The journal the sale's checkout uses; asked again at every use, since a save rebuilds it.
    // Held by every checkout made over it, so a test charge or a consultation still running
    // after a save keeps writing to the journal it started on.
    std::function<std::shared_ptr<ChargeJournal>()> journal;
    TerminalMaker makeTerminal;
    const Clock &clock;
    TimerFactory &timers;
    RandomSource &random;
    // Run with the saved settings: start-up rebuilds the sale's terminal and checkout.
    std::function<void(const TerminalSettings &)> afterSave{};
    // The business's Mercado Pago account on the server; none without the register's server token.
    std::shared_ptr<MercadoPagoPointAccount> account{};
};

struct ProviderChoice
{
    TerminalProvider provider;
    QString title;
    QString subtitle;
    bool enabled;
};

// The decisions of the card-terminal settings: edits stay here until saved; test charges and
// consultations use the edits at once, on a checkout of their own over the register's journal.
class TerminalSettingsLogic final : public QObject
{
    Q_OBJECT

public:
    explicit TerminalSettingsLogic(TerminalSettingsInputs inputs, QObject *parent = nullptr);
    ~TerminalSettingsLogic() override;

    void load();

    bool isLoaded() const { return _loaded; }
    bool isBusy() const { return _busy; }
    const TerminalSettings &edited() const { return _edited; }
    TerminalSettings working() const;
    std::vector<ProviderChoice> providerChoices() const;
    bool showsCommission() const;
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &notice() const { return _notice; }
    const std::vector<ChargeJournalEntry> &unresolved() const { return _unresolved; }
    // Why the journal cannot be read; none when it reads.
    const std::optional<QString> &damage() const { return _damage; }

    QString commission() const { return _commission; }
    QString terminalId() const { return _terminalId; }
    QString testAmount() const { return _testAmount; }
    void setCommission(const QString &text) { _commission = text; }
    void setTerminalId(const QString &text) { _terminalId = text; }
    void setTestAmount(const QString &text) { _testAmount = text; }

    // The account part, shown only while Mercado Pago Point is the edited provider.
    bool hasAccount() const { return _inputs.account != nullptr; }
    const std::optional<TerminalAccountStatus> &accountStatus() const { return _accountStatus; }
    const std::vector<PointDevice> &devices() const { return _devices; }
    bool isAccountFormOpen() const { return _accountFormOpen; }
    void openAccountForm();
    QString ownerEmail() const { return _ownerEmail; }
    QString ownerPassword() const { return _ownerPassword; }
    QString accessToken() const { return _accessToken; }
    bool isTestCredential() const { return _testCredential; }
    void setOwnerEmail(const QString &text) { _ownerEmail = text; }
    void setOwnerPassword(const QString &text) { _ownerPassword = text; }
    void setAccessToken(const QString &text) { _accessToken = text; }
    void setTestCredential(bool on);
    void refreshAccountStatus();
    void saveAccount();
    void findDevices();
    void chooseDevice(const PointDevice &device);

    void chooseProvider(TerminalProvider provider);
    void setPrintOnTerminal(bool on);
    void save();
    void reconcile(const QString &chargeId, bool allowResend);
    void closeManually(const QString &chargeId, const QString &reason);
    // Only after the owner checked the damaged journal's charges in the provider's panel.
    void moveJournalAside();

    bool isTestRunning() const { return _testRunning; }
    bool isCancelRequested() const { return _cancel && _cancel->isRequested(); }
    bool canSimulate() const;
    const std::optional<ChargeProgress> &progress() const { return _progress; }
    const std::optional<TerminalOutcome> &outcome() const { return _outcome; }
    void startTestCharge();
    void cancelTestCharge();
    void simulate(TerminalChargeStatus status);

signals:
    void changed();

private:
    std::unique_ptr<TerminalCheckout> checkoutFor(const TerminalSettings &settings) const;
    void readUnresolved(bool keepOnFailure);
    void runAction(const std::function<void()> &action, const QString &success);
    QCoro::Task<> runActionAsync(std::function<QCoro::Task<>()> action, QString success);
    void runActionDetached(std::function<QCoro::Task<>()> action, const QString &success,
                           const QString &what);
    QCoro::Task<> reconcileEntry(QString chargeId, bool allowResend);
    QCoro::Task<> askAccountStatus(std::shared_ptr<MercadoPagoPointAccount> account);
    QCoro::Task<> storeCredential(std::shared_ptr<MercadoPagoPointAccount> account, QString accessToken,
                                  QString email, QString password, bool testCredential);
    QCoro::Task<> listDevices(std::shared_ptr<MercadoPagoPointAccount> account);
    QCoro::Task<> integrateDevice(std::shared_ptr<MercadoPagoPointAccount> account, QString deviceId);
    QCoro::Task<> chargeTest(qint64 amount);
    QCoro::Task<> simulateOn(std::shared_ptr<TerminalCheckout> checkout, QString chargeId,
                             TerminalChargeStatus status);
    void fail(const std::exception &error);

    TerminalSettingsInputs _inputs;
    TerminalSettings _edited;
    bool _loaded = false;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _notice;
    std::optional<QString> _damage;
    QString _commission;
    QString _terminalId;
    QString _testAmount = QStringLiteral("1.00");
    std::vector<ChargeJournalEntry> _unresolved;
    std::optional<TerminalAccountStatus> _accountStatus;
    std::vector<PointDevice> _devices;
    bool _accountFormOpen = false;
    QString _ownerEmail;
    // Held only until the account is stored on the server; never written anywhere on this register.
    QString _ownerPassword;
    QString _accessToken;
    bool _testCredential = true;
    bool _testRunning = false;
    std::optional<ChargeProgress> _progress;
    std::optional<TerminalOutcome> _outcome;
    std::shared_ptr<CancelSignal> _cancel;
    std::shared_ptr<TerminalCheckout> _testCheckout;
};

// A failure as the user reads it; the second form marks a missing answer "Sin conexión: ".
QString terminalFailureMessage(const std::exception &error);
QString terminalFailureText(const std::exception &error);
// The account's status line, the title of its form and a listed device's mode.
QString accountStatusText(const TerminalSettingsLogic &logic);
QString accountFormTitle(const TerminalSettingsLogic &logic);
QString deviceModeText(const PointDevice &device);
// The texts of a running test charge and of its end.
QString testProgressText(const std::optional<ChargeProgress> &progress);
QString testOutcomeText(const TerminalOutcome &outcome);
// "sin respuesta", "en la terminal" or "APROBADO sin venta (…)".
QString pendingStateText(const ChargeJournalEntry &entry);
