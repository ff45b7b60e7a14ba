#pragma once

#include "domain/terminal/terminal_charge.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// A card terminal the register does not drive itself: it asks for a charge and then follows it.
// Every operation may throw TerminalError or TerminalUnreachable.
class PaymentTerminal
{
public:
    virtual ~PaymentTerminal() = default;

    virtual QString providerName() const = 0;
    // A charge id the service already knows is answered with that charge; nothing new is charged.
    virtual QCoro::Task<TerminalCharge> send(TerminalChargeRequest request) = 0;
    // None: the service has no record of the charge id, it never reached it.
    virtual QCoro::Task<std::optional<TerminalCharge>> query(QString chargeId) = 0;
    // Throws TerminalCancelRefused when the service will not cancel.
    virtual QCoro::Task<TerminalCharge> cancel(QString chargeId) = 0;
};

// A terminal whose outcomes can be forced, for practice and test charges.
class SimulatableTerminal : public PaymentTerminal
{
public:
    // Callers ask only for approved, declined, canceled or expired.
    virtual QCoro::Task<> simulate(QString chargeId, TerminalChargeStatus status) = 0;
};
