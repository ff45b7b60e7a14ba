/*
 * Turns a failed request into an error that carries its own Spanish text. The public constructor
 * composes that text from the kind and the detail, while HttpError hands its caller's message
 * through untouched and leaves detail() empty.
 */
#include "network_errors.h"

namespace {

QString messageFor(NetworkError::Kind kind, const QString &detail)
{
    QString text;
    switch (kind) {
    case NetworkError::Kind::connection:
        text = QStringLiteral("No se pudo conectar con el servidor");
        break;
    case NetworkError::Kind::tls:
        text = QStringLiteral("No se pudo establecer una conexión segura con el servidor");
        break;
    case NetworkError::Kind::protocol:
        text = QStringLiteral("El servidor dio una respuesta que no se entiende");
        break;
    case NetworkError::Kind::timeout:
        text = QStringLiteral("El servidor tardó demasiado en responder");
        break;
    case NetworkError::Kind::status:
        text = QStringLiteral("El servidor rechazó la solicitud");
        break;
    }
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QStringLiteral(")");
}

} // namespace

NetworkError::NetworkError(Kind kind, QUrl url, const QString &detail)
    : NetworkError(kind, std::move(url), messageFor(kind, detail), true)
{
    // Set in the body because a delegating constructor cannot initialise members itself.
    _detail = detail;
}

// The unnamed bool only tells this overload from the public one, whose parameters are otherwise
// the same types.
NetworkError::NetworkError(Kind kind, QUrl url, const QString &message, bool)
    : UserError(message)
    , _kind(kind)
    , _url(std::move(url))
{
}

HttpError::HttpError(const QString &message, int status, QUrl url)
    : NetworkError(Kind::status, std::move(url), message, true)
    , _status(status)
{
}
