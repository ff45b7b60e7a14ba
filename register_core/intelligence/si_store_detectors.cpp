/*
 * Five independent rules that turn purchase, supplier, stock and ticket figures into findings.
 * Each runs through its thresholds in turn and returns nothing at the first one missed, so a
 * filled result means that all of them held. The early checks also protect the later steps, since
 * they rule out empty groups and zero divisors. No state outlives a call, and the rules can run in
 * any order.
 */
#include "intelligence/si_store_detectors.h"

#include "intelligence/si_rounding.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Whole days from `from` to `to`, truncated toward zero.
std::int64_t wholeDaysBetween(SiInstant from, SiInstant to)
{
    return std::chrono::duration_cast<std::chrono::days>(to - from).count();
}

// Ratios of rates compared with a little slack, so that a figure exactly at its limit counts as
// reaching it whatever the binary fractions make of it.
constexpr double rateSlack = 1e-9;

// Running totals of one side of the small and bulk split; `last` stays empty until the first
// purchase is added.
struct LotGroup
{
    double quantity = 0.0;
    double cost = 0.0;
    int count = 0;
    std::optional<SiInstant> last;

    void add(const SiPurchase &purchase)
    {
        quantity += purchase.quantity;
        // Adds the cost per unit, not the cost of the lot, so cost / count weighs each delivery
        // equally whatever its size.
        cost += static_cast<double>(purchase.unitCost);
        ++count;
        last = last ? std::max(*last, purchase.at) : purchase.at;
    }
};

} // namespace

// Splits the purchases at the midpoint between the smallest and largest quantity, then compares
// the averages. Lots of 10, 10, 40 and 40 split at 25; with unit costs of 100 and 90, 9000 against
// 9700 passes, and at 2 units a day a bulk lot covers 20 days.
std::optional<SiVolumeSaving> volumeSaving(const std::vector<SiPurchase> &purchases, SiInstant now,
                                           std::optional<int> shelfLifeDays, double dailyRate)
{
    if (purchases.size() < 4 || !(dailyRate > 0.0)) {
        return std::nullopt;
    }
    const auto [smallest, largest] =
        std::minmax_element(purchases.begin(), purchases.end(),
                            [](const SiPurchase &a, const SiPurchase &b) { return a.quantity < b.quantity; });
    const double midpoint = (smallest->quantity + largest->quantity) / 2.0;
    LotGroup small;
    LotGroup bulk;
    const SiPurchase *newest = &purchases.front();
    for (const SiPurchase &purchase : purchases) {
        (purchase.quantity < midpoint ? small : bulk).add(purchase);
        if (purchase.at > newest->at) {
            newest = &purchase;
        }
    }
    // When all quantities are equal the midpoint equals them, every purchase lands in `bulk` and
    // the rule ends here. Past this point both counts are nonzero and both `last` values are set.
    if (small.count < 1 || bulk.count < 2) {
        return std::nullopt;
    }
    const double bulkQuantity = bulk.quantity / bulk.count;
    const double smallQuantity = small.quantity / small.count;
    const std::optional<std::int64_t> bulkCost = roundHalfAwayFromZero(bulk.cost / bulk.count);
    const std::optional<std::int64_t> smallCost = roundHalfAwayFromZero(small.cost / small.count);
    if (!bulkCost || !smallCost) {
        return std::nullopt;
    }
    // Whole centavos compared as whole numbers: 0.97 × a cost is exact that way.
    if (bulkQuantity < 1.5 * smallQuantity || *bulkCost * 100 > *smallCost * 97) {
        return std::nullopt;
    }
    // The second difference is signed: a small purchase older than the last bulk one gives a
    // negative figure and passes.
    if (wholeDaysBetween(*bulk.last, now) > 90 || wholeDaysBetween(*bulk.last, *small.last) > 60) {
        return std::nullopt;
    }
    // Speaks only while the latest purchase is clearly below the bulk size; an owner who just
    // bought in bulk has nothing to learn.
    if (!(newest->quantity < 0.8 * bulkQuantity)) {
        return std::nullopt;
    }
    // A bulk lot must sell within 30 days and within 70% of a known shelf life: 20 days of life
    // allow 14 days of cover.
    const double coverDays = bulkQuantity / dailyRate;
    if (coverDays > 30.0 || (shelfLifeDays && coverDays > 0.7 * *shelfLifeDays)) {
        return std::nullopt;
    }
    return SiVolumeSaving{*bulkCost, bulkQuantity, *smallCost, smallQuantity};
}

std::optional<SiBetterSupplier> betterSupplier(std::vector<SiSupplierQuote> quotes, SiInstant now)
{
    if (quotes.size() < 2) {
        return std::nullopt;
    }
    // Puts the latest delivery first, which makes it the current supplier. The references taken
    // below point into `quotes`, so the sort has to come before them.
    std::stable_sort(quotes.begin(), quotes.end(), [](const SiSupplierQuote &a, const SiSupplierQuote &b) {
        return a.lastDelivery > b.lastDelivery;
    });
    const SiSupplierQuote &current = quotes.front();
    const SiSupplierQuote *best = nullptr;
    for (auto quote = quotes.begin() + 1; quote != quotes.end(); ++quote) {
        // A candidate must cost at least 5% less: against 1000, 950 passes and 951 does not.
        if (quote->deliveries < 2 || wholeDaysBetween(quote->lastDelivery, now) > 120
            || quote->unitCost * 100 > current.unitCost * 95) {
            continue;
        }
        // An unknown fill rate does not exclude a supplier; a known one must reach 0.85 and trail
        // the current supplier's by no more than 0.1.
        if (quote->fillRate
            && (*quote->fillRate < 0.85 - rateSlack
                || (current.fillRate && *quote->fillRate < *current.fillRate - 0.1 - rateSlack))) {
            continue;
        }
        if (quote->onTimeRate && current.onTimeRate
            && *quote->onTimeRate < *current.onTimeRate - 0.15 - rateSlack) {
            continue;
        }
        // The strict comparison leaves equal costs with the supplier that delivered more recently.
        if (best == nullptr || quote->unitCost < best->unitCost) {
            best = &*quote;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return SiBetterSupplier{*best, current, current.unitCost - best->unitCost};
}

// Nets found units against lost ones: adjustments of -4, -3 and +1 give two negatives and 6 units
// lost. At a unit cost of 1000 with 100 units sold, that is a value of 6000 and 6%, past both
// limits.
std::optional<SiShrink> unexplainedShrink(std::int64_t unitCost, const std::vector<double> &adjustments,
                                          double unitsSold)
{
    int negatives = 0;
    double sum = 0.0;
    for (const double delta : adjustments) {
        negatives += delta < 0.0 ? 1 : 0;
        sum += delta;
    }
    const double unitsLost = -sum;
    if (negatives < 2 || unitsLost < 3.0 || unitCost <= 0 || !(unitsSold > 0.0)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> value =
        roundHalfAwayFromZero(unitsLost * static_cast<double>(unitCost));
    const std::optional<std::int64_t> percent = roundHalfAwayFromZero(unitsLost / unitsSold * 100.0);
    if (!value || !percent || unitsLost < 0.05 * unitsSold || *value < 5000) {
        return std::nullopt;
    }
    // The cap keeps the percentage within int when very few units were sold.
    return SiShrink{negatives, unitsLost, *value,
                    static_cast<int>(std::min<std::int64_t>(*percent, 1'000'000))};
}

std::optional<SiCannibalization> cannibalization(const SiCannibalizationCounts &counts)
{
    if (counts.relatedBefore < 14.0 || !(counts.promotedBefore > 0.0) || !(counts.trafficBefore > 0.0)
        || !(counts.trafficDuring > 0.0)) {
        return std::nullopt;
    }
    // Shop traffic corrects for busier or quieter periods; the clamp stops an extreme swing from
    // dominating the expectation.
    const double ratio = std::clamp(counts.trafficDuring / counts.trafficBefore, 0.5, 2.0);
    if (counts.promotedDuring < counts.promotedBefore * ratio * 1.3) {
        return std::nullopt;
    }
    const double expected = counts.relatedBefore * ratio;
    const double unitsLost = expected - counts.relatedDuring;
    if (unitsLost < 0.25 * expected) {
        return std::nullopt;
    }
    // The drop in standard deviations, treating sales as Poisson counts. With 40 units before, 20
    // during and a ratio of 1, z is 20 / √60, about 2.58, which just passes.
    const double z = unitsLost / std::sqrt(counts.relatedDuring + expected * ratio);
    if (!(z >= 2.5)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> marginLost =
        roundHalfAwayFromZero(static_cast<double>(counts.relatedMargin) * unitsLost);
    // What the promotion earned beyond the promoted product's usual margin at this traffic; it may
    // be negative, and then any positive loss passes the test below.
    const std::optional<std::int64_t> gain =
        roundHalfAwayFromZero(static_cast<double>(counts.promotionMargin) * counts.promotedDuring
                              - static_cast<double>(counts.promotedMargin) * counts.promotedBefore * ratio);
    const std::optional<std::int64_t> dropPct = roundHalfAwayFromZero(unitsLost / expected * 100.0);
    if (!marginLost || !gain || !dropPct || *marginLost <= 0
        || static_cast<double>(*marginLost) < 0.5 * static_cast<double>(*gain)) {
        return std::nullopt;
    }
    return SiCannibalization{static_cast<int>(*dropPct), unitsLost, *marginLost, *gain};
}

std::optional<SiSlowHours> slowHours(const std::vector<std::int64_t> &counts)
{
    constexpr int days = 28;
    if (counts.size() != 24) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    std::vector<int> active;
    for (int hour = 0; hour < 24; ++hour) {
        total += counts[hour];
        // At least one ticket every three days.
        if (static_cast<double>(counts[hour]) >= days / 3.0) {
            active.push_back(hour);
        }
    }
    if (total < 300 || active.size() < 6) {
        return std::nullopt;
    }
    // Opening and closing hours are never slow: they are short by nature.
    const std::vector<int> inner(active.begin() + 1, active.end() - 1);
    std::optional<int> start;
    std::int64_t fewest = 0;
    for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
        // Hours next to each other in the list may have an inactive hour between them on the
        // clock; such a pair is skipped.
        if (inner[i + 1] != inner[i] + 1) {
            continue;
        }
        const std::int64_t pair = counts[inner[i]] + counts[inner[i] + 1];
        // The earliest pair wins a tie.
        if (!start || pair < fewest) {
            start = inner[i];
            fewest = pair;
        }
    }
    if (!start) {
        return std::nullopt;
    }
    std::int64_t rest = 0;
    for (const int hour : active) {
        rest += hour == *start || hour == *start + 1 ? 0 : counts[hour];
    }
    const double slowRate = static_cast<double>(fewest) / 2.0 / days;
    const double restRate = static_cast<double>(rest) / static_cast<double>(active.size() - 2) / days;
    if (slowRate > 0.5 * restRate) {
        return std::nullopt;
    }
    return SiSlowHours{*start, restRate, slowRate};
}
