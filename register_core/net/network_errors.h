#pragma once

#include "domain/base/user_error.h"

#include <QUrl>

// The request got no usable answer: no connection, a failed TLS handshake, a broken reply, a
// time-out or a status the caller does not accept. Background services treat all of these as
// "try again later".
class NetworkError : public UserError
{
public:
    enum class Kind { connection, tls, protocol, timeout, status };

    // The message names what failed; the detail, when given, follows in brackets.
    NetworkError(Kind kind, QUrl url, const QString &detail = {});

    Kind kind() const { return _kind; }
    const QUrl &url() const { return _url; }
    // What the transfer itself said went wrong, when it said anything.
    const QString &detail() const { return _detail; }

protected:
    NetworkError(Kind kind, QUrl url, const QString &message, bool);

private:
    Kind _kind;
    QUrl _url;
    QString _detail;
};

// The server answered with a status the caller does not accept; the message is the caller's.
class HttpError final : public NetworkError
{
public:
    HttpError(const QString &message, int status, QUrl url);

    int status() const { return _status; }

private:
    int _status;
};
