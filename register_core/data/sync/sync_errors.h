#pragma once

#include "domain/base/user_error.h"

// The server refused the register's token (HTTP 401).
class AuthenticationError final : public UserError
{
public:
    explicit AuthenticationError(const QString &message)
        : UserError(message)
    {
    }

    QString toText() const { return QStringLiteral("AuthenticationError: ") + userMessage(); }
};

// The server answered with any other status outside 2xx.
class SyncServerError final : public UserError
{
public:
    SyncServerError(int status, const QString &message)
        : UserError(message)
        , _status(status)
    {
    }

    int status() const { return _status; }
    QString toText() const { return QStringLiteral("SyncServerError(%1): ").arg(_status) + userMessage(); }

private:
    int _status;
};
