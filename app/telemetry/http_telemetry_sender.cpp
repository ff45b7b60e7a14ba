/*
 * Sends one report as a JSON POST and hands back the bare status, leaving it to the caller to
 * decide what counts as success.
 */
#include "http_telemetry_sender.h"

#include "net/http_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// Used for each of the three limits of the exchange, not for their total.
constexpr std::chrono::seconds stepLimit{20};

} // namespace

HttpTelemetrySender::HttpTelemetrySender(QString serverBase, TimerFactory &timers)
    : _serverBase(std::move(serverBase))
    , _timers(timers)
    , _network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares the network manager, and destroying it
// needs the full type.
HttpTelemetrySender::~HttpTelemetrySender() = default;

QCoro::Task<int> HttpTelemetrySender::send(Json report)
{
    QString base = _serverBase;
    // Keeps a base that ends in a slash from giving a double slash before "telemetry".
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QNetworkRequest request(QUrl(base + QStringLiteral("/telemetry")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::string body = dumpJson(report);
    const std::unique_ptr<HttpExchange> exchange =
        HttpExchange::send(*_network, request, "POST", QByteArray::fromStdString(body),
                           HttpLimits{stepLimit, stepLimit, stepLimit}, _timers);
    const int status = co_await exchange->head();
    co_await exchange->discard();
    co_return status;
}
