/*
 * Formats quantities for display, with a unit label chosen from the unit key. Measured units keep
 * three fixed decimals, as in "1.500 kg"; any other key counts as pieces, with needless zeros
 * trimmed.
 */
#include "domain/catalog/unit_quantity.h"

#include <cmath>

QString quantityCountText(double quantity)
{
    return trimmedQuantityText(quantity, 3);
}

QString trimmedQuantityText(double quantity, int decimals)
{
    QString text = QString::number(quantity, 'f', decimals);
    // Without a decimal point the zeros are significant: trimming would turn "10" into "1".
    if (!text.contains(QLatin1Char('.'))) {
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    // A small negative such as -0.0001 prints as "-0.000" and trims to "-0", so the sign is
    // dropped here.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

bool isMeasuredUnit(const QString &unitKey)
{
    return unitKey == QLatin1String("kg") || unitKey == QLatin1String("liter");
}

QString unitShortOf(const QString &unitKey)
{
    if (unitKey == QLatin1String("kg")) {
        return unitKey;
    }
    return unitKey == QLatin1String("liter") ? QStringLiteral("L") : QStringLiteral("pzas");
}

QString quantityWithUnit(double quantity, const QString &unitKey)
{
    if (isMeasuredUnit(unitKey)) {
        return QString::number(quantity, 'f', 3) + QLatin1Char(' ') + unitShortOf(unitKey);
    }
    const QString count = quantityCountText(quantity);
    // The singular is decided on the formatted text, so 1.0001 shows as "1 pieza".
    return count + (count == QLatin1String("1") ? QStringLiteral(" pieza") : QStringLiteral(" piezas"));
}
