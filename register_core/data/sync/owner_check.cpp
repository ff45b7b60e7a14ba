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

QString offlineMessage()
{
    return QStringLiteral("Sin conexión: la recuperación desde la nube necesita internet.");
}

std::optional<QString> judge(const SyncRawReply &reply, const QString &organizationId)
{
    if (reply.status == 401) {
        return QStringLiteral("Correo o contraseña incorrectos.");
    }
    if (reply.status == 429) {
        return QStringLiteral("Demasiados intentos. Espera un minuto.");
    }
    if (reply.status != 200) {
        return QStringLiteral("El servidor respondió %1.").arg(reply.status);
    }
    Json answer;
    try {
        answer = parseJson(reply.body.toStdString());
    } catch (const std::exception &) {
        answer = nullptr;
    }
    if (!answer.is_object()) {
        return QStringLiteral("El servidor respondió algo que no se entiende. Intenta de nuevo.");
    }
    const auto organization = answer.find("organizationId");
    if (organization == answer.end() || !organization->is_string()
        || QString::fromStdString(organization->get<std::string>()) != organizationId) {
        return QStringLiteral("Esa cuenta es de otro negocio.");
    }
    // Only an answer that names a role that may authorise is an acceptance.
    const auto role = answer.find("role");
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
    const QString organizationId = _organizationId;
    try {
        SyncServerRequests requests(SyncServerAddress::parse(_apiBase), QString(), _timers);
        const QByteArray body = QByteArray::fromStdString(
            Json{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()}}.dump());
        const SyncRawReply reply = co_await requests.requestRaw("POST", QStringLiteral("/auth/session"), body,
                                                                SyncServerRequests::timeout);
        co_return judge(reply, organizationId);
    } catch (const NetworkError &) {
        co_return offlineMessage();
    } catch (const SyncNetworkError &) {
        co_return offlineMessage();
    } catch (const UserError &error) {
        co_return error.userMessage();
    } catch (const std::exception &error) {
        qCWarning(ownerCheckLog) << "La revisión del dueño falló:" << error.what();
        co_return QStringLiteral("No se pudo revisar la cuenta. Intenta de nuevo.");
    }
}

QString describeCloudError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationError &failure) {
        return QStringLiteral("El servidor no reconoce esta caja: ") + failure.userMessage();
    } catch (const NetworkError &) {
        return offlineMessage();
    } catch (const SyncNetworkError &) {
        return offlineMessage();
    } catch (const UserError &failure) {
        // Server refusals, backup refusals and every other error of ours carry their own wording.
        return failure.userMessage();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Error desconocido.");
    }
}
