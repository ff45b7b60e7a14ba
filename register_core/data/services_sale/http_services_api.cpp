/*
 * Turns the services calls into HTTP requests to the business's server and its JSON answers into
 * typed results. The public methods build the path and body and pass them to request(), which
 * sends them, reads the answer as an object and only then judges the status. Transport failures
 * and bodies that do not parse become ServicesOffline, while a readable answer outside 2xx becomes
 * ServicesApiError with its status.
 */
#include "data/services_sale/http_services_api.h"

#include "data/sync/sync_errors.h"
#include "domain/base/errors.h"
#include "net/network_errors.h"

namespace {

Json answerObject(const QByteArray &body)
{
    // An empty body counts as an empty object, so a bare 404 still reaches the status check and is
    // reported as a 404, not as ServicesOffline.
    if (body.isEmpty()) {
        return Json::object();
    }
    Json json;
    try {
        json = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const std::exception &error) {
        throw ServicesOffline(QString::fromUtf8(error.what()));
    }
    // JSON that parses but has another shape, such as an array, is a TypeError and not
    // ServicesOffline.
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("respuesta"),
                        QStringLiteral("La respuesta del servidor no es un objeto JSON."));
    }
    return json;
}

} // namespace

HttpServicesApi::HttpServicesApi(SyncServerAddress address, QString token, TimerFactory &timers)
    : _requests(std::move(address), std::move(token), timers)
{
}

QCoro::Task<Json> HttpServicesApi::request(QByteArray method, QString path, std::optional<Json> body,
                                           std::chrono::milliseconds timeout)
{
    std::optional<QByteArray> payload;
    if (body) {
        payload = QByteArray::fromStdString(dumpJson(*body));
    }
    SyncRawReply reply;
    try {
        reply =
            co_await _requests.requestRaw(std::move(method), std::move(path), std::move(payload), timeout);
    } catch (const NetworkError &error) {
        throw ServicesOffline(error.userMessage());
    } catch (const SyncServerError &error) {
        throw ServicesOffline(error.userMessage());
    }
    // Read before the status is judged: a proxy's HTML page is no answer of the server.
    Json json = answerObject(reply.body);
    if (reply.status < 200 || reply.status > 299) {
        // The answer's own "error" text is preferred; without it a 500 reads "El servidor
        // respondió 500".
        const std::optional<QString> error = jsonOptionalString(json, "error");
        throw ServicesApiError(reply.status,
                               error ? *error : QStringLiteral("El servidor respondió %1").arg(reply.status));
    }
    co_return json;
}

QCoro::Task<ServiceCatalog> HttpServicesApi::catalog()
{
    const Json json = co_await request("GET", QStringLiteral("/services/catalog"), std::nullopt, callTimeout);
    co_return ServiceCatalog::fromJson(json);
}

QCoro::Task<BillQuote> HttpServicesApi::quote(QString productCode, QString reference)
{
    Json body = Json::object();
    body["productCode"] = productCode.toStdString();
    body["reference"] = reference.toStdString();
    const Json json = co_await request("POST", QStringLiteral("/bill-payments/quote"), body, callTimeout);
    co_return BillQuote::fromJson(json);
}

QCoro::Task<ServiceOperation> HttpServicesApi::submit(QString id, ServiceKind kind, QString productCode,
                                                      QString reference, std::optional<qint64> amount,
                                                      std::optional<qint64> customerFee)
{
    Json body = Json::object();
    body["id"] = id.toStdString();
    body["productCode"] = productCode.toStdString();
    // Only a bill payment sends the value as "reference"; a top-up and a pin both send it as
    // "phone".
    body[kind == ServiceKind::billPayment ? "reference" : "phone"] = reference.toStdString();
    // An amount or fee that was not given is left out of the body, which keeps it distinct from
    // zero.
    if (amount) {
        body["amount"] = *amount;
    }
    if (customerFee) {
        body["customerFee"] = *customerFee;
    }
    const Json json = co_await request("POST", serverPathOf(kind), body, submitTimeout);
    co_return ServiceOperation::fromJson(json);
}

QCoro::Task<std::optional<ServiceOperation>> HttpServicesApi::status(QString id, ServiceKind kind)
{
    Json json;
    try {
        json = co_await request("GET", serverPathOf(kind) + QLatin1Char('/') + id, std::nullopt, callTimeout);
    } catch (const ServicesApiError &error) {
        // A 404 is an answer here: the server has no such operation, told by an empty result. A
        // 404 carrying an HTML page does not get this far, because answerObject has already thrown
        // ServicesOffline for it.
        if (error.statusCode() == 404) {
            co_return std::nullopt;
        }
        throw;
    }
    co_return ServiceOperation::fromJson(json);
}
