#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <optional>

// What one whole unit of a foreign currency is worth: 17.25 pesos per dollar is a rate of 1725.
struct ExchangeRate
{
    QString currency;
    qint64 rate = 0; // primary cents per foreign unit

    Json toJson() const;
    QString toString() const;

    bool operator==(const ExchangeRate &) const = default;
};

// A shift's rate with the instant it was typed, when that is known.
struct CapturedRate
{
    ExchangeRate rate;
    std::optional<Timestamp> capturedAt;

    bool operator==(const CapturedRate &) const = default;
};
