/*
 * Suggests the cash a customer may hand over, splits change into pieces and sorts amounts into
 * size classes. All three work on whole centavos and keep no state, and the denominations may come
 * in any order.
 */
#include "intelligence/si_cash.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

// Nobody pays a large amount in coins.
constexpr std::int64_t largestCoin = 999;
constexpr std::int64_t coinFreeFrom = 2001;
constexpr std::int64_t farMargin = 50000;

} // namespace

std::vector<std::int64_t> cashOptions(std::int64_t total, const std::vector<std::int64_t> &denominations,
                                      int limit)
{
    if (total < 1 || limit < 1) {
        return {};
    }
    // The fixed margin rules for small totals and the factor of five above 12500: a total of 100
    // allows up to 50100, one of 20000 up to 100000.
    const std::int64_t ceiling = std::max(5 * total, total + farMargin);
    std::vector<std::int64_t> options{total};
    const auto offer = [&](std::int64_t option) {
        if (option <= ceiling && std::find(options.begin(), options.end(), option) == options.end()) {
            options.push_back(option);
        }
    };
    for (const std::int64_t denomination : denominations) {
        if (denomination < 1 || (total >= coinFreeFrom && denomination <= largestCoin)) {
            continue;
        }
        // Rounds up to a multiple: 12345 with a denomination of 5000 gives 15000. An exact
        // multiple gives the total again, which offer drops as a duplicate.
        offer((total + denomination - 1) / denomination * denomination);
        if (denomination >= total) {
            offer(denomination);
        }
    }
    std::sort(options.begin(), options.end());
    // No option is below the total, so after the sort the total stands first and survives any cut.
    if (options.size() > static_cast<std::size_t>(limit)) {
        options.resize(static_cast<std::size_t>(limit));
    }
    return options;
}

std::vector<std::pair<std::int64_t, std::int64_t>>
changeBreakdown(std::int64_t change, const std::vector<std::int64_t> &denominations)
{
    std::vector<std::int64_t> sorted = denominations;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    std::int64_t rest = change;
    for (const std::int64_t denomination : sorted) {
        // Skipping zero here also protects the division below. A negative change fails this test
        // for each denomination and ends with no pieces.
        if (denomination <= 0 || rest < denomination) {
            continue;
        }
        pieces.emplace_back(denomination, rest / denomination);
        rest %= denomination;
    }
    if (rest > 0) {
        pieces.emplace_back(rest, 1);
    }
    return pieces;
}

int amountBucket(std::int64_t amount)
{
    // An amount equal to a bound belongs to the class above it: 4999 gives 0 and 5000 gives 1.
    static constexpr std::array<std::int64_t, 5> bounds{5000, 10000, 20000, 50000, 100000};
    return static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), amount) - bounds.begin());
}
