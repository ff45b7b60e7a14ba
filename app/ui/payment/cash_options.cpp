/*
 * Splits change greedily, taking as many of each denomination as fit, from the largest down.
 */
#include "ui/payment/cash_options.h"

#include <algorithm>

std::vector<std::pair<qint64, int>> changeBreakdown(qint64 change, const std::vector<qint64> &denominations)
{
    std::vector<qint64> sorted = denominations;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::vector<std::pair<qint64, int>> pieces;
    qint64 rest = change;
    for (const qint64 denomination : sorted) {
        // Skipping values of zero or less also protects the division below.
        if (denomination <= 0 || rest < denomination) {
            continue;
        }
        pieces.emplace_back(denomination, static_cast<int>(rest / denomination));
        rest %= denomination;
    }
    if (rest > 0) {
        pieces.emplace_back(rest, 1);
    }
    return pieces;
}
