#pragma once

#include "update/app_version.h"
#include "update/release_info.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class TimerFactory;

// Asks the server for the newest release of this platform. The check is anonymous: it carries
// no token.
class HttpReleaseSource final
{
public:
    HttpReleaseSource(QUrl serverBase, TimerFactory &timers);
    ~HttpReleaseSource();

    // None when the server has no release (404). Throws NetworkError (connection, time-out, any
    // other status: "manifiesto respondió <status>"), FormatError or TypeError.
    QCoro::Task<std::optional<ReleaseInfo>> latest(AppVersion running, QString platform);

    // The request address: the base's path with "/releases/latest" and the two parameters.
    static QUrl latestUrl(const QUrl &serverBase, const AppVersion &running, const QString &platform);

private:
    QUrl _serverBase;
    TimerFactory &_timers;
    std::unique_ptr<QNetworkAccessManager> _network;
};
