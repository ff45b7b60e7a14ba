#pragma once

#include "domain/base/json.h"
#include "domain/customers/customer.h"

#include <QString>

#include <optional>

// The "customer.saved" payload: the names trimmed and written only when not blank, the phone and
// the tax id only when not empty, the credit limit always.
Json customerSavedPayload(const Customer &customer);

// A "customer.saved" payload as the customer ledger reads it. The id and the name are required
// (TypeError naming the key); the other texts take any present value trimmed (a number as its
// text), and the credit limit is a lenient number, 0 when it is missing or not a number.
struct CustomerSavedReading
{
    QString customerId;
    QString name;
    std::optional<QString> givenNames;
    std::optional<QString> surnames;
    std::optional<QString> phone;
    std::optional<QString> taxId;
    qint64 creditLimit = 0;

    static CustomerSavedReading fromJson(const Json &payload);
};
