#pragma once

#include "data/sync/sync_server_address.h"
#include "domain/terminal/payment_terminal.h"
#include "net/http_exchange.h"

class TimerFactory;

// Charges on a Mercado Pago Point device through the business's server, with the register's token.
class MercadoPagoPointTerminal final : public SimulatableTerminal
{
public:
    MercadoPagoPointTerminal(SyncServerAddress address, QString token, QString terminalId,
                             bool printOnTerminal, TimerFactory &timers);

    QString providerName() const override { return QStringLiteral("Mercado Pago Point"); }
    QCoro::Task<TerminalCharge> send(TerminalChargeRequest request) override;
    QCoro::Task<std::optional<TerminalCharge>> query(QString chargeId) override;
    QCoro::Task<TerminalCharge> cancel(QString chargeId) override;
    // Throws ArgumentError, sending nothing, for a status other than approved, declined, canceled
    // or expired.
    QCoro::Task<> simulate(QString chargeId, TerminalChargeStatus status) override;

private:
    SyncServerAddress _address;
    QString _token;
    QString _terminalId;
    bool _printOnTerminal;
    TimerFactory &_timers;
    // One connection for the charge, its queries and its cancel, kept while the terminal lives.
    RequestNetwork _network;
};
