#pragma once

#include "data/sync/sync_server_address.h"
#include "net/http_exchange.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class TimerFactory;

// Whether the business's server holds a provider account, and with which kind of credential.
struct TerminalAccountStatus
{
    bool configured = false;
    // "test" or "live"; none when the server does not say.
    std::optional<QString> mode;

    bool testMode() const { return mode == QStringLiteral("test"); }
};

// A device of the business's account: its id (model and serial) and its operating mode.
struct PointDevice
{
    QString id;
    // "PDV" is the integrated mode, in which the device takes the charges the register sends.
    std::optional<QString> operatingMode;
};

// The owner's side of the business's Mercado Pago account, kept on the server. The provider's
// credential passes through to the server under the owner's own session and is never kept here.
class MercadoPagoPointAccount final
{
public:
    MercadoPagoPointAccount(SyncServerAddress address, QString token, TimerFactory &timers);

    QCoro::Task<TerminalAccountStatus> status();
    QCoro::Task<std::vector<PointDevice>> devices();
    QCoro::Task<> enableIntegratedMode(QString deviceId);
    // Signs the owner in, then stores the credential with the owner's session. Every refusal is a
    // TerminalError; only a missing answer is TerminalUnreachable.
    QCoro::Task<> saveCredential(QString accessToken, QString ownerEmail, QString ownerPassword,
                                 bool testCredential);

private:
    SyncServerAddress _address;
    QString _token;
    TimerFactory &_timers;
    RequestNetwork _network;
};
