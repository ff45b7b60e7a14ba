// The expiry markdown priced by simulating the riskiest lots' sales at each candidate price.
#include "intelligence/demand_model.h"
#include "intelligence/inventory_intelligence.h"
#include "intelligence/promo_bandit.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_markdown.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"

#include <array>
#include <cmath>

namespace {

// Must stay ascending and start with 0: the search stops at the first percent above the cap and
// takes the unsold units at 0 as its baseline.
constexpr std::array<int, 9> candidatePercents{0, 10, 15, 20, 25, 30, 40, 50, 60};
constexpr double urgentDays = 2.0;
// A discount must beat the full price by more than rounding noise.
constexpr double revenueTolerance = 0.000001;

// The lots whose stock is most likely left over: the horizon to their expiry and the units up to
// them.
struct WorstLot
{
    double days = 0.0;
    double units = 0.0;
};

// Judges each lot together with the lots listed before it: lots of 5 and 10 units are tested as 5
// units by the first expiry and 15 by the second.
WorstLot worstLotOf(const SiPortions &portions, const SiDemandForecast &forecast)
{
    WorstLot worst;
    // Starts below 0 so that the first lot is taken even when nothing is expected to be left over;
    // on a tie the earlier lot stays.
    double largest = -1.0;
    double units = 0.0;
    for (const SiPortion &portion : portions.portions) {
        units += portion.units;
        const double days = std::max(portion.daysLeft, 0.0);
        const double leftover =
            units > 0.0 ? forecast.horizon(forecast.day, days).expectedLeftover(units) : 0.0;
        if (leftover > largest) {
            largest = leftover;
            worst = {days, units};
        }
    }
    return worst;
}

// The expected unsold units when every day's demand is scaled by the price's pull.
double leftoverAt(const SiDemandForecast &forecast, const WorstLot &lot, double price, double regular,
                  double elasticity)
{
    if (!(lot.units > 0.0)) {
        return 0.0;
    }
    // At elasticity 2, a price cut from 100 to 80 scales demand by 0.8^−2, about 1.56.
    const double pull = std::pow(price / regular, -elasticity);
    return forecast.horizon(forecast.day, lot.days, pull).expectedLeftover(lot.units);
}

} // namespace

std::optional<SiPromotion> InventoryIntelligence::simulatedMarkdown(const SiProduct &product,
                                                                    const SiCategory &category,
                                                                    const SiExpiryRisk &risk,
                                                                    const SiDemandForecast &forecast,
                                                                    SiInstant now) const
{
    const std::optional<SiPortions> portions = expiryPortions(product, _knowledge, now);
    const bool urgent = risk.daysLeft <= urgentDays;
    const std::optional<std::int64_t> floor = floorPrice(product.cost, category, urgent);
    if (!portions || !floor || product.price <= 0) {
        return std::nullopt;
    }
    const WorstLot lot = worstLotOf(*portions, forecast);
    const std::int64_t raisedFloor = roundedUpFloor(*floor);
    const int largest = urgent ? 60 : 40;
    const double elasticity = elasticityFor(_model, product.id, category);
    const auto regular = static_cast<double>(product.price);

    // Below 0, so that the first candidate is taken even when its revenue is 0.
    double bestRevenue = -1.0;
    int bestPercent = 0;
    std::int64_t price = product.price;
    double baseline = 0.0;
    double leftover = 0.0;
    for (const int percent : candidatePercents) {
        if (percent > largest) {
            break;
        }
        const std::optional<std::int64_t> stepped =
            percent == 0 ? product.price : priceStepDown(product.price, percent);
        if (!stepped) {
            continue;
        }
        // A step that lands under the floor is lifted to the rounded-up floor; if that is no
        // longer below the regular price, the discount is skipped.
        const std::int64_t candidate = *stepped < *floor ? raisedFloor : *stepped;
        if (percent != 0 && candidate >= product.price) {
            continue;
        }
        const double unsold = leftoverAt(forecast, lot, static_cast<double>(candidate), regular, elasticity);
        if (percent == 0) {
            baseline = unsold;
        }
        // Price times expected sales: of 10 units, 4 unsold at 100 earn 600 and 1 unsold at 80
        // earns 720, so the discount wins.
        const double revenue = static_cast<double>(candidate) * (lot.units - unsold);
        if (revenue > bestRevenue + revenueTolerance) {
            bestRevenue = revenue;
            bestPercent = percent;
            price = candidate;
            leftover = unsold;
        }
    }
    if (_bandit.knows(category.key)) {
        // Half the best simulated percent goes to the bandit along with the cap: 25 gives 12.5,
        // rounded to 13.
        const std::optional<std::int64_t> smallest = roundHalfAwayFromZero(bestPercent * 0.5);
        const int percent = _bandit.choose(category.key, largest, static_cast<int>(smallest.value_or(0)));
        const std::optional<std::int64_t> chosen = markdownPrice(product.price, percent, *floor);
        if (!chosen) {
            return std::nullopt;
        }
        price = *chosen;
        // The leftover kept by the search may belong to another price, so it is worked out again
        // for the chosen one.
        leftover = leftoverAt(forecast, lot, static_cast<double>(price), regular, elasticity);
    }
    // Units saved from waste, valued at cost: 6 unsold at full price against 2 at the markdown, at
    // cost 150, make 600. A markdown that saves nothing counts 0, not a negative impact.
    const std::optional<std::int64_t> impact =
        roundHalfAwayFromZero(std::max(0.0, baseline - leftover) * static_cast<double>(product.cost));
    if (!impact) {
        return std::nullopt;
    }
    return expiryMarkdown(product, risk, price, *impact);
}
