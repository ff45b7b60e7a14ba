#pragma once

#include "domain/catalog/product.h"

#include <QString>
#include <QtGlobal>

// The quantity of a product that an amount of money buys. When that quantity reaches the wholesale
// minimum, the amount is divided again by the wholesale price, as long as the larger quantity is
// still priced at wholesale; 0 for no amount or a product without a price.
double quantityForAmount(const Product &product, qint64 cents);

// A quantity with exactly three decimals and its unit: half a kilogram reads "0.500 kg".
QString formatBulkQuantity(const QString &unit, double quantity);

// An amount as the cashier would type it: whole pesos without decimals ("20"), else with two
// ("20.50").
QString typedAmountText(qint64 cents);
