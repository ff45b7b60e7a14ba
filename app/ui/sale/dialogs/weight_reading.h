#pragma once

#include "hardware/scale.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Takes one reading of the configured scale; `readConfiguredScale` in the register, a fake in tests.
using ScaleReader = std::function<QCoro::Task<ScaleReading>(ScaleSettings settings)>;

// A weight in kilograms in the unit a product is sold by; none for a unit the scale cannot give.
std::optional<double> kilogramsInUnit(const QString &unit, double kilograms);

// What a reading puts in the field or says instead.
struct WeightReadingOutcome
{
    std::optional<QString> fieldText{};
    std::optional<QString> error{};
};

// A stable positive reading fills the field (whole grams for "g", three decimals otherwise).
WeightReadingOutcome weightReadingOutcome(const QString &unit, const ScaleReading &reading);
// The message for a reading that failed: a silent scale apart from every other failure.
QString scaleFailureText(const std::exception_ptr &failure);

// A typed quantity above 0, read by the register's one rule for typed numbers.
std::optional<double> typedQuantity(const QString &text);
