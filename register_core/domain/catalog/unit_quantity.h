#pragma once

#include <QString>

// How a quantity reads beside the unit its product is sold by, so that what is weighed or measured
// never reads as pieces.

// A count with up to three decimals, trailing zeros dropped: "3", "2.5", "0.125".
QString quantityCountText(double quantity);
// A quantity with at most `decimals` decimals, its trailing zeros dropped and then a point left bare:
// 6.001 at two decimals reads "6", never "6." nor "6.00"; a zero below nothing reads "0", not "-0".
QString trimmedQuantityText(double quantity, int decimals);

// Sold by weight or volume: "kg" or "liter".
bool isMeasuredUnit(const QString &unitKey);
// The short unit after a figure in lists and facts: "kg", "L" for litres, "pzas" for what is counted.
QString unitShortOf(const QString &unitKey);
// A quantity with its unit as a sentence says it: a weight or volume with three decimals ("0.500 kg",
// "1.000 L"); anything counted as a number without decimals when whole ("1 pieza", "3 piezas",
// "2.5 piezas").
QString quantityWithUnit(double quantity, const QString &unitKey);
