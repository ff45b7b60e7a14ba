/*
 * Fits a product's daily demand from its recent sales and adds it up into a distribution over a
 * run of days. forecast looks in the memo first; on a miss fitProduct collects the days before the
 * requested one, takes the store's shape from storeProfile and passes both to fitDemand. Because
 * those windows end the day before, a change on one day makes only entries for later days stale,
 * which is what noteSale and invalidateProduct drop. The caches do not watch the model, so a
 * change there must be reported before the next forecast is requested.
 */
#include "intelligence/si_forecast.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_demand_fit.h"
#include "intelligence/si_forecast_caches.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t windowDays = 56;
// With a median price of 100, a day that averages under 95 is left out of the fit.
constexpr double promoPriceRatio = 0.95;
// Keeps the division by units per ticket in horizon away from zero.
constexpr double minTicketUnits = 0.05;
constexpr std::int64_t storeProfileDays = 120;
constexpr std::size_t minStoreTicketDays = 14;

// Pointer arithmetic: `demand` must be the element inside the model's product list, never a copy.
// The caches are indexed by this position.
std::size_t indexIn(const DemandModel &model, const ProductDemand &demand)
{
    return static_cast<std::size_t>(&demand - model.products().data());
}

// The median of the days' average unit prices (the upper middle one of an even count), when at
// least three days were priced; cheaper days are promotions, not demand.
std::optional<double> medianPrice(const ProductDemand &demand, std::int64_t first, std::int64_t last)
{
    std::vector<double> prices;
    for (auto entry = demand.unitsByLocalDay.lowerBound(first);
         entry != demand.unitsByLocalDay.end() && entry->first <= last; ++entry) {
        // A day without recorded revenue has no price and does not count towards the three.
        const double *revenue = demand.revenueByLocalDay.find(entry->first);
        if (entry->second > 0.0 && revenue != nullptr && *revenue > 0.0) {
            prices.push_back(*revenue / entry->second);
        }
    }
    if (prices.size() < 3) {
        return std::nullopt;
    }
    const auto middle = prices.begin() + static_cast<std::ptrdiff_t>(prices.size() / 2);
    // Puts only the middle element in its place, which is enough and cheaper than a full sort.
    std::nth_element(prices.begin(), middle, prices.end());
    return *middle;
}

SiDemandForecast forecastOf(const SiFit &fit, std::int64_t day, double unitsPerTicket)
{
    SiDemandForecast forecast;
    forecast.day = day;
    forecast.level = fit.level;
    forecast.weekdayFactors = fit.weekday;
    forecast.paydayFactors = fit.payday;
    forecast.dispersion = fit.dispersion;
    forecast.levelVariance = fit.levelVariance;
    forecast.unitsPerTicket = unitsPerTicket;
    return forecast;
}

} // namespace

void SiForecaster::Caches::dropProductAfter(std::size_t index, std::int64_t day)
{
    // The cache vectors grow on demand, so a product may lie past their end with nothing
    // remembered.
    if (index < forecasts.size()) {
        // The count of erased fits keeps forecastCount true; forecast compares it with the memo
        // limit.
        forecastCount -= forecasts[index].eraseAfter(day);
    }
    if (index < scores.size()) {
        // With an origin and a number of days as the key, the sum is the first day after the
        // scored span: origin 100 over 7 days gives 107, dropped by a change on day 106 and kept
        // by one on day 107.
        std::erase_if(scores[index],
                      [day](const auto &entry) { return entry.first.second + entry.first.first > day; });
    }
}

SiDemandDistribution SiDemandForecast::horizon(std::int64_t fromDay, double days, double scale) const
{
    SiDemandDistribution result;
    result.unitsPerTicket = unitsPerTicket;
    // Zero, negative, NaN or endless days give a demand of zero; an endless run would also never
    // leave the loop below.
    if (!(days > 0.0) || !std::isfinite(days)) {
        return result;
    }
    const double whole = std::floor(days);
    double mean = 0.0;
    double spread = 0.0;
    PaydayWalk payday(fromDay);
    // Runs one step past the whole days for the fraction: 2.5 days give shares of 1, 1 and 0.5,
    // while exactly 2 days give a third share of 0, which is skipped.
    for (std::int64_t i = 0; static_cast<double>(i) <= whole; ++i, payday.next()) {
        const double share = static_cast<double>(i) < whole ? 1.0 : days - whole;
        if (!(share > 0.0)) {
            continue;
        }
        const std::int64_t day = fromDay + i;
        const double tickets = weekdayFactors[static_cast<std::size_t>(weekdayOfDay(day))] * level
                               * paydayFactors[static_cast<std::size_t>(payday.paydayClass())] * share * scale
                               / unitsPerTicket;
        mean += tickets;
        // Summed in tickets, with the days varying independently; the error of the level is shared
        // by all days and so is added once, on the total, below.
        spread += tickets + dispersion * tickets * tickets;
    }
    result.mean = mean * unitsPerTicket;
    // Two days of 10 tickets with dispersion 0.1 give a spread of 40; a level variance of 0.01
    // adds 0.01 × 20² = 4. At 2 units per ticket the variance is 44 × 4 = 176 and the mean 40.
    result.variance = (spread + levelVariance * mean * mean) * unitsPerTicket * unitsPerTicket;
    return result;
}

// Keeps a reference to the model, which must outlive the forecaster.
SiForecaster::SiForecaster(const DemandModel &model, std::size_t memoLimit)
    : _model(model)
    , _memoLimit(memoLimit)
    , _caches(std::make_unique<Caches>())
{
}

// Defined here because the unique_ptr needs the complete Caches type to destroy it.
SiForecaster::~SiForecaster() = default;

std::optional<SiDemandForecast> SiForecaster::forecast(const std::string &productId, std::int64_t day)
{
    const ProductDemand *demand = _model.product(productId);
    if (demand == nullptr) {
        return std::nullopt;
    }
    const std::size_t index = indexIn(_model, *demand);
    Caches &caches = *_caches;
    if (index < caches.forecasts.size()) {
        // A found entry may hold an empty result: that the product cannot be fitted is remembered
        // too.
        if (const SiDayFits::Entry *found = caches.forecasts[index].find(day)) {
            return found->second;
        }
    }
    // Checked before the insert, so the memo can hold one fit more than the limit before it is
    // emptied.
    if (caches.forecastCount > _memoLimit) {
        caches.clearForecasts();
    }
    // noteSale skips its work for sales on or after this day, so it must cover every remembered
    // forecast.
    caches.maxDay = std::max(caches.maxDay, day);
    std::optional<SiDemandForecast> result = fitProduct(*demand, day);
    if (caches.forecasts.size() <= index) {
        caches.forecasts.resize(_model.products().size());
    }
    caches.forecasts[index].insert(day, result);
    ++caches.forecastCount;
    return result;
}

std::optional<SiDemandForecast> SiForecaster::fitProduct(const ProductDemand &demand, std::int64_t day)
{
    if (!demand.firstLocalDay) {
        return std::nullopt;
    }
    // Days before the product first sold are not days without demand.
    const std::int64_t first = std::max(*demand.firstLocalDay, day - windowDays);
    const std::int64_t last = day - 1;
    // A product first sold on the requested day or later has no past to fit.
    if (last < first) {
        return std::nullopt;
    }
    const SiStoreProfile profile = storeProfile(day);
    const std::optional<double> median = medianPrice(demand, first, last);
    const auto stockouts = _model.stockoutDays().find(demand.id);
    std::vector<SiFitDay> days;
    days.reserve(static_cast<std::size_t>(last - first + 1));
    bool anyCensored = false;
    for (std::int64_t j = first; j <= last; ++j) {
        const double *units = demand.unitsByLocalDay.find(j);
        // A day in the window without a sale is a real zero, not a gap.
        const double sold = units != nullptr ? *units : 0.0;
        if (median && sold > 0.0) {
            const double *revenue = demand.revenueByLocalDay.find(j);
            if ((revenue != nullptr ? *revenue : 0.0) / sold < promoPriceRatio * *median) {
                continue;
            }
        }
        const bool censored = stockouts != _model.stockoutDays().end() && stockouts->second.contains(j);
        anyCensored = anyCensored || censored;
        days.push_back({j, weekdayOfDay(j), paydayClassOfDay(j), sold, censored});
    }
    if (days.empty()) {
        return std::nullopt;
    }
    const double unitsPerTicket =
        demand.tickets > 0.0 ? std::max(demand.units / demand.tickets, minTicketUnits) : 1.0;
    if (!std::isfinite(unitsPerTicket)) {
        return std::nullopt;
    }
    // Sold-out days go in as -1 because their sales understate the demand; `days` keeps the true
    // counts for the filling below.
    std::vector<SiFitDay> firstPass = days;
    for (SiFitDay &entry : firstPass) {
        entry.units = entry.censored ? -1.0 : entry.units;
    }
    std::optional<SiFit> fitted = fitDemand(firstPass, profile, last, unitsPerTicket, false);
    if (anyCensored) {
        // A sold-out day only says demand was at least what sold: fill it with the expected demand
        // above that, twice, the second time from the fit the first filling gave.
        for (int round = 0; round < 2; ++round) {
            // Starts from the recorded sales each round, so the second filling does not build on
            // the first one's figures. Without a fit the sold-out days keep what they sold.
            std::vector<SiFitDay> filled = days;
            for (SiFitDay &entry : filled) {
                if (entry.censored && fitted) {
                    const double mean = fitted->level
                                        * fitted->weekday[static_cast<std::size_t>(entry.weekday)]
                                        * fitted->payday[static_cast<std::size_t>(entry.paydayClass)];
                    entry.units = expectedAbove(mean, fitted->dispersion, unitsPerTicket, entry.units);
                }
            }
            fitted = fitDemand(filled, profile, last, unitsPerTicket, true);
        }
    }
    if (!fitted) {
        return std::nullopt;
    }
    return forecastOf(*fitted, day, unitsPerTicket);
}

SiStoreProfile SiForecaster::storeProfile(std::int64_t day)
{
    Caches &caches = *_caches;
    if (const auto found = caches.storeProfiles.find(day); found != caches.storeProfiles.end()) {
        return found->second;
    }
    // Neutral factors of 1 when no network prior is set.
    const SiStoreProfile prior = _networkPrior.value_or(SiStoreProfile{});
    std::vector<std::pair<std::int64_t, double>> ticketDays;
    const DayMap &tickets = _model.ticketsByLocalDay();
    for (auto entry = tickets.lowerBound(day - storeProfileDays);
         entry != tickets.end() && entry->first < day; ++entry) {
        if (entry->second > 0.0) {
            ticketDays.push_back(*entry);
        }
    }
    SiStoreProfile profile = prior;
    // With 13 days of tickets in the last 120 the prior is used as it stands; from 14 on it only
    // guides the estimate.
    if (ticketDays.size() >= minStoreTicketDays) {
        profile = estimateStoreProfile(ticketDays, prior);
    }
    caches.storeProfiles.emplace(day, profile);
    return profile;
}

void SiForecaster::noteSale(const std::vector<std::string> &productIds, std::int64_t day)
{
    Caches &caches = *_caches;
    // No remembered forecast reads the sale's day or a later one.
    if (day >= caches.maxDay) {
        return;
    }
    for (const std::string &productId : productIds) {
        caches.calibrations.clear();
        if (const ProductDemand *demand = _model.product(productId)) {
            caches.dropProductAfter(indexIn(_model, *demand), day);
        }
    }
    // The profile for the sale's own day stays, since it reads only earlier days: a sale on day
    // 100 drops those from 101 on.
    caches.storeProfiles.erase(caches.storeProfiles.upper_bound(day), caches.storeProfiles.end());
    caches.samples.clear();
}

// Narrower than noteSale: the store profiles and samples stay, and an unknown product clears only
// the calibrations.
void SiForecaster::invalidateProduct(const std::string &productId, std::int64_t day)
{
    Caches &caches = *_caches;
    caches.calibrations.clear();
    if (const ProductDemand *demand = _model.product(productId)) {
        caches.dropProductAfter(indexIn(_model, *demand), day);
    }
}

void SiForecaster::invalidate()
{
    Caches &caches = *_caches;
    caches.calibrations.clear();
    caches.storeProfiles.clear();
    caches.scores.clear();
    caches.clearForecasts();
    caches.samples.clear();
    // Goes back with the forecasts it describes; the next forecast raises it again.
    caches.maxDay = Caches::noDay;
}

void SiForecaster::setNetworkPrior(std::optional<SiStoreProfile> prior)
{
    // Setting the same prior again, or none twice, keeps the caches.
    if (prior == _networkPrior) {
        return;
    }
    _networkPrior = prior;
    // Every remembered forecast and its calibration was fitted over the old store profile.
    invalidate();
}
