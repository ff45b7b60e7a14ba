#pragma once

#include "domain/base/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkAccessManager;
class TimerFactory;

// Posts a usage report to the server's "/telemetry". The report is anonymous: no token.
class HttpTelemetrySender final
{
public:
    HttpTelemetrySender(QString serverBase, TimerFactory &timers);
    ~HttpTelemetrySender();

    // The reply's status. Throws NetworkError when there is no reply.
    QCoro::Task<int> send(Json report);

private:
    QString _serverBase;
    TimerFactory &_timers;
    std::unique_ptr<QNetworkAccessManager> _network;
};
