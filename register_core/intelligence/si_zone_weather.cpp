/*
 * Answers three pricing questions from sales figures: whether a price test earned more, whether a
 * kind of weather lifts a product's sales, and whether a price should move to the edge of its
 * zone's band. Each question has its own free function, and they share only constants and small
 * numeric helpers, so the calls need no order. The weather path is the longest: raw units become
 * relative sales per day, the days are split into two groups, and the group means are compared.
 * Too little evidence gives an empty result or, for a test, a verdict marked insufficient.
 */
#include "intelligence/si_zone_weather.h"

#include "intelligence/si_rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Bounds for the traffic ratio: if the rest of the store sold five times as much during a test,
// the expectation is still only doubled.
constexpr double minTrafficRatio = 0.5;
constexpr double maxTrafficRatio = 2.0;
constexpr double enoughUnits = 20.0;

constexpr std::size_t minWeatherDays = 45;
constexpr double minWeatherUnits = 30.0;
constexpr std::ptrdiff_t neighbourDays = 14;
constexpr std::size_t minMatchingDays = 5;
constexpr std::size_t minOrdinaryDays = 10;
constexpr double minLift = 1.15;
constexpr double minScore = 2.0;

constexpr std::int64_t zonePriceStep = 50;

// A value the rounding has no result for becomes 0, which zonePriceMove reads as no gain.
std::int64_t zoneRounded(double value)
{
    return roundHalfAwayFromZero(value).value_or(0);
}

double listMean(const std::vector<double> &values)
{
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}

// Divides by n - 1, so it needs at least two values; weatherEffect makes sure of 5 and 10 before
// it calls.
double sampleVariance(const std::vector<double> &values, double mean)
{
    double squares = 0.0;
    for (const double value : values) {
        squares += (value - mean) * (value - mean);
    }
    return squares / static_cast<double>(values.size() - 1);
}

// Monday 0 to Sunday 6; 1970-01-01 was a Thursday.
std::size_t weekdayOf(std::int64_t day)
{
    // The remainder of a negative day is negative in C++, so 7 is added before the second modulo:
    // day -4 gives -1, then 6, a Sunday.
    return static_cast<std::size_t>(((day + 3) % 7 + 7) % 7);
}

// Each day's sales against what its neighbours and its weekday lead to expect; empty where nothing
// was to be expected.
std::vector<std::optional<double>> relativeSales(std::span<const std::int64_t> days,
                                                 std::span<const double> units, double mean)
{
    const std::size_t n = units.size();
    std::array<double, 7> weekdaySum{};
    std::array<int, 7> weekdayCount{};
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        weekdaySum[weekdayOf(days[i])] += units[i];
        ++weekdayCount[weekdayOf(days[i])];
        // prefix[i] is the sum of the first i days, so any window's sum is one subtraction instead
        // of a loop.
        prefix[i + 1] = prefix[i] + units[i];
    }
    std::vector<std::optional<double>> relative(n);
    const auto last = static_cast<std::ptrdiff_t>(n) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, at - neighbourDays));
        const auto to = static_cast<std::size_t>(std::min(last, at + neighbourDays));
        const std::size_t neighbours = to - from;
        // The day's own units are left out, or a strong day would raise the level it is measured
        // against. Near either end the window is cut short: day 0 has only the 14 days after it.
        const double m = neighbours == 0
                             ? 0.0
                             : (prefix[to + 1] - prefix[from] - units[i]) / static_cast<double>(neighbours);
        const std::size_t weekday = weekdayOf(days[i]);
        double factor = 1.0;
        if (weekdayCount[weekday] > 0 && mean > 0.0) {
            // The weekday's average over the overall mean: Saturdays averaging 6 units against a
            // mean of 4 give 1.5, so with neighbours at 5 a Saturday is expected to sell 7.5.
            factor = weekdaySum[weekday] / weekdayCount[weekday] / mean;
        }
        // A weekday that never sold has factor 0; taking 1 keeps its days in the comparison as
        // relative 0 when their neighbours sold, instead of dropping them. The negated test also
        // catches NaN.
        if (!(factor > 0.0) || !std::isfinite(factor)) {
            factor = 1.0;
        }
        const double expected = m * factor;
        if (expected > 0.0) {
            relative[i] = units[i] / expected;
        }
    }
    return relative;
}

} // namespace

SiPriceTestVerdict evaluatePriceTest(std::int64_t cost, const SiPriceTest &test, double otherBefore,
                                     double otherDuring, double unitsBefore, double unitsDuring)
{
    // With 100 units elsewhere before and 130 during, the ratio is 1.3, and 20 units before become
    // 26 expected. Unless both periods have sales, the ratio stays 1.
    const double ratio = otherBefore > 0.0 && otherDuring > 0.0
                             ? std::clamp(otherDuring / otherBefore, minTrafficRatio, maxTrafficRatio)
                             : 1.0;
    SiPriceTestVerdict verdict;
    verdict.expectedUnits = unitsBefore * ratio;
    verdict.testUnits = unitsDuring;
    const auto testMargin = static_cast<double>(test.test - cost);
    const auto baseMargin = static_cast<double>(test.base - cost);
    // With cost 1000, prices 1500 and 1700, and 24 units sold against 26 expected, this is 700 *
    // 24 - 500 * 26 = 3800.
    const double gain = testMargin * unitsDuring - baseMargin * verdict.expectedUnits;
    // A Poisson count's variance equals its mean, so each term is a squared margin times a count;
    // the ratio is squared with the margin because it scales unitsBefore. The same example gives
    // about 4496, a score of 0.85.
    const double spread = std::sqrt(testMargin * testMargin * unitsDuring
                                    + baseMargin * ratio * baseMargin * ratio * unitsBefore);
    const double score = spread > 0.0 ? gain / spread : 0.0;
    verdict.sufficient = unitsBefore + unitsDuring >= enoughUnits && unitsBefore > 0.0;
    const double change = verdict.expectedUnits > 0.0 ? unitsDuring / verdict.expectedUnits - 1.0 : 0.0;
    verdict.unitChangePct = static_cast<int>(zoneRounded(change * 100.0));
    // Prices above zero only: a test read from elsewhere may not be one.
    if (verdict.sufficient && unitsDuring > 0.0 && test.test != test.base && test.base > 0 && test.test > 0) {
        // The exponent of a constant-elasticity demand curve, the form zonePriceMove applies. Zero
        // units or equal prices are kept out, as they would mean the logarithm of zero or a
        // division by zero.
        verdict.elasticity = std::log(unitsDuring / verdict.expectedUnits)
                             / std::log(static_cast<double>(test.test) / static_cast<double>(test.base));
    }
    verdict.keep = verdict.sufficient && gain >= 0.0;
    verdict.weeklyProfit = test.days > 0 ? zoneRounded(gain / (static_cast<double>(test.days) / 7.0)) : 0;
    // Certainty rises by 0.2 per point of score, for a loss as for a gain, and reaches its cap at
    // 2.25; a score of 0.85 gives 0.67.
    verdict.certainty = verdict.sufficient ? std::min(0.95, std::max(0.5, std::abs(score) * 0.2 + 0.5)) : 0.5;
    return verdict;
}

std::optional<SiWeatherEffect> weatherEffect(std::span<const std::int64_t> days,
                                             const std::function<bool(std::size_t)> &isMatch,
                                             const std::function<bool(std::size_t)> &isOther,
                                             std::span<const double> units)
{
    const std::size_t n = units.size();
    double total = 0.0;
    for (const double value : units) {
        total += value;
    }
    // The last condition is the precondition of days.first(n) below, which is undefined for a span
    // shorter than n.
    if (n < minWeatherDays || total < minWeatherUnits || days.size() < n) {
        return std::nullopt;
    }
    const std::vector<std::optional<double>> relative =
        relativeSales(days.first(n), units, total / static_cast<double>(n));
    std::vector<double> matching;
    std::vector<double> ordinary;
    for (std::size_t i = 0; i < n; ++i) {
        if (!relative[i]) {
            continue;
        }
        if (isMatch(i)) {
            matching.push_back(*relative[i]);
        } else if (isOther(i)) {
            ordinary.push_back(*relative[i]);
        }
    }
    if (matching.size() < minMatchingDays || ordinary.size() < minOrdinaryDays) {
        return std::nullopt;
    }
    const double a = listMean(matching);
    const double b = listMean(ordinary);
    if (b <= 0.0) {
        return std::nullopt;
    }
    // The standard error of the difference between the means, each group with its own variance, so
    // a small or erratic group needs a wider gap to count.
    const double se = std::sqrt(sampleVariance(matching, a) / static_cast<double>(matching.size())
                                + sampleVariance(ordinary, b) / static_cast<double>(ordinary.size()));
    const double lift = a / b;
    // The lift must be both large and clear of chance: means 1.4 and 1.0 with an error of 0.15
    // score 2.67 and pass, with 0.25 they score 1.6 and fail.
    if (lift >= minLift && se > 0.0 && (a - b) / se >= minScore) {
        return SiWeatherEffect{lift};
    }
    return std::nullopt;
}

std::optional<SiZoneMove> zonePriceMove(std::int64_t cost, std::int64_t price, const SiZonePrice &zonePrice,
                                        double elasticity, double minMarginPct, double unitsPerWeek)
{
    if (price <= 0 || cost <= 0 || !(unitsPerWeek > 0.0) || zonePrice.median <= 0) {
        return std::nullopt;
    }
    const auto median = static_cast<double>(zonePrice.median);
    if (std::abs(static_cast<double>(price) - median) < 0.1 * median) {
        return std::nullopt;
    }
    std::int64_t target = 0;
    if (price > zonePrice.p75) {
        // p75 is rounded down and p25 up, so the move does not stop short of the band: 1234
        // becomes 1200, 1010 becomes 1050. A p75 below 50 gives 50 rather than a price of zero.
        target = std::max(zonePriceStep, zonePrice.p75 / zonePriceStep * zonePriceStep);
    } else if (price < zonePrice.p25) {
        target = std::max(zonePriceStep, (zonePrice.p25 + zonePriceStep - 1) / zonePriceStep * zonePriceStep);
    } else {
        return std::nullopt;
    }
    // The target can equal the price only through the minimum of 50, as with p75 at 40 and a price
    // of 50.
    if (target < zoneRounded(static_cast<double>(cost) * (1.0 + minMarginPct / 100.0)) || target == price) {
        return std::nullopt;
    }
    // From 1500 to 1200 at elasticity -3, units grow by 0.8 to the power -3, about 1.95; at cost
    // 700 and 10 units a week, profit goes from 8000 to about 9766, a gain of 1766.
    const double demand = std::pow(static_cast<double>(target) / static_cast<double>(price), elasticity);
    const std::int64_t gain = zoneRounded(static_cast<double>(target - cost) * demand * unitsPerWeek
                                          - static_cast<double>(price - cost) * unitsPerWeek);
    if (gain <= 0) {
        return std::nullopt;
    }
    return SiZoneMove{target, gain};
}
