/*
 * Turns scale readings and typed text into field text, a quantity or a message for the cashier,
 * keeping no state between calls.
 */
#include "ui/sale/dialogs/weight_reading.h"

#include "domain/base/typed_number.h"

#include <cmath>

std::optional<double> kilogramsInUnit(const QString &unit, double kilograms)
{
    if (unit == QLatin1String("kg")) {
        return kilograms;
    }
    if (unit == QLatin1String("g")) {
        return kilograms * 1000.0;
    }
    return std::nullopt;
}

WeightReadingOutcome weightReadingOutcome(const QString &unit, const ScaleReading &reading)
{
    const std::optional<double> value = kilogramsInUnit(unit, reading.weightKg);
    // Movement is tested before the value, so an unsettled zero is reported as moving.
    if (!reading.stable) {
        return {.error = QStringLiteral("La báscula se está moviendo; espera a que se estabilice")};
    }
    // A negative weight and a unit without a conversion get this message too.
    if (!value || *value <= 0) {
        return {.error = QStringLiteral("La báscula marca cero")};
    }
    // A reading of 0.3504 kg becomes "350" for "g" and "0.350" for "kg".
    if (unit == QLatin1String("g")) {
        return {.fieldText = QString::number(static_cast<qint64>(std::round(*value)))};
    }
    return {.fieldText = QString::number(*value, 'f', 3)};
}

QString scaleFailureText(const std::exception_ptr &failure)
{
    // Rethrowing lets the catch clauses sort the failure by type; the pointer must hold an
    // exception.
    try {
        std::rethrow_exception(failure);
    } catch (const ScaleTimeout &) {
        return QStringLiteral("La báscula no contesta. Captura el peso a mano.");
    } catch (...) {
        return QStringLiteral("No se pudo leer la báscula. Captura el peso a mano.");
    }
}

std::optional<double> typedQuantity(const QString &text)
{
    const TypedNumber number = readTypedQuantity(text);
    // The finite test is needed because NaN would slip through the comparison with 0.
    if (!number.value || !std::isfinite(*number.value) || *number.value <= 0) {
        return std::nullopt;
    }
    return number.value;
}
