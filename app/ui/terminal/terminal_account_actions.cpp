// The account part of the card-terminal settings: the business's Mercado Pago account on the
// server, its devices and the owner's change of credential.
#include "services/detached_task.h"
#include "ui/terminal/terminal_settings_logic.h"

#include <QPointer>

void TerminalSettingsLogic::openAccountForm()
{
    _accountFormOpen = true;
    emit changed();
}

void TerminalSettingsLogic::setTestCredential(bool on)
{
    _testCredential = on;
    emit changed();
}

// Does not go through `runActionDetached`, so it neither waits for a running action nor clears its
// messages. The task holds its own share of the account, which therefore lasts until the answer
// arrives.
void TerminalSettingsLogic::refreshAccountStatus()
{
    if (!_inputs.account) {
        return;
    }
    runDetached(askAccountStatus(_inputs.account), QStringLiteral("consultar la cuenta de cobro"));
}

// Catches its own failures and leaves them in `_error`, so callers see no exception. A failed
// query keeps the last known status.
QCoro::Task<> TerminalSettingsLogic::askAccountStatus(std::shared_ptr<MercadoPagoPointAccount> account)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    std::optional<TerminalAccountStatus> status;
    std::optional<QString> failure;
    try {
        QCoro::Task<TerminalAccountStatus> asking = account->status();
        status = co_await std::move(asking);
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo consultar la cuenta: ") + terminalFailureMessage(error);
    }
    // The object may have been destroyed during the wait. Until this check only locals are used,
    // which is why status and failure are collected there first.
    if (!alive) {
        co_return;
    }
    if (status) {
        _accountStatus = status;
    }
    if (failure) {
        _error = failure;
    }
    emit changed();
}

void TerminalSettingsLogic::saveAccount()
{
    if (!_inputs.account) {
        return;
    }
    // The lambda passes the form's values as they are when the action starts. `storeCredential`
    // takes them by value, so typing during the save does not alter what is sent.
    runActionDetached(
        [this, account = _inputs.account]() -> QCoro::Task<> {
            return storeCredential(account, _accessToken, _ownerEmail, _ownerPassword, _testCredential);
        },
        QStringLiteral("Cuenta guardada en el servidor. Esta caja no guarda el token."),
        QStringLiteral("guardar la cuenta de cobro"));
}

QCoro::Task<> TerminalSettingsLogic::storeCredential(std::shared_ptr<MercadoPagoPointAccount> account,
                                                     QString accessToken, QString email, QString password,
                                                     bool testCredential)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    QCoro::Task<> storing = account->saveCredential(std::move(accessToken), std::move(email),
                                                    std::move(password), testCredential);
    co_await std::move(storing);
    if (!alive) {
        co_return;
    }
    // Reached only after a successful save. If the save throws, the password and token stay in the
    // form for another try, and `runActionAsync` shows the error.
    _ownerPassword.clear();
    _accessToken.clear();
    // If this query fails it sets `_error`, and `runActionAsync` then leaves out the success
    // notice.
    QCoro::Task<> refreshing = askAccountStatus(account);
    co_await std::move(refreshing);
}

void TerminalSettingsLogic::findDevices()
{
    if (!_inputs.account) {
        return;
    }
    // The empty success text means no notice: the list itself is the result.
    runActionDetached([this, account = _inputs.account]() -> QCoro::Task<> { return listDevices(account); },
                      QString(), QStringLiteral("buscar terminales"));
}

// The old list is replaced only once a new one has arrived. An exception passes on to
// `runActionAsync` and leaves `_devices` as it was.
QCoro::Task<> TerminalSettingsLogic::listDevices(std::shared_ptr<MercadoPagoPointAccount> account)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    QCoro::Task<std::vector<PointDevice>> asking = account->devices();
    std::vector<PointDevice> devices = co_await std::move(asking);
    if (alive) {
        _devices = std::move(devices);
    }
}

// The choice counts at once on the screen but reaches the store only through `save`. A device
// already in PDV mode needs no call to the server.
void TerminalSettingsLogic::chooseDevice(const PointDevice &device)
{
    _terminalId = device.id;
    emit changed();
    if (device.operatingMode == QStringLiteral("PDV") || !_inputs.account) {
        return;
    }
    // The id is copied because the work goes on after this call, when the reference to the device
    // may no longer hold.
    runActionDetached([this, account = _inputs.account,
                       id = device.id]() -> QCoro::Task<> { return integrateDevice(account, id); },
                      QStringLiteral("La terminal quedó en modo integrado. Reiníciala si no toma el cambio."),
                      QStringLiteral("poner la terminal en modo integrado"));
}

// Lists the devices again after the switch, so the screen shows the mode the account reports
// instead of an assumed one.
QCoro::Task<> TerminalSettingsLogic::integrateDevice(std::shared_ptr<MercadoPagoPointAccount> account,
                                                     QString deviceId)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    QCoro::Task<> switching = account->enableIntegratedMode(std::move(deviceId));
    co_await std::move(switching);
    if (!alive) {
        co_return;
    }
    QCoro::Task<> listing = listDevices(std::move(account));
    co_await std::move(listing);
}

QString accountStatusText(const TerminalSettingsLogic &logic)
{
    if (!logic.hasAccount()) {
        // Without the register's server token the status would never arrive.
        return QStringLiteral("La caja necesita su conexión con el servidor de Lumaro para usarla.");
    }
    const std::optional<TerminalAccountStatus> &status = logic.accountStatus();
    // Empty until a first query succeeds, so this text also stays after a failed one, whose
    // message is in `_error`.
    if (!status) {
        return QStringLiteral("Consultando…");
    }
    if (!status->configured) {
        return QStringLiteral("Todavía no hay cuenta. El dueño la da de alta aquí abajo.");
    }
    return status->testMode()
               ? QStringLiteral("Configurada con credenciales de PRUEBA: no se cobra dinero real.")
               : QStringLiteral("Configurada con credenciales de PRODUCCIÓN: los cobros son reales.");
}

// An unknown status gets the same title as a missing account.
QString accountFormTitle(const TerminalSettingsLogic &logic)
{
    const std::optional<TerminalAccountStatus> &status = logic.accountStatus();
    return status && status->configured ? QStringLiteral("Cambiar la cuenta")
                                        : QStringLiteral("Dar de alta la cuenta");
}

QString deviceModeText(const PointDevice &device)
{
    // The mode is optional, and a missing one does not equal PDV: it falls through and reads "Modo
    // desconocido: toca para escogerla".
    if (device.operatingMode == QStringLiteral("PDV")) {
        return QStringLiteral("Modo integrado (PDV)");
    }
    return QStringLiteral("Modo ") + device.operatingMode.value_or(QStringLiteral("desconocido"))
           + QStringLiteral(": toca para escogerla");
}
