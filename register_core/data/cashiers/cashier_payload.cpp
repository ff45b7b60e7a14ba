/*
 * Builds the JSON for one cashier from the stored row. Absent optional values are generally left
 * out, though a missing locale travels as an explicit null.
 */
#include "cashier_payload.h"

#include "data/cashiers/cashier_rows.h"

#include <algorithm>

namespace {

Json textList(const QStringList &texts)
{
    // Starts as an array so that an empty list is written as [] and not as null.
    Json list = Json::array();
    for (const QString &text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

// Older rows may hold a creation time in another ISO form; anything unreadable travels as stored.
std::string canonicalTime(const QString &stored)
{
    try {
        return Timestamp::parseIso(stored).toIso().toStdString();
    } catch (const std::exception &) {
        return stored.toStdString();
    }
}

} // namespace

Json cashierSavedPayload(const CashierRow &row)
{
    const Cashier &cashier = row.cashier;
    Json payload = Json::object();
    payload["cashierId"] = cashier.id.toStdString();
    payload["name"] = cashier.name.toStdString();
    // Surnames travel only beside given names, as an empty text when missing; otherwise the full
    // name stands alone.
    if (cashier.givenNames && !cashier.givenNames->isEmpty()) {
        payload["givenNames"] = cashier.givenNames->toStdString();
        payload["surnames"] = cashier.surnames.value_or(QString()).toStdString();
    }
    payload["role"] = cashierRoleKey(cashier.role).toStdString();
    Json permissions = Json::array();
    // Walks the fixed list of permissions, not the cashier's own, so the same set gives the same
    // array whatever its stored order or repeats.
    for (CashierPermission permission : cashierPermissions) {
        if (std::find(cashier.permissions.begin(), cashier.permissions.end(), permission)
            != cashier.permissions.end()) {
            permissions.push_back(cashierPermissionKey(permission).toStdString());
        }
    }
    payload["permissions"] = permissions;
    payload["locale"] = cashier.locale ? Json(cashier.locale->toStdString()) : Json(nullptr);
    payload["active"] = cashier.active;
    payload["createdAt"] = canonicalTime(row.createdAt);
    if (row.pinVerifier) {
        payload["pinVerifier"] = row.pinVerifier->toStdString();
    }
    payload["mustChangePin"] = cashier.mustChangePin;
    if (cashier.personNumber) {
        payload["personNumber"] = *cashier.personNumber;
    }
    // No list leaves the key out, while an empty list is sent as [], so a reader can tell the two
    // apart.
    if (cashier.branchIds) {
        payload["branchIds"] = textList(*cashier.branchIds);
    }
    if (cashier.registerIds) {
        payload["registerIds"] = textList(*cashier.registerIds);
    }
    return payload;
}
