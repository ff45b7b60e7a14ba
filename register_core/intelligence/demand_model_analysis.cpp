// The read-only questions the forecaster, the ranker and the advice ask of the demand model.
#include "intelligence/demand_model.h"
#include "intelligence/si_calendar.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Must stay at or above `trendRecentDays`: the recent week is cut from the end of the series
// without a further length check.
constexpr std::size_t trendMinimumDays = 21;
constexpr std::size_t trendBaseDays = 28;
constexpr std::size_t trendRecentDays = 7;
constexpr std::size_t intermittentMinimumDays = 14;
// The correction below is worked out from this by hand, 1 − 0.2 / 2, so the two change together: a
// smoothing of 0.1 would need 0.95.
constexpr double crostonSmoothing = 0.2;
// The Syntetos–Boylan correction of Croston's bias, 1 − smoothing / 2.
constexpr double crostonCorrection = 0.9;
// In the units of a product's profile: at a weighted total of 12, the product's own share and the
// store's count equally.
constexpr double profilePriorWeight = 12.0;
constexpr double partnerMinimumLift = 1.5;
constexpr double partnerMinimumWeight = 2.0;
constexpr std::size_t elasticityMinimumDays = 6;
// A variance of logarithms: 0.0004 is a standard deviation of 0.02, prices spread by about 2
// percent.
constexpr double elasticityMinimumPriceVariance = 0.0004;

double meanOf(std::span<const double> values)
{
    return values.empty()
               ? 0.0
               : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double shareOf(std::span<const double> profile, double sum, int index, ProfileSmoothing smoothing)
{
    const auto size = static_cast<int>(profile.size());
    if (!(sum > 0.0)) {
        // With nothing sold yet each slot gets an even share, 1/24 for hours, instead of a
        // division by zero. The profile must have at least one slot.
        return 1.0 / static_cast<double>(size);
    }
    const auto at = [&](int slot) {
        // Adding `size` before the second remainder brings negative slots back in range: of 24
        // hours, slot −1 becomes 23 and slot 24 becomes 0.
        return profile[static_cast<std::size_t>(((slot % size) + size) % size)];
    };
    if (smoothing == ProfileSmoothing::neighbours) {
        // The three parts add up to 1, so the smoothed shares still add up to 1 over the whole
        // circle.
        return (0.25 * at(index - 1) + 0.5 * at(index) + 0.25 * at(index + 1)) / sum;
    }
    return at(index) / sum;
}

} // namespace

std::optional<DemandModel::SeriesRange> DemandModel::seriesRange(const ProductDemand &demand,
                                                                 SiInstant now) const
{
    if (!demand.firstSale) {
        return std::nullopt;
    }
    const std::int64_t today = utcDayIndex(now);
    // Both ends count, hence the −1: the range starts 55 days before today and holds 56 days. A
    // product first sold 10 days ago gets 11, so days before it existed do not read as zero
    // demand.
    return SeriesRange{std::max(utcDayIndex(*demand.firstSale), today - (utcDayWindow - 1)), today};
}

std::vector<double> DemandModel::dailySeries(std::string_view productId, SiInstant now) const
{
    const ProductDemand *demand = product(productId);
    const std::optional<SeriesRange> range = demand != nullptr ? seriesRange(*demand, now) : std::nullopt;
    std::vector<double> series;
    // The range runs backwards when `now` lies on a day before the first sale; the series is then
    // empty.
    if (!range || range->first > range->last) {
        return series;
    }
    series.reserve(static_cast<std::size_t>(range->last - range->first + 1));
    // The map is in day order, so one iterator moves along with the calendar, and days without an
    // entry become zeros.
    auto day = demand->unitsByUtcDay.lowerBound(range->first);
    for (std::int64_t at = range->first; at <= range->last; ++at) {
        if (day != demand->unitsByUtcDay.end() && day->first == at) {
            series.push_back(day->second);
            ++day;
        } else {
            series.push_back(0.0);
        }
    }
    return series;
}

double DemandModel::dailyStdDev(std::string_view productId, SiInstant now) const
{
    const std::vector<double> series = dailySeries(productId, now);
    if (series.size() < 2) {
        return 0.0;
    }
    const double mean = meanOf(series);
    const double meanOfSquares = std::inner_product(series.begin(), series.end(), series.begin(), 0.0)
                                 / static_cast<double>(series.size());
    // The mean of squares less the square of the mean: 1 and 3 give 5 − 4, a deviation of 1.
    // Rounding can push a flat series slightly below zero, which the root would turn into
    // not-a-number.
    return std::sqrt(std::max(0.0, meanOfSquares - mean * mean));
}

double DemandModel::trendFactor(std::string_view productId, SiInstant now) const
{
    const std::vector<double> series = dailySeries(productId, now);
    if (series.size() < trendMinimumDays) {
        return 1.0;
    }
    const std::span<const double> all{series};
    // The base includes the recent week; a series of 21 to 27 days is used whole.
    const double base = meanOf(all.last(std::min(series.size(), trendBaseDays)));
    if (!(base > 0.0)) {
        return 1.0;
    }
    const double recent = meanOf(all.last(trendRecentDays));
    // Half of the relative change is passed on: a recent 3 a day against a base of 2 gives 1.25. A
    // week without sales would give 0.5 and is held at 0.6.
    return std::clamp((recent / base - 1.0) * 0.5 + 1.0, 0.6, 1.6);
}

std::optional<double> DemandModel::intermittentRate(std::string_view productId, SiInstant now) const
{
    const std::vector<double> series = dailySeries(productId, now);
    if (series.size() < intermittentMinimumDays) {
        return std::nullopt;
    }
    const auto demandDays = static_cast<std::size_t>(
        std::count_if(series.begin(), series.end(), [](double units) { return units > 0.0; }));
    // Exactly half still qualifies: 7 days of 14 pass, 8 do not. Without any demand day the
    // divisions below would be by zero.
    if (demandDays == 0 || 2 * demandDays > series.size()) {
        return std::nullopt;
    }
    // The plain averages serve as starting values, which the walk below then moves toward the
    // latest sales.
    double size = std::accumulate(series.begin(), series.end(), 0.0,
                                  [](double sum, double units) { return units > 0.0 ? sum + units : sum; })
                  / static_cast<double>(demandDays);
    double interval = static_cast<double>(series.size()) / static_cast<double>(demandDays);
    bool seenDemand = false;
    double sinceDemand = 0.0;
    for (const double units : series) {
        sinceDemand += 1.0;
        if (!(units > 0.0)) {
            continue;
        }
        // The first demand day only starts the count, as the wait before it is cut off by the
        // start of the series.
        if (seenDemand) {
            interval += crostonSmoothing * (sinceDemand - interval);
            size += crostonSmoothing * (units - size);
        }
        seenDemand = true;
        sinceDemand = 0.0;
    }
    // 14 days with 3 units on the 1st and the 11th start at size 3 and interval 7; the gap of 10
    // moves the interval to 7.6, so the rate is 3 × 0.9 / 7.6, about 0.36 a day.
    return size * crostonCorrection / interval;
}

double DemandModel::profileFactor(std::optional<std::span<const double>> productProfile,
                                  std::span<const double> storeProfile, int index, ProfileSmoothing smoothing)
{
    const double storeSum = std::accumulate(storeProfile.begin(), storeProfile.end(), 0.0);
    const double storeShare = shareOf(storeProfile, storeSum, index, smoothing);
    if (!productProfile) {
        return 1.0;
    }
    const double productSum = std::accumulate(productProfile->begin(), productProfile->end(), 0.0);
    const double productShare = shareOf(*productProfile, productSum, index, smoothing);
    // An hour with 0.10 of the product's sales and 0.05 of the store's, at a product total of 12,
    // blends to 0.075; times 24 slots that is 1.8 times an even hour. A product total of 0 leaves
    // the store's share alone.
    return (productShare * productSum + storeShare * profilePriorWeight) / (productSum + profilePriorWeight)
           * static_cast<double>(storeProfile.size());
}

std::optional<std::uint64_t> DemandModel::pairKey(std::string_view first, std::string_view second) const
{
    std::optional<std::uint32_t> low = indexOf(first);
    std::optional<std::uint32_t> high = indexOf(second);
    if (!low || !high || *low == *high) {
        return std::nullopt;
    }
    // Index order is the order of learning, not of ids: if "b" came first as 0 and "a" second as
    // 1, the key holds 1 in the upper half and 0 in the lower. It must match the key built in
    // `learnPairs`.
    if (second < first) {
        std::swap(low, high);
    }
    return (std::uint64_t{*low} << 32U) | *high;
}

double DemandModel::pairWeight(std::string_view first, std::string_view second) const
{
    const std::optional<std::uint64_t> key = pairKey(first, second);
    return key ? _pairWeights.weightOf(*key) : 0.0;
}

double DemandModel::lift(std::string_view first, std::string_view second) const
{
    const std::optional<std::uint64_t> key = pairKey(first, second);
    // An unknown product, or the same product twice, gives the neutral 1, where `pairWeight` gives
    // 0.
    return key ? liftOf(*key, _pairWeights.weightOf(*key)) : 1.0;
}

double DemandModel::liftOf(std::uint64_t key, double together) const
{
    if (!(together > 0.0) || !(_totalWeight > 0.0)) {
        return 1.0;
    }
    const double firstTickets = _products[static_cast<std::uint32_t>(key >> 32U)].tickets;
    const double secondTickets = _products[static_cast<std::uint32_t>(key & 0xFFFFFFFFU)].tickets;
    if (!(firstTickets > 0.0) || !(secondTickets > 0.0)) {
        return 1.0;
    }
    // The added 1 damps products with few tickets. With a total of 100, 8 together and tickets of
    // 9 and 19, the lift is 800 / (10 × 20) = 4.
    return together * _totalWeight / ((firstTickets + 1.0) * (secondTickets + 1.0));
}

std::vector<SiPartner> DemandModel::partnersOf(std::string_view productId) const
{
    const std::optional<std::uint32_t> index = indexOf(productId);
    if (!index) {
        return {};
    }
    // The chains hold each pair's key already: no product is looked up by its id again.
    std::vector<std::uint64_t> keys;
    _pairChains.forEachOf(*index, [&](std::uint64_t key) { keys.push_back(key); });
    std::vector<double> weights;
    _pairWeights.weightsOf(keys, weights);
    std::optional<std::uint32_t> best;
    double bestLift = 0.0;
    for (std::size_t at = 0; at < keys.size(); ++at) {
        const double together = weights[at];
        // A pair too weak to count is not worth reading its products for.
        if (!(together >= partnerMinimumWeight)) {
            continue;
        }
        const std::uint64_t key = keys[at];
        const auto low = static_cast<std::uint32_t>(key >> 32U);
        const double pairLift = liftOf(key, together);
        // Equal lifts: the pair first recorded.
        if (pairLift >= partnerMinimumLift && (!best || pairLift > bestLift)) {
            // The partner is whichever half of the key is not the product asked about.
            best = low == *index ? static_cast<std::uint32_t>(key & 0xFFFFFFFFU) : low;
            bestLift = pairLift;
        }
    }
    if (!best) {
        return {};
    }
    return {SiPartner{_products[*best].id, bestLift}};
}

std::optional<SiElasticity> DemandModel::learnedElasticity(std::string_view productId) const
{
    const ProductDemand *demand = product(productId);
    if (demand == nullptr) {
        return std::nullopt;
    }
    std::vector<double> logPrices;
    std::vector<double> logUnits;
    for (const auto &[day, units] : demand->unitsByUtcDay) {
        const double *revenue = demand->revenueByUtcDay.find(day);
        const double dayRevenue = revenue != nullptr ? *revenue : 0.0;
        // A logarithm needs positive figures, so days without units or revenue say nothing about
        // the price.
        if (units > 0.0 && dayRevenue > 0.0) {
            // The day's average price is revenue over units. Its currency unit does not matter: a
            // constant factor shifts each logarithm alike and drops out against the mean.
            logPrices.push_back(std::log(dayRevenue / units));
            logUnits.push_back(std::log(units));
        }
    }
    if (logPrices.size() < elasticityMinimumDays) {
        return std::nullopt;
    }
    const double count = static_cast<double>(logPrices.size());
    const double meanPrice = meanOf(logPrices);
    const double meanUnits = meanOf(logUnits);
    double covariance = 0.0;
    double priceSpread = 0.0;
    for (std::size_t at = 0; at < logPrices.size(); ++at) {
        covariance += (logPrices[at] - meanPrice) * (logUnits[at] - meanUnits);
        priceSpread += (logPrices[at] - meanPrice) * (logPrices[at] - meanPrice);
    }
    // With an almost constant price the slope would be noise over a tiny divisor.
    if (priceSpread / count < elasticityMinimumPriceVariance) {
        return std::nullopt;
    }
    // The slope of a least-squares line through log units against log prices, sign turned; the
    // count cancels out of both sums. If units halve whenever the price doubles, the slope is −1
    // and the elasticity 1.
    return SiElasticity{-covariance / priceSpread, static_cast<int>(logPrices.size())};
}
