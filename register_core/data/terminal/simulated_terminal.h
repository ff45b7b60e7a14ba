#pragma once

#include "domain/terminal/payment_terminal.h"

#include <map>

// A terminal in memory for practice: it charges nobody and approves a charge at its second query.
class SimulatedTerminal final : public SimulatableTerminal
{
public:
    QString providerName() const override { return QStringLiteral("Terminal simulada"); }
    QCoro::Task<TerminalCharge> send(TerminalChargeRequest request) override;
    QCoro::Task<std::optional<TerminalCharge>> query(QString chargeId) override;
    QCoro::Task<TerminalCharge> cancel(QString chargeId) override;
    QCoro::Task<> simulate(QString chargeId, TerminalChargeStatus status) override;

private:
    // The work is done outside the coroutines: this compiler mishandles some locals kept across
    // their frames.
    std::optional<TerminalCharge> queried(const QString &chargeId);
    void give(TerminalCharge &charge, TerminalChargeStatus status);

    std::map<QString, TerminalCharge> _charges;
    std::map<QString, int> _queries;
    int _orders = 0;
    int _authorizations = 100000;
};
