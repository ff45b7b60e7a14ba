/*
 * Runs card charges on one terminal through the business's server. send() creates a charge under
 * the id the caller chose, and query(), cancel() and simulate() address it by that id. Each method
 * awaits callTerminalServer with the same token and network, and all but simulate() read the
 * answer as a TerminalCharge. Two refusals carry meaning and are examined before the general
 * failure check: a 404 in query() and a 409 in cancel().
 */
#include "data/terminal/mercado_pago_point_terminal.h"

#include "data/terminal/terminal_server_call.h"
#include "domain/base/errors.h"
#include "domain/terminal/terminal_errors.h"

namespace {

// Without a tail the path names the charge itself; "/cancel" or "/simulate" names an action on it.
QString chargePath(const QString &chargeId, const QString &tail = {})
{
    return QStringLiteral("/payments/terminal/charges/") + terminalPathSegment(chargeId) + tail;
}

} // namespace

MercadoPagoPointTerminal::MercadoPagoPointTerminal(SyncServerAddress address, QString token,
                                                   QString terminalId, bool printOnTerminal,
                                                   TimerFactory &timers)
    : _address(std::move(address))
    , _token(std::move(token))
    , _terminalId(std::move(terminalId))
    , _printOnTerminal(printOnTerminal)
    , _timers(timers)
    , _network(makeRequestNetwork())
{
}

QCoro::Task<TerminalCharge> MercadoPagoPointTerminal::send(TerminalChargeRequest request)
{
    Json body = Json::object();
    // The id comes from the caller and is known before the request leaves, so query() can ask
    // about the charge even when the answer to this call is lost.
    body["chargeId"] = request.chargeId.toStdString();
    body["amount"] = request.amount;
    body["terminalId"] = _terminalId.toStdString();
    // Left out of the body when absent, not sent as null or empty text.
    if (request.description) {
        body["description"] = request.description->toStdString();
    }
    body["printOnTerminal"] = _printOnTerminal;
    const QString path = QStringLiteral("/payments/terminal/charges");
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "POST", path, _token, body);
    if (!answer.isSuccess()) {
        answer.fail();
    }
    co_return TerminalCharge::fromJson(answer.body);
}

QCoro::Task<std::optional<TerminalCharge>> MercadoPagoPointTerminal::query(QString chargeId)
{
    const QString path = chargePath(chargeId);
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "GET", path, _token, std::nullopt);
    // Only a 404 that says neverSent true gives an empty result. A bare 404 goes on to fail(), so
    // it is not mistaken for proof that the charge was never sent.
    if (answer.status == 404 && answer.body.contains("neverSent") && answer.body["neverSent"].is_boolean()
        && answer.body["neverSent"].get<bool>()) {
        co_return std::nullopt;
    }
    if (!answer.isSuccess()) {
        answer.fail();
    }
    co_return TerminalCharge::fromJson(answer.body);
}

QCoro::Task<TerminalCharge> MercadoPagoPointTerminal::cancel(QString chargeId)
{
    const QString path = chargePath(chargeId, QStringLiteral("/cancel"));
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "POST", path, _token, std::nullopt);
    // A 409 with a charge carries that charge to the caller inside the exception, so its state is
    // known without another query. A 409 without one is handled as a plain failure.
    if (answer.status == 409 && answer.body.contains("charge") && answer.body["charge"].is_object()) {
        throw TerminalCancelRefused(answer.message(), TerminalCharge::fromJson(answer.body["charge"]));
    }
    if (!answer.isSuccess()) {
        answer.fail();
    }
    co_return TerminalCharge::fromJson(answer.body);
}

QCoro::Task<> MercadoPagoPointTerminal::simulate(QString chargeId, TerminalChargeStatus status)
{
    const char *asked = nullptr;
    // The server uses its own words for some results: approved is sent as "processed" and declined
    // as "failed".
    switch (status) {
    case TerminalChargeStatus::approved:
        asked = "processed";
        break;
    case TerminalChargeStatus::declined:
        asked = "failed";
        break;
    case TerminalChargeStatus::canceled:
        asked = "canceled";
        break;
    case TerminalChargeStatus::expired:
        asked = "expired";
        break;
    default:
        // Thrown before the request is built, so a status outside these four never reaches the
        // server.
        throw ArgumentError(QStringLiteral("status"),
                            QStringLiteral("no se simula ") + terminalChargeStatusName(status));
    }
    Json body = Json::object();
    body["status"] = asked;
    const QString path = chargePath(chargeId, QStringLiteral("/simulate"));
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "POST", path, _token, body);
    // The answer's content is not read; the caller sees the resulting state through query().
    if (!answer.isSuccess()) {
        answer.fail();
    }
}
