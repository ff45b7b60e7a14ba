#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/business/cashier.h"

#include <QString>
#include <QStringList>

#include <optional>

// A list of branch or register ids in a "cashier.saved" payload. Absent leaves the stored list as
// it is; present with null clears it; a list keeps only its texts.
struct CashierIdList
{
    bool present = false;
    std::optional<QStringList> ids;
};

// A "cashier.saved" payload as the cashier store reads it. The payload must be an object with the id,
// the name and the creation time (TypeError naming the key); the name and the name parts are trimmed;
// an unknown role reads as a plain cashier, unknown permission names are dropped, and permissions or
// id lists that are not lists (nor null) are refused.
struct CashierSaved
{
    QString cashierId;
    QString name;
    Timestamp createdAt;
    CashierRole role = CashierRole::cashier;
    bool active = true;
    std::optional<QString> pinVerifier;
    CashierPermissionSet permissions;
    std::optional<QString> locale;
    bool mustChangePin = false;
    std::optional<qint64> personNumber;
    CashierIdList branchIds;
    CashierIdList registerIds;
    std::optional<QString> givenNames;
    std::optional<QString> surnames;

    static CashierSaved fromJson(const Json &payload);
};
