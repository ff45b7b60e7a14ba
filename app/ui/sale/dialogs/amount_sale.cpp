/*
 * Turns an amount of money into a product quantity, and formats quantities and amounts as text.
 */
#include "ui/sale/dialogs/amount_sale.h"

double quantityForAmount(const Product &product, qint64 cents)
{
    if (cents <= 0 || product.price <= 0) {
        return 0;
    }
    const double atRegular = static_cast<double>(cents) / static_cast<double>(product.price);
    const qint64 tier = product.unitPriceFor(atRegular);
    if (tier != product.price && tier > 0) {
        const double atTier = static_cast<double>(cents) / static_cast<double>(tier);
        // With a price of 2000 and 1500 from 10 units, 20000 cents first buy 10, then 13.33, which
        // still costs 1500 each, so 13.33 is returned.
        if (product.unitPriceFor(atTier) == tier) {
            return atTier;
        }
    }
    return atRegular;
}

QString formatBulkQuantity(const QString &unit, double quantity)
{
    return QString::number(quantity, 'f', 3) + QLatin1Char(' ') + unit;
}

QString typedAmountText(qint64 cents)
{
    if (cents % 100 == 0) {
        return QString::number(cents / 100);
    }
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}
