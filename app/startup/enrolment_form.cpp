/*
 * Turns the raw text of the server form into credentials, or into a message for the first problem
 * met. The checks go in order, address, token, then identity, so a form with several faults
 * reports one at a time. Nothing is contacted or stored here.
 */
#include "startup/enrolment_form.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QString orDefault(const QString &text, const char *fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8(fallback) : trimmed;
}

} // namespace

std::variant<StoredCredentials, QString> credentialsFromServerForm(const ServerEnrolmentForm &form)
{
    const QString address = form.serverUrl.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    // A bare name without a scheme parses as a relative path with an empty host, so it is refused
    // here even though QUrl finds it valid.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http"))) {
        return QStringLiteral("Escribe la dirección del servidor, por ejemplo https://servidor.ejemplo.com.");
    }
    const QString token = form.token.trimmed();
    // The token travels in a header: blanks or line breaks inside it would break the request.
    if (token.isEmpty() || token.contains(QRegularExpression(QStringLiteral("\\s")))) {
        return QStringLiteral("Pega el token de la caja, sin espacios.");
    }
    StoredCredentials credentials;
    // One final slash is dropped; the rest is kept as typed, not as QUrl would rewrite it.
    credentials.serverUrl = address.endsWith(QLatin1Char('/')) ? address.chopped(1) : address;
    credentials.token = token;
    credentials.identity =
        Identity{form.organizationId.trimmed(), form.branchId.trimmed(), form.registerId.trimmed(),
                 form.userId.trimmed(), form.receiptPrefix.trimmed()};
    const Identity &identity = credentials.identity;
    // The values were trimmed above, so a field holding just blanks counts as missing. One message
    // covers all five.
    if (identity.organizationId.isEmpty() || identity.branchId.isEmpty() || identity.registerId.isEmpty()
        || identity.userId.isEmpty() || identity.receiptPrefix.isEmpty()) {
        return QStringLiteral(
            "Faltan datos de la caja: organización, sucursal, caja, usuario y prefijo de tickets.");
    }
    // No stand-in name: without one from the account, the first-run wizard asks the owner for it.
    credentials.organizationName = form.organizationName.trimmed();
    credentials.branchName = orDefault(form.branchName, "Sucursal principal");
    credentials.registerName = orDefault(form.registerName, "Caja 1");
    return credentials;
}
