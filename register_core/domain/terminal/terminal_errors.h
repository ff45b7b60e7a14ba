#pragma once

#include "domain/base/user_error.h"
#include "domain/terminal/terminal_charge.h"

// The terminal service refused the request or answered an error that a retry does not change.
class TerminalError : public UserError
{
public:
    using UserError::UserError;
};

// No usable answer from the terminal service: the same charge may be sent or asked about again.
class TerminalUnreachable : public UserError
{
public:
    using UserError::UserError;
};

// The service would not cancel; the charge is as the service knows it now (maybe approved).
class TerminalCancelRefused final : public UserError
{
public:
    TerminalCancelRefused(const QString &message, TerminalCharge charge)
        : UserError(message)
        , _charge(std::move(charge))
    {
    }

    const TerminalCharge &charge() const { return _charge; }

private:
    TerminalCharge _charge;
};
