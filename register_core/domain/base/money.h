#pragma once

#include <QString>
#include <QtGlobal>

#include <span>
#include <vector>

// Money is a signed count of cents of the primary currency; prices include tax.

// The quotient rounded to the nearest integer, halves away from zero. Throws ArgumentError on 0.
qint64 roundedDivision(qint64 numerator, qint64 denominator);

// Spreads an amount over weights by largest remainder (ties to the lower index); no share ever
// exceeds its weight. Throws ArgumentError on a negative amount or weight, or an amount above the
// weights' total (unless that total is 0, when nothing is spread).
std::vector<qint64> prorate(qint64 amount, const std::vector<qint64> &weights);
// The same into caller-owned storage of one share per weight, for loops that run on every pricing.
void prorateInto(qint64 amount, std::span<const qint64> weights, std::span<qint64> shares);

// The nearest whole number of cents, halves away from zero, of the double value times 100.
qint64 centsFromPesos(double pesos);

// "$1,234.56", "-$0.05": the short money text of the domain's own labels.
QString formatCents(qint64 cents);

// Basis points as a percentage text: "12%", "12.5%", "12.05%", "0.05%".
QString percentText(qint64 basisPoints);

// The nearest integer of a double, halves away from zero, held within the 64-bit range (NaN is 0), so a
// wild figure from outside can never become undefined behaviour. Inline: pricing rounds every line.
qint64 roundToInt64Slow(double value);
inline qint64 roundToInt64(double value)
{
    // Below 2^52 the difference to the truncated value is exact; above it every double is whole.
    if (value > -4503599627370496.0 && value < 4503599627370496.0) {
        const qint64 whole = static_cast<qint64>(value);
        const double fraction = value - static_cast<double>(whole);
        return fraction >= 0.5 ? whole + 1 : (fraction <= -0.5 ? whole - 1 : whole);
    }
    return roundToInt64Slow(value);
}
// The whole part of a double, held within the 64-bit range (NaN is 0).
qint64 truncateToInt64(double value);
