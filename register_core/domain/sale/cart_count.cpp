#include "domain/sale/cart_count.h"

#include "domain/catalog/unit_quantity.h"
#include "domain/sale/cart.h"

#include <QStringList>

#include <cmath>

int piecesIn(const Cart &cart)
{
    double sum = 0;
    for (const SaleLine &line : cart.lines()) {
        sum += line.product().isBulk() ? 1.0 : line.quantity;
    }
    return static_cast<int>(std::round(sum));
}

QString cartCountText(const Cart &cart)
{
    double kilograms = 0;
    double litres = 0;
    for (const SaleLine &line : cart.lines()) {
        const QString &unit = line.product().unit;
        if (!isMeasuredUnit(unit)) {
            return quantityWithUnit(piecesIn(cart), QStringLiteral("unit"));
        }
        (unit == QLatin1String("kg") ? kilograms : litres) += line.quantity;
    }
    if (cart.isEmpty()) {
        return quantityWithUnit(0, QStringLiteral("unit"));
    }
    QStringList parts;
    if (kilograms > 0 || litres <= 0) {
        parts << quantityWithUnit(kilograms, QStringLiteral("kg"));
    }
    if (litres > 0) {
        parts << quantityWithUnit(litres, QStringLiteral("liter"));
    }
    return parts.join(QStringLiteral(" · "));
}
