#include "sync_network_error.h"

namespace {

QString messageFor(SyncNetworkError::Kind kind)
{
    switch (kind) {
    case SyncNetworkError::Kind::tls:
        return QStringLiteral("No se pudo establecer una conexión segura con el servidor.");
    case SyncNetworkError::Kind::protocol:
        return QStringLiteral("El servidor contestó algo que no se entiende.");
    case SyncNetworkError::Kind::timeout:
        return QStringLiteral("El servidor tardó demasiado en contestar.");
    case SyncNetworkError::Kind::connection:
        break;
    }
    return QStringLiteral("No se pudo contactar al servidor.");
}

QString kindKey(SyncNetworkError::Kind kind)
{
    switch (kind) {
    case SyncNetworkError::Kind::tls:
        return QStringLiteral("tls");
    case SyncNetworkError::Kind::protocol:
        return QStringLiteral("protocol");
    case SyncNetworkError::Kind::timeout:
        return QStringLiteral("timeout");
    case SyncNetworkError::Kind::connection:
        break;
    }
    return QStringLiteral("connection");
}

} // namespace

SyncNetworkError::SyncNetworkError(Kind kind, const QString &detail)
    : UserError(messageFor(kind))
    , _kind(kind)
    , _detail(detail)
{
}

QString SyncNetworkError::toText() const
{
    QString text = QStringLiteral("SyncNetworkError(%1)").arg(kindKey(_kind));
    if (!_detail.isEmpty()) {
        text += QStringLiteral(": ") + _detail;
    }
    return text;
}

NoServerError::NoServerError()
    : UserError(QStringLiteral("sin conexión"))
{
}
