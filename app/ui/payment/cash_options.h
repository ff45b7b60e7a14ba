#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// The cash amounts a customer is likely to hand over for an amount: the amount itself, and for each
// denomination the amount rounded up to it and the denomination itself when it covers the amount.
// Coins (999 cents or less) are skipped for amounts of 2001 and more, and nothing beyond the larger
// of five times the amount and the amount plus 500.00 is offered. Increasing, at most `count`.
std::vector<qint64> cashOptions(qint64 amount, const std::vector<qint64> &denominations, int count);

// Change in the fewest pieces, largest first, as (denomination, count); a rest no denomination
// covers comes last as (rest, 1).
std::vector<std::pair<qint64, int>> changeBreakdown(qint64 change, const std::vector<qint64> &denominations);
