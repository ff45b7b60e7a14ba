#pragma once

#include "data/sync/sync_server_address.h"
#include "domain/base/json.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;
class TimerFactory;

// The server's answer to a terminal request: every status is an answer, the caller judges it.
struct TerminalServerAnswer
{
    int status = 0;
    // Empty or non-object JSON reads as {}; text that is not JSON as {"error": text}.
    Json body = Json::object();

    // The answer's "error" text, else "El servidor respondió <status>.".
    QString message() const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
    // TerminalError below 500, TerminalUnreachable from 500 on.
    [[noreturn]] void fail() const;
};

// One request to the business's server about card terminals. The address is validated (https
// except the register's own machine), the token goes only to that origin, each step is bounded by
// the sync requests' time-out and the reply by their size cap. A path segment taken from outside
// must already be encoded. The network manager is the client's own for its lifetime, so that its
// requests reuse one connection. Throws TerminalUnreachable when no answer came.
QCoro::Task<TerminalServerAnswer> callTerminalServer(QNetworkAccessManager &network,
                                                     SyncServerAddress address, TimerFactory &timers,
                                                     QByteArray method, QString encodedPath,
                                                     std::optional<QString> token, std::optional<Json> body);

// A charge or device id as one path segment.
QString terminalPathSegment(const QString &id);
