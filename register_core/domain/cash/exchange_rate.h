#pragma once

#include "domain/base/json.h"

#include <QString>

// What one whole unit of a foreign currency is worth: 17.25 pesos per dollar is a rate of 1725.
struct ExchangeRate
{
    QString currency;
    qint64 rate = 0; // primary cents per foreign unit

    Json toJson() const;
    QString toString() const;

    bool operator==(const ExchangeRate &) const = default;
};
