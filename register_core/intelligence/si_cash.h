#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Amounts a customer may hand over for `total` centavos, ascending, at most `limit` of them: the
// total itself, each denomination's first multiple that reaches it, and each denomination not below
// it. Coins are left out of large totals and far-off bills of small ones; the total itself always
// stays. Nothing for a total below one centavo.
std::vector<std::int64_t> cashOptions(std::int64_t total, const std::vector<std::int64_t> &denominations,
                                      int limit);

// Change in the fewest pieces, largest first, as (denomination, count); a rest no denomination
// covers comes last as (rest, 1). Nothing for no change.
std::vector<std::pair<std::int64_t, std::int64_t>>
changeBreakdown(std::int64_t change, const std::vector<std::int64_t> &denominations);

// Where an amount stands among 50, 100, 200, 500 and 1000 pesos: 0 below the first, 5 from the last.
int amountBucket(std::int64_t amount);
