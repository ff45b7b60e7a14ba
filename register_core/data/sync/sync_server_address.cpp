/*
 * Checks and normalises the configured server address, then builds request URLs from it and
 * compares other URLs with its origin. The constructor is private and parse() is what calls it, so
 * url() and isOwnOrigin() can rely on a base with a host, an http or https scheme, no query and no
 * trailing slash.
 */
#include "sync_server_address.h"

#include "domain/base/errors.h"

#include <QHostAddress>

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    // Host names are not looked up: QHostAddress is null for text that is not a literal address,
    // so of all names only localhost passes.
    return !address.isNull() && address.isLoopback();
}

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
}

} // namespace

SyncServerAddress::SyncServerAddress(QUrl base)
    : _base(std::move(base))
{
}

SyncServerAddress SyncServerAddress::parse(const QString &base)
{
    QUrl url(base.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        throw ArgumentError(QStringLiteral("servidor"),
                            QStringLiteral("La dirección del servidor no es válida."));
    }
    if (scheme == QStringLiteral("http") && !isLoopback(url.host())) {
        throw ArgumentError(QStringLiteral("servidor"),
                            QStringLiteral("La dirección del servidor debe empezar con https://."));
    }
    QString path = url.path();
    // url() appends a path that starts with a slash, so "/api//" is cut to "/api" here and
    // "/events" then gives "/api/events".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path);
    return SyncServerAddress(url);
}

QUrl SyncServerAddress::url(const QString &path, const QByteArray &encodedQuery) const
{
    QUrl url = _base;
    // setPath takes decoded text and would encode a "%" again, so the path must arrive unencoded,
    // unlike the query.
    url.setPath(_base.path() + path);
    if (!encodedQuery.isEmpty()) {
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    }
    return url;
}

bool SyncServerAddress::isOwnOrigin(const QUrl &url) const
{
    return url.scheme().compare(_base.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(_base.host(), Qt::CaseInsensitive) == 0
           && effectivePort(url) == effectivePort(_base);
}
