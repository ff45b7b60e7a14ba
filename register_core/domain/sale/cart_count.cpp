/*
 * Counts what a cart holds, once as a single number and once as a caption split by pieces,
 * kilograms and litres. The number relies on the product's isBulk, the caption on its unit.
 */
#include "domain/sale/cart_count.h"

#include "domain/catalog/unit_quantity.h"
#include "domain/sale/cart.h"

#include <QStringList>

#include <cmath>

int piecesIn(const Cart &cart)
{
    double sum = 0;
    for (const SaleLine &line : cart.lines()) {
        // Three cans and 0.250 kg of a bulk product count as 4.
        sum += line.product().isBulk() ? 1.0 : line.quantity;
    }
    return static_cast<int>(std::round(sum));
}

QString cartCountText(const Cart &cart)
{
    double pieces = 0;
    double kilograms = 0;
    double litres = 0;
    for (const SaleLine &line : cart.lines()) {
        const QString &unit = line.product().unit;
        // Any measured unit other than kg is added to the litres.
        if (!isMeasuredUnit(unit)) {
            pieces += line.quantity;
        } else {
            (unit == QLatin1String("kg") ? kilograms : litres) += line.quantity;
        }
    }
    QStringList parts;
    const bool weighed = kilograms > 0 || litres > 0;
    // An empty cart still shows a count of zero pieces, while one with only measured goods leaves
    // the pieces out.
    if (pieces > 0 || !weighed) {
        parts << quantityWithUnit(static_cast<double>(std::llround(pieces)), QStringLiteral("unit"));
    }
    if (kilograms > 0 || (weighed && litres <= 0)) {
        parts << quantityWithUnit(kilograms, QStringLiteral("kg"));
    }
    if (litres > 0) {
        parts << quantityWithUnit(litres, QStringLiteral("liter"));
    }
    return parts.join(QStringLiteral(" · "));
}
