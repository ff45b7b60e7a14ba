/*
 * Posts an account's email and password to the server and reduces the outcome to nothing, meaning
 * accepted, or to a Spanish message. verify hands an HTTP reply to judge, and failures that left
 * no usable reply to unreachedMessage, whose wording both network error types share.
 * describeCloudError reuses that wording for an exception caught elsewhere, so the same failure
 * reads alike in both places.
 */
#include "data/sync/owner_check.h"

#include "data/backup/backup_files.h"
#include "data/sync/sync_errors.h"
#include "data/sync/sync_network_error.h"
#include "data/sync/sync_server_requests.h"
#include "domain/base/json.h"
#include "net/network_errors.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(ownerCheckLog, "lumaro.owner_check")

namespace {

// A server that is down, or that cut its answer short, is not the shop's missing internet: the
// words say what the register can tell and what to try.
QString unreachedMessage(bool timedOut, bool secure, bool garbled)
{
    if (timedOut) {
        return QStringLiteral("El servidor tardó demasiado en contestar. Intenta de nuevo en unos minutos.");
    }
    if (secure) {
        return QStringLiteral("No se pudo establecer una conexión segura con el servidor.");
    }
    if (garbled) {
        return QStringLiteral("La respuesta del servidor llegó cortada o no se entiende. Intenta de nuevo en "
                              "unos minutos.");
    }
    return QStringLiteral("No se pudo completar la comunicación con el servidor: se cortó o no contestó. "
                          "Revisa que haya internet; si lo hay, el servidor no está respondiendo. Intenta de "
                          "nuevo en unos minutos.");
}

// Each error type has its own Kind, so each overload reduces it to the same three flags; a kind
// outside those three gets the general message at the end.
QString unreachedMessage(const NetworkError &error)
{
    return unreachedMessage(error.kind() == NetworkError::Kind::timeout,
                            error.kind() == NetworkError::Kind::tls,
                            error.kind() == NetworkError::Kind::protocol);
}

QString unreachedMessage(const SyncNetworkError &error)
{
    return unreachedMessage(error.kind() == SyncNetworkError::Kind::timeout,
                            error.kind() == SyncNetworkError::Kind::tls,
                            error.kind() == SyncNetworkError::Kind::protocol);
}

// Checks status, body, business and role in that order and returns at the first mismatch, so
// nullopt means that every check passed. The business comes before the role: an owner of another
// business is told about the business, not the role.
std::optional<QString> judge(const SyncRawReply &reply, const QString &organizationId)
{
    if (reply.status == 401) {
        return QStringLiteral("Correo o contraseña incorrectos.");
    }
    if (reply.status == 429) {
        return QStringLiteral("Demasiados intentos. Espera un minuto.");
    }
    // Only 200 goes on to the body. Another success code such as 204 is refused too, with its
    // number in the message.
    if (reply.status != 200) {
        return QStringLiteral("El servidor respondió %1.").arg(reply.status);
    }
    Json answer;
    try {
        answer = parseJson(reply.body.toStdString());
    } catch (const std::exception &) {
        // Broken JSON becomes null, so the object check below refuses it together with valid JSON
        // of another shape, such as an array.
        answer = nullptr;
    }
    if (!answer.is_object()) {
        return QStringLiteral("El servidor respondió algo que no se entiende. Intenta de nuevo.");
    }
    const auto organization = answer.find("organizationId");
    // The type is tested before the value is read, because reading a non-string as a string would
    // throw. A missing, mistyped or different id ends in the same refusal.
    if (organization == answer.end() || !organization->is_string()
        || QString::fromStdString(organization->get<std::string>()) != organizationId) {
        return QStringLiteral("Esa cuenta es de otro negocio.");
    }
    // Only an answer that names a role that may authorise is an acceptance.
    const auto role = answer.find("role");
    // A missing or non-string role becomes an empty name, which matches neither accepted role.
    const std::string named =
        role != answer.end() && role->is_string() ? role->get<std::string>() : std::string();
    if (named != "owner" && named != "admin") {
        return QStringLiteral("Se necesita la cuenta del dueño o de un administrador.");
    }
    return std::nullopt;
}

} // namespace

PanelOwnerCheck::PanelOwnerCheck(QString apiBase, QString organizationId, TimerFactory &timers)
    : _apiBase(std::move(apiBase))
    , _organizationId(std::move(organizationId))
    , _timers(timers)
{
}

QCoro::Task<std::optional<QString>> PanelOwnerCheck::verify(QString email, QString password)
{
    // Copied into the coroutine frame, so judging the reply after the await does not read a
    // member.
    const QString organizationId = _organizationId;
    try {
        // Built inside the try, so an address that fails to parse also ends as a message instead
        // of an exception.
        SyncServerRequests requests(SyncServerAddress::parse(_apiBase), QString(), _timers);
        // The email loses surrounding spaces, but the password is sent exactly as typed, since
        // spaces can belong to it.
        const QByteArray body = QByteArray::fromStdString(
            Json{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()}}.dump());
        const SyncRawReply reply = co_await requests.requestRaw("POST", QStringLiteral("/auth/session"), body,
                                                                SyncServerRequests::timeout);
        co_return judge(reply, organizationId);
    } catch (const NetworkError &failure) {
        co_return unreachedMessage(failure);
    } catch (const SyncNetworkError &failure) {
        co_return unreachedMessage(failure);
    } catch (const UserError &error) {
        co_return error.userMessage();
    } catch (const std::exception &error) {
        // The technical text goes to the log only; the user sees a general message.
        qCWarning(ownerCheckLog) << "La revisión del dueño falló:" << error.what();
        co_return QStringLiteral("No se pudo revisar la cuenta. Intenta de nuevo.");
    }
}

// Rethrows the stored exception to recover its type and choose the words by it. The pointer must
// not be null, as rethrowing a null one is undefined. Handlers are tried from top to bottom, so a
// base class must stay below the classes derived from it, or their special wording is lost.
QString describeCloudError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationError &failure) {
        return QStringLiteral("El servidor no reconoce esta caja: ") + failure.userMessage();
    } catch (const HttpError &failure) {
        return failure.userMessage();
    } catch (const NetworkError &failure) {
        return unreachedMessage(failure);
    } catch (const SyncNetworkError &failure) {
        return unreachedMessage(failure);
    } catch (const UserError &failure) {
        // Server refusals, backup refusals and every other error of ours carry their own wording.
        return failure.userMessage();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        // Reached by thrown values that do not derive from std::exception and so carry no text to
        // show.
        return QStringLiteral("Error desconocido.");
    }
}
