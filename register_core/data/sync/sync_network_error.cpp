/*
 * Gives each kind of network failure its user message and its short key for support texts, both
 * from one table. Errors of the general network layer are translated by from() into the kinds the
 * sync services know, with a stock detail where some of them bring none. The kind is what callers
 * branch on; the detail appears only in toText().
 */
#include "sync_network_error.h"

#include "net/network_errors.h"

namespace {

struct KindText
{
    SyncNetworkError::Kind kind;
    const char *key;
    const char *message;
};

// A new kind needs a row here. The connection row must stay first, because textOf() falls back to
// it for a kind it does not find.
const KindText kindTexts[] = {
    {SyncNetworkError::Kind::connection, "connection", "No se pudo contactar al servidor."},
    {SyncNetworkError::Kind::tls, "tls", "No se pudo establecer una conexión segura con el servidor."},
    {SyncNetworkError::Kind::protocol, "protocol", "El servidor contestó algo que no se entiende."},
    {SyncNetworkError::Kind::timeout, "timeout", "El servidor tardó demasiado en contestar."},
};

const KindText &textOf(SyncNetworkError::Kind kind)
{
    for (const KindText &text : kindTexts) {
        if (text.kind == kind) {
            return text;
        }
    }
    return kindTexts[0];
}

} // namespace

SyncNetworkError::SyncNetworkError(Kind kind, const QString &detail)
    : UserError(QString::fromUtf8(textOf(kind).message))
    , _kind(kind)
    , _detail(detail)
{
}

SyncNetworkError SyncNetworkError::from(const NetworkError &error)
{
    switch (error.kind()) {
    case NetworkError::Kind::tls:
        // Passed on even when empty; toText() then leaves out the colon and the detail.
        return SyncNetworkError(Kind::tls, error.detail());
    case NetworkError::Kind::timeout:
        return SyncNetworkError(Kind::timeout, error.detail().isEmpty()
                                                   ? QStringLiteral("sin respuesta a tiempo")
                                                   : error.detail());
    case NetworkError::Kind::protocol:
        return SyncNetworkError(Kind::protocol, error.detail().isEmpty()
                                                    ? QStringLiteral("respuesta sin estado")
                                                    : error.detail());
    // A status failure has no kind of its own here and is reported as a connection failure.
    case NetworkError::Kind::connection:
    case NetworkError::Kind::status:
        break;
    }
    return SyncNetworkError(Kind::connection,
                            error.detail().isEmpty() ? QStringLiteral("conexión cerrada") : error.detail());
}

QString SyncNetworkError::toText() const
{
    // A time-out without a detail of its own, once through from(), reads
    // "SyncNetworkError(timeout): sin respuesta a tiempo".
    QString text = QStringLiteral("SyncNetworkError(%1)").arg(QString::fromLatin1(textOf(_kind).key));
    if (!_detail.isEmpty()) {
        text += QStringLiteral(": ") + _detail;
    }
    return text;
}

NoServerError::NoServerError()
    : UserError(QStringLiteral("sin conexión"))
{
}
