/*
 * Reads and changes the business's terminal account through its server, with one or two HTTP calls
 * per operation. status(), devices() and enableIntegratedMode() send the token given at
 * construction; saveCredential() signs the owner in first and stores the credential with the token
 * of that session. An unsuccessful answer goes to answer.fail() or becomes a TerminalError before
 * a result is taken from it. No answer is kept between calls.
 */
#include "data/terminal/mercado_pago_point_account.h"

#include "data/terminal/terminal_server_call.h"
#include "domain/terminal/terminal_errors.h"

MercadoPagoPointAccount::MercadoPagoPointAccount(SyncServerAddress address, QString token,
                                                 TimerFactory &timers)
    : _address(std::move(address))
    , _token(std::move(token))
    , _timers(timers)
    , _network(makeRequestNetwork())
{
}

QCoro::Task<TerminalAccountStatus> MercadoPagoPointAccount::status()
{
    const QString path = QStringLiteral("/payments/terminal/status");
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "GET", path, _token, std::nullopt);
    if (!answer.isSuccess()) {
        answer.fail();
    }
    TerminalAccountStatus status;
    const Json &body = answer.body;
    // The order of the checks matters: indexing a missing key of a const Json is undefined, and
    // get<bool>() throws on another type. A missing or non-boolean field counts as not configured.
    status.configured =
        body.contains("configured") && body["configured"].is_boolean() && body["configured"].get<bool>();
    if (body.contains("mode") && body["mode"].is_string()) {
        status.mode = QString::fromStdString(body["mode"].get<std::string>());
    }
    co_return status;
}

QCoro::Task<std::vector<PointDevice>> MercadoPagoPointAccount::devices()
{
    const QString path = QStringLiteral("/payments/terminal/devices");
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "GET", path, _token, std::nullopt);
    if (!answer.isSuccess()) {
        answer.fail();
    }
    std::vector<PointDevice> devices;
    const Json &body = answer.body;
    // An absent or null list means no devices; another value that is not an array is an error.
    if (!body.contains("terminals") || body["terminals"].is_null()) {
        co_return devices;
    }
    const Json &listed = body["terminals"];
    if (!listed.is_array()) {
        throw TerminalError(
            QStringLiteral("El servidor mandó la lista de terminales con formato inesperado."));
    }
    for (const Json &item : listed) {
        // One entry without a text id rejects the whole list, because a device cannot be addressed
        // without it. A missing operating mode is tolerated and stays empty.
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) {
            throw TerminalError(QStringLiteral("El servidor mandó una terminal sin id."));
        }
        PointDevice device;
        device.id = QString::fromStdString(item["id"].get<std::string>());
        if (item.contains("operatingMode") && item["operatingMode"].is_string()) {
            device.operatingMode = QString::fromStdString(item["operatingMode"].get<std::string>());
        }
        devices.push_back(device);
    }
    co_return devices;
}

// The request has no body, and a successful answer's content is not read.
QCoro::Task<> MercadoPagoPointAccount::enableIntegratedMode(QString deviceId)
{
    const QString path = QStringLiteral("/payments/terminal/devices/") + terminalPathSegment(deviceId)
                         + QStringLiteral("/pdv");
    const TerminalServerAnswer answer =
        co_await callTerminalServer(*_network, _address, _timers, "POST", path, _token, std::nullopt);
    if (!answer.isSuccess()) {
        answer.fail();
    }
}

QCoro::Task<> MercadoPagoPointAccount::saveCredential(QString accessToken, QString ownerEmail,
                                                      QString ownerPassword, bool testCredential)
{
    Json signIn = Json::object();
    signIn["email"] = ownerEmail.trimmed().toStdString();
    // Sent exactly as typed, unlike the email, because spaces can be part of a password.
    signIn["password"] = ownerPassword.toStdString();
    const QString sessionPath = QStringLiteral("/auth/session");
    // No token goes with this call; it is the one that obtains the owner's.
    const TerminalServerAnswer session =
        co_await callTerminalServer(*_network, _address, _timers, "POST", sessionPath, std::nullopt, signIn);
    // Tested before the general failure so that wrong credentials get their own message.
    if (session.status == 401) {
        throw TerminalError(QStringLiteral("Correo o contraseña del dueño incorrectos."));
    }
    // A successful answer without a text token is refused too, since the next call depends on it.
    if (!session.isSuccess() || !session.body.contains("token") || !session.body["token"].is_string()) {
        throw TerminalError(session.message());
    }
    const QString ownerToken = QString::fromStdString(session.body["token"].get<std::string>());

    Json account = Json::object();
    account["mode"] = testCredential ? "test" : "live";
    // Trimmed so that a space or line break copied along with the credential is not stored as part
    // of it.
    account["accessToken"] = accessToken.trimmed().toStdString();
    const QString accountPath = QStringLiteral("/dashboard/payments/terminal/account");
    const TerminalServerAnswer stored =
        co_await callTerminalServer(*_network, _address, _timers, "PUT", accountPath, ownerToken, account);
    // Here the sign-in worked, but the account that signed in may not store the credential.
    if (stored.status == 403) {
        throw TerminalError(QStringLiteral("Sólo el dueño puede guardar la cuenta de cobro."));
    }
    if (!stored.isSuccess()) {
        throw TerminalError(stored.message());
    }
}
