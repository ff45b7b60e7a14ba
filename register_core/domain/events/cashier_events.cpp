/*
 * Reads a saved cashier from an event payload, combining required members, optional ones with
 * defaults, and lists. Entries of the wrong type inside a list are skipped, while a member that
 * should be a list and is not one stops the reading with a TypeError. The result is a local value,
 * so a failure passes nothing partial on.
 */
#include "domain/events/cashier_events.h"

#include "domain/base/errors.h"

#include <algorithm>

namespace {

CashierPermissionSet cashierPermissionsOf(const Json &payload)
{
    CashierPermissionSet permissions;
    const auto found = payload.find("permissions");
    // Missing and null both mean no permissions here, unlike the id lists, where the two differ.
    if (found == payload.end() || found->is_null()) {
        return permissions;
    }
    if (!found->is_array()) {
        throw TypeError(QStringLiteral("permissions"), QStringLiteral("«permissions» no es una lista"));
    }
    for (const Json &item : *found) {
        if (!item.is_string()) {
            continue;
        }
        const QString name = QString::fromStdString(item.get<std::string>());
        for (CashierPermission permission : cashierPermissions) {
            // The search keeps a repeated name from adding its permission twice. The result
            // follows the order of the payload.
            if (cashierPermissionKey(permission) == name
                && std::find(permissions.begin(), permissions.end(), permission) == permissions.end()) {
                permissions.push_back(permission);
            }
        }
    }
    return permissions;
}

CashierIdList cashierIdListOf(const Json &payload, const char *key)
{
    CashierIdList list;
    const auto found = payload.find(key);
    if (found == payload.end()) {
        return list;
    }
    // Set before the null check, because null must count as present: it gives present with no ids,
    // the sign to clear the stored list.
    list.present = true;
    if (found->is_null()) {
        return list;
    }
    if (!found->is_array()) {
        throw TypeError(QString::fromLatin1(key),
                        QStringLiteral("«%1» no es una lista").arg(QString::fromLatin1(key)));
    }
    QStringList ids;
    for (const Json &item : *found) {
        if (item.is_string()) {
            ids.append(QString::fromStdString(item.get<std::string>()));
        }
    }
    // Assigned even when no entry was text, so [] and [7] both give an empty list, which is
    // distinct from the unset ids of null.
    list.ids = std::move(ids);
    return list;
}

std::optional<QString> trimmedName(const std::optional<QString> &text)
{
    // A blank text becomes an empty one and not an absent one.
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

} // namespace

CashierSaved CashierSaved::fromJson(const Json &payload)
{
    // Comes first, since the reads below look members up by key.
    if (!payload.is_object()) {
        throw TypeError(QStringLiteral("payload"), QStringLiteral("El contenido del evento no es un objeto"));
    }
    CashierSaved saved;
    saved.cashierId = jsonString(payload, "cashierId");
    saved.name = jsonString(payload, "name").trimmed();
    saved.createdAt = jsonTimestamp(payload, "createdAt");
    saved.role = cashierRoleFromKey(jsonOptionalString(payload, "role").value_or(QString()));
    // A payload without this member describes an active cashier.
    saved.active = jsonOptionalBool(payload, "active").value_or(true);
    saved.pinVerifier = jsonOptionalString(payload, "pinVerifier");
    saved.permissions = cashierPermissionsOf(payload);
    saved.locale = jsonOptionalString(payload, "locale");
    saved.mustChangePin = jsonOptionalBool(payload, "mustChangePin").value_or(false);
    saved.personNumber = jsonOptionalInt(payload, "personNumber");
    saved.branchIds = cashierIdListOf(payload, "branchIds");
    saved.registerIds = cashierIdListOf(payload, "registerIds");
    saved.givenNames = trimmedName(jsonOptionalString(payload, "givenNames"));
    saved.surnames = trimmedName(jsonOptionalString(payload, "surnames"));
    return saved;
}
