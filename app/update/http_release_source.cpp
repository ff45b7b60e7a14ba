/*
 * Fetches the release manifest over HTTP and turns it into a checked ReleaseInfo. latest() refuses
 * a disallowed server address before sending, reads a bounded body, and only then looks at the
 * status, the JSON and the platform. The field rules themselves are left to
 * ReleaseInfo::fromJson().
 */
#include "http_release_source.h"

#include "domain/base/format_error.h"
#include "net/http_exchange.h"
#include "net/network_errors.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {

constexpr std::chrono::seconds stepLimit{20};
// A release manifest is a few hundred bytes of JSON; anything far larger is not one.
constexpr qint64 maxManifestBytes = qint64{256} * 1024;

bool isStrictUtf8(const QByteArray &bytes)
{
    // The decoded text is thrown away; only the error flag counts. Stateless makes a character cut
    // off at the end an error instead of input still waiting for its remaining bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

HttpReleaseSource::HttpReleaseSource(QUrl serverBase, TimerFactory &timers)
    : _serverBase(std::move(serverBase))
    , _timers(timers)
    , _network(std::make_unique<QNetworkAccessManager>())
{
}

HttpReleaseSource::~HttpReleaseSource() = default;

QUrl HttpReleaseSource::latestUrl(const QUrl &serverBase, const AppVersion &running, const QString &platform)
{
    QUrl url = serverBase;
    QString path = url.path();
    // A base path of "/api/" and one of "/api" both give "/api/releases/latest", without a double
    // slash.
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/releases/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platform);
    query.addQueryItem(QStringLiteral("currentVersion"), running.toString());
    // Replaces any query the base address carried, and the next line drops its fragment.
    url.setQuery(query);
    url.setFragment(QString());
    return url;
}

QCoro::Task<std::optional<ReleaseInfo>> HttpReleaseSource::latest(AppVersion running, QString platform)
{
    // The manifest names the installer: a network in the middle must not be able to change it.
    if (!ReleaseInfo::isAllowedUrl(_serverBase)) {
        throw FormatError(QStringLiteral("el servidor de actualizaciones debe usar https"));
    }
    const QUrl url = latestUrl(_serverBase, running, platform);
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    // A redirect may not lead from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<HttpExchange> exchange = HttpExchange::send(
        *_network, request, "GET", {}, HttpLimits{stepLimit, stepLimit, stepLimit}, _timers);
    const int status = co_await exchange->head();
    // The body is read and checked before the status, so the size and UTF-8 rules hold for error
    // answers too: a 404 with an oversized body throws instead of returning none.
    const std::optional<QByteArray> whole = co_await exchange->readAtMost(maxManifestBytes);
    if (!whole) {
        throw FormatError(QStringLiteral("el manifiesto es demasiado grande"));
    }
    const QByteArray &body = *whole;

    if (!isStrictUtf8(body)) {
        throw FormatError(QStringLiteral("la respuesta no es texto UTF-8 válido"));
    }
    if (status == 404) {
        co_return std::nullopt;
    }
    if (status < 200 || status > 299) {
        throw HttpError(QStringLiteral("manifiesto respondió %1").arg(status), status, url);
    }
    Json json;
    try {
        // The parser gets explicit bounds, and its own exception is turned into FormatError, so
        // callers need not know the JSON library.
        json = Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::exception &) {
        throw FormatError(QStringLiteral("el manifiesto no es JSON válido"));
    }
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("manifiesto no es un objeto"));
    }
    ReleaseInfo release = ReleaseInfo::fromJson(json);
    // The manifest may be valid and still describe an installer for another system, so the
    // platform asked for must match exactly.
    if (release.platform != platform) {
        throw FormatError(QStringLiteral("el manifiesto es de otra plataforma"));
    }
    co_return release;
}
