/*
 * Keeps a register's enrolment (names, server address, token and ids) in one JSON file, and makes
 * fresh ids for a register without a server. Reading tells a missing file, which gives nullopt,
 * from an unreadable or damaged one, which throws. Writing goes through a temporary file that is
 * renamed over the old one, so a failed write leaves the earlier credentials in place.
 */
#include "startup/stored_credentials.h"

#include "domain/base/errors.h"
#include "domain/base/json.h"
#include "domain/base/ulid.h"

#include <QFile>

#include <cstdio>

namespace {

const QString damaged = QStringLiteral("La credencial guardada de esta caja está dañada.");

// The keys must match those in fromJson(). A new field read there as required would make files
// written before it count as damaged.
Json toJson(const StoredCredentials &credentials)
{
    const Identity &identity = credentials.identity;
    return Json{{"organizationName", credentials.organizationName.toStdString()},
                {"branchName", credentials.branchName.toStdString()},
                {"registerName", credentials.registerName.toStdString()},
                {"serverUrl", credentials.serverUrl.toStdString()},
                {"token", credentials.token.toStdString()},
                {"organizationId", identity.organizationId.toStdString()},
                {"branchId", identity.branchId.toStdString()},
                {"registerId", identity.registerId.toStdString()},
                {"userId", identity.userId.toStdString()},
                {"receiptPrefix", identity.receiptPrefix.toStdString()}};
}

StoredCredentials fromJson(const Json &json)
{
    StoredCredentials credentials;
    credentials.organizationName = jsonString(json, "organizationName");
    credentials.branchName = jsonString(json, "branchName");
    credentials.registerName = jsonString(json, "registerName");
    // The one field that may be absent: the address is then empty.
    credentials.serverUrl = jsonOptionalString(json, "serverUrl").value_or(QString());
    credentials.token = jsonString(json, "token");
    credentials.identity = Identity{jsonString(json, "organizationId"), jsonString(json, "branchId"),
                                    jsonString(json, "registerId"), jsonString(json, "userId"),
                                    jsonString(json, "receiptPrefix")};
    return credentials;
}

} // namespace

StoredCredentialsFile::StoredCredentialsFile(QString path)
    : _path(std::move(path))
{
}

// Only a missing file gives nullopt. A damaged one must throw, or it would pass for a register
// never enrolled.
std::optional<StoredCredentials> StoredCredentialsFile::read() const
{
    QFile file(_path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("No se pudo leer la credencial guardada: ") + file.errorString());
    }
    // Any shape problem (not JSON, not an object, a missing or mistyped field) is one damage.
    try {
        const Json json = parseJson(file.readAll().toStdString());
        // Valid JSON of another shape, such as `[1]`, falls through to the same error as text that
        // does not parse.
        if (json.is_object()) {
            return fromJson(json);
        }
    } catch (const std::exception &) {
    }
    throw StateError(damaged);
}

void StoredCredentialsFile::write(const StoredCredentials &credentials) const
{
    // Beside the target, so the rename stays within one file system.
    const QString temporary = _path + QStringLiteral(".tmp");
    // NewOnly refuses an existing file, so a leftover of an interrupted write has to go first.
    QFile::remove(temporary);
    QFile file(temporary);
    // Created owner-only from the start: the token must never be readable by others, not even
    // for a moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw StateError(QStringLiteral("No se pudo guardar la credencial: ") + file.errorString());
    }
    const std::string text = toJson(credentials).dump(2);
    // A short write or a failed flush, as on a full disk, counts as not written.
    const bool written =
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.flush();
    file.close();
    // The rename runs only after a complete write, so a partial file never replaces the good one.
    if (!written
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(_path).constData()) != 0) {
        QFile::remove(temporary);
        throw StateError(QStringLiteral("No se pudo guardar la credencial en ") + _path);
    }
}

// A name of blanks alone counts as none, and without a server there is no account to name.
std::optional<QString> StoredCredentials::accountBusinessName() const
{
    const QString name = organizationName.trimmed();
    if (!hasServer() || name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

// Organisation name, address and token stay empty. A register id ending in `7KQ` gives the receipt
// prefix `C7KQ`.
StoredCredentials newLocalCredentials(UlidGenerator &ids)
{
    StoredCredentials credentials;
    credentials.branchName = QStringLiteral("Sucursal principal");
    credentials.registerName = QStringLiteral("Caja 1");
    credentials.identity.organizationId = ids.next();
    credentials.identity.branchId = ids.next();
    credentials.identity.registerId = ids.next();
    credentials.identity.userId = ids.next();
    // Random tail of the register id: two offline registers of one business rarely share a prefix.
    credentials.identity.receiptPrefix =
        QStringLiteral("C") + credentials.identity.registerId.right(3).toUpper();
    return credentials;
}
