#pragma once

#include "domain/base/json.h"

#include <QString>

// One branch of the business, as the server lists it.
struct Branch
{
    QString id;
    QString name;
    QString receiptPrefix;
    bool isDefault = false;
    // The branch of this register.
    bool isMine = false;

    // "id", "name" and "receiptPrefix" are required texts; the flags read as false when absent.
    static Branch fromJson(const Json &json);
    // The name followed by the receipt prefix in parentheses.
    QString toText() const { return name + QStringLiteral(" (") + receiptPrefix + QLatin1Char(')'); }

    bool operator==(const Branch &) const = default;
};
