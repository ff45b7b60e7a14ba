/*
 * Decides how much of a product to order and how soon, by one of two routes. reorderFromForecast
 * aims at a demand quantile over the nine-day horizon, while reorderWithoutForecast builds that
 * demand from a daily rate and a weekday profile and adds a safety stock. Both subtract the stock
 * on hand, limit perishable goods and return nothing when no positive need remains. Only the
 * forecast route sets stockoutProbability and certainty.
 */
#include "intelligence/si_reorder.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_sound_forecast.h"

#include <array>
#include <cmath>
#include <span>

namespace {

constexpr int perishableShelfLifeDays = 30;
constexpr int longestWaitDays = 60;
constexpr int runOutDays = 60;
// A forecast below this many units a day leads to no order.
constexpr double lowestLevel = 0.001;

// An unknown shelf life counts as not perishable. A true result means the category has a shelf
// life, which reorderFromForecast relies on when it dereferences the optional.
bool isPerishable(const SiProduct &product, const SiKnowledge &knowledge)
{
    const std::optional<int> shelfLife =
        knowledge.categoryFor(product.department, product.description).shelfLifeDays;
    return shelfLife && *shelfLife <= perishableShelfLifeDays;
}

// Days the order can wait: the last wait after which the lead time's demand at the level still fits
// in the stock.
int daysToWait(const SiDemandForecast &forecast, double level, double stock, int leadTime)
{
    // Each wait is tested against the demand from today to the end of wait plus lead time. If the
    // stock first falls short at wait 5 the answer is 4; falling short at 0 or 1 both give 0,
    // order now.
    for (int wait = 0; wait <= longestWaitDays; ++wait) {
        if (forecast.horizon(forecast.day, wait + leadTime).quantile(level) > stock) {
            return std::max(0, wait - 1);
        }
    }
    return longestWaitDays;
}

// Days until the stock runs out at the expected pace of each day.
double daysUntilEmpty(const SiDemandForecast &forecast, double stock)
{
    double remaining = stock;
    for (int day = 0; day < runOutDays; ++day) {
        const std::int64_t at = forecast.day + day;
        const double demand = forecast.level
                              * forecast.weekdayFactors[static_cast<std::size_t>(weekdayOfDay(at))]
                              * forecast.paydayFactors[static_cast<std::size_t>(paydayClassOfDay(at))];
        // A day without demand uses no stock but still passes, and skipping it avoids a division
        // by zero below.
        if (!(demand > 0.0)) {
            continue;
        }
        // The last day counts as a fraction: 5 units at 2 a day leave 1 after two days, which
        // gives 2 + 1/2 = 2.5.
        if (!(remaining > demand)) {
            // Stock already below zero has run out: it runs out now, not days ago.
            return std::max(0.0, day + remaining / demand);
        }
        remaining -= demand;
    }
    // Stock that outlasts the walk reports 60, to be read as 60 or more.
    return runOutDays;
}

} // namespace

double forecastRate(const DemandModel &model, std::string_view productId, SiInstant now)
{
    // The intermittent rate is returned as it is; the trend factor bends only the daily rate.
    if (const std::optional<double> intermittent = model.intermittentRate(productId, now)) {
        return *intermittent;
    }
    return model.dailyRate(productId, now) * model.trendFactor(productId, now);
}

std::optional<SiReorder> reorderWithoutForecast(const SiProduct &product, const DemandModel &model,
                                                const SiKnowledge &knowledge, SiInstant now, int weekday)
{
    const double rate = forecastRate(model, product.id, now);
    // Stock below zero is what sold beyond the count: it still has to be ordered, on top of the need.
    if (!product.active || !(rate > 0.0) || !std::isfinite(rate) || !std::isfinite(product.stock)
        || !std::isfinite(product.minStock)) {
        return std::nullopt;
    }
    const ProductDemand *demand = model.product(product.id);
    std::optional<std::span<const double>> profile;
    // A product the model does not know leaves the profile empty, and profileFactor then has only
    // the store's weekday weights to go by.
    if (demand != nullptr) {
        profile = std::span<const double>(demand->weekdayUnits);
    }
    const std::span<const double> storeWeekdays(model.weekdayWeights());
    double horizonDemand = 0.0;
    std::optional<double> daysLeft;
    double remaining = product.stock;
    for (int day = 0; day < reorderHorizonDays; ++day) {
        const double dayDemand =
            DemandModel::profileFactor(profile, storeWeekdays, (weekday + day) % 7, ProfileSmoothing::none)
            * rate;
        // Demand is added before the skip below, so the total covers all nine days even once the
        // day the stock runs out is known.
        horizonDemand += dayDemand;
        if (daysLeft || !(dayDemand > 0.0)) {
            continue;
        }
        if (remaining > dayDemand) {
            remaining -= dayDemand;
        } else {
            daysLeft = std::max(0.0, day + remaining / dayDemand);
        }
    }
    const double horizon = reorderHorizonDays;
    // Safety stock grows with the square root of the horizon, is capped at nine days of average
    // sales and is never below the minimum stock. With a factor of 2, a deviation of 4 and a rate
    // of 2, 2·4·3 = 24 is cut to 18.
    const double safety =
        std::max(std::min(knowledge.serviceLevelZ * model.dailyStdDev(product.id, now) * std::sqrt(horizon),
                          horizon * rate),
                 product.minStock);
    double need = horizonDemand + safety - product.stock;
    const std::optional<int> shelfLife =
        knowledge.categoryFor(product.department, product.description).shelfLifeDays;
    // Stock plus order may not exceed what sells at the average rate within the shelf life: 3 days
    // at 4 a day with 5 in stock allow at most 7 more.
    if (shelfLife && *shelfLife <= perishableShelfLifeDays) {
        need = std::min(need, *shelfLife * rate - product.stock);
    }
    if (!(need > 0.0) || !std::isfinite(need)) {
        return std::nullopt;
    }
    // The stock at which an order is due: the sales of the lead time plus the safety stock. With
    // 30 in stock, a point of 20 and a rate of 4, the order can wait floor(2.5) = 2 days.
    const double reorderPoint = knowledge.leadTimeDays * rate + safety;
    SiReorder reorder;
    reorder.quantity = std::ceil(need);
    if (product.stock > reorderPoint) {
        // The stock is below the horizon's demand plus the safety stock, so this is a few days.
        reorder.daysUntilOrder =
            static_cast<int>(std::min(60.0, std::floor((product.stock - reorderPoint) / rate)));
    }
    // When the stock outlasts the nine days walked above, the average rate gives the estimate
    // instead.
    reorder.daysLeft = daysLeft.value_or(std::max(0.0, product.stock / rate));
    return reorder;
}

std::optional<SiReorder> reorderFromForecast(const SiProduct &product, const SiDemandForecast &forecast,
                                             SiForecaster &forecaster, const SiKnowledge &knowledge)
{
    if (!product.active || !std::isfinite(product.stock) || !std::isfinite(product.minStock)
        || !isSoundForecast(forecast)) {
        return std::nullopt;
    }
    const bool perishable = isPerishable(product, knowledge);
    // This one level sets the quantity, the days to wait and the reported certainty, so the three
    // belong together.
    const double level = forecaster.levelFor(
        forecast, reorderHorizonDays, perishable ? knowledge.perishableServiceLevel : knowledge.serviceLevel);
    const SiDemandDistribution horizon = forecast.horizon(forecast.day, reorderHorizonDays);
    // The minimum stock should remain after the expected sales: with a quantile of 20, a mean of
    // 14 and a minimum of 8, the target is 22.
    double target = std::max(horizon.quantile(level), product.minStock + horizon.mean);
    if (perishable) {
        // Bread bought for nine days goes stale first: order the expected sales of its shelf life, no
        // safety margin.
        const int shelfLife = *knowledge.categoryFor(product.department, product.description).shelfLifeDays;
        target = std::min(target, std::max(horizon.mean, forecast.horizon(forecast.day, shelfLife).mean));
    }
    const double need = target - product.stock;
    // The negated comparisons also turn away NaN, which would pass a plain test for too small a
    // value.
    if (!(need > 0.0) || !std::isfinite(need) || !(forecast.level >= lowestLevel)) {
        return std::nullopt;
    }
    SiReorder reorder;
    reorder.quantity = std::ceil(need);
    reorder.daysUntilOrder = daysToWait(forecast, level, product.stock, knowledge.leadTimeDays);
    reorder.daysLeft = daysUntilEmpty(forecast, product.stock);
    // The chance that demand over the lead time reaches the stock. At least one day is looked at,
    // so a lead time of zero still counts today's sales; with no stock left the shortage is
    // certain.
    const double stockout =
        product.stock > 0.0
            ? forecast.horizon(forecast.day, std::max(1, knowledge.leadTimeDays)).probAtLeast(product.stock)
            : 1.0;
    reorder.stockoutProbability = roundedToDecimals(stockout, 6);
    reorder.certainty = level;
    return reorder;
}
