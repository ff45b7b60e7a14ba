#pragma once

#include "domain/base/user_error.h"

class NetworkError;

// The server could not be reached or gave no usable answer: no connection, a failed TLS
// handshake, a broken HTTP exchange or a time-out. The register keeps working offline.
class SyncNetworkError final : public UserError
{
public:
    enum class Kind { connection, tls, protocol, timeout };

    SyncNetworkError(Kind kind, const QString &detail);
    // The same failure of a request to the sync server, in the terms of the sync services.
    static SyncNetworkError from(const NetworkError &error);

    Kind kind() const { return _kind; }
    // For support: the kind and the detail, never the address's credentials.
    QString toText() const;

private:
    Kind _kind;
    QString _detail;
};

// The register has no server to talk to (no token stored).
class NoServerError final : public UserError
{
public:
    NoServerError();
};
