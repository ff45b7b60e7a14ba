/*
 * Splits a product's sellable stock into portions by the days each has left, then turns the
 * soonest of them into an expected loss in units and money. expiryPortions comes first; its result
 * goes to expiryRiskFromForecast or expiryRiskAtRate, and both end in riskOfUnits, which applies
 * the caps, the smallest loss worth reporting and the rounding. calibratedExpiryRisk sends a
 * finished risk through riskOfUnits once more, scaled by a factor such as ExpiryCalibrator derives
 * from past predictions.
 */
#include "intelligence/si_expiry.h"

#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_shelf.h"
#include "intelligence/si_sound_forecast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Applies to the whole sample set and to each category on its own.
constexpr std::size_t calibrationMinimumSamples = 8;
// Added to both sides of the ratio so that a few samples barely move the factor from 1.
constexpr double calibrationPriorUnits = 20.0;
constexpr double calibrationLowest = 0.25;
constexpr double calibrationHighest = 2.0;
// In units of stock: a smaller expected loss gives no risk at all.
constexpr double smallestRisk = 0.5;

double wasteRatio(double predicted, double wasted)
{
    // With 30 units predicted and 5 wasted the factor is 25 / 50 = 0.5; without the prior it would
    // be 0.17, under the lowest allowed.
    const double ratio = (wasted + calibrationPriorUnits) / (predicted + calibrationPriorUnits);
    // Broken sample figures must not scale every later warning into nonsense.
    return std::isfinite(ratio) ? std::clamp(ratio, calibrationLowest, calibrationHighest) : 1.0;
}

// Whole hours truncated toward zero, then days: a lot expiring in 59 minutes has 0 days left.
double daysBetween(SiInstant from, SiInstant to)
{
    // Negative when `to` lies before `from`; 36 hours give 1.5 days.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::hours>(to - from).count()) / 24.0;
}

} // namespace

ExpiryCalibrator ExpiryCalibrator::fromSamples(const std::vector<ExpirySample> &samples)
{
    ExpiryCalibrator calibrator;
    // Too few samples leave the factor at 1 for every category.
    if (samples.size() < calibrationMinimumSamples) {
        return calibrator;
    }
    struct Totals
    {
        std::size_t count = 0;
        double predicted = 0.0;
        double wasted = 0.0;
    };
    Totals all;
    std::map<std::string, Totals, std::less<>> categories;
    for (const ExpirySample &sample : samples) {
        // Each sample counts twice, once for the shop and once for its category, so the overall
        // factor covers the small categories too.
        for (Totals *totals : {&all, &categories[sample.category]}) {
            ++totals->count;
            totals->predicted += sample.predicted;
            totals->wasted += sample.wasted;
        }
    }
    calibrator._overall = wasteRatio(all.predicted, all.wasted);
    for (const auto &[category, totals] : categories) {
        // With 8 bread samples and 2 of milk, bread gets its own factor and milk falls back on the
        // overall one in factorFor.
        if (totals.count >= calibrationMinimumSamples) {
            calibrator._byCategory.emplace(category, wasteRatio(totals.predicted, totals.wasted));
        }
    }
    return calibrator;
}

double ExpiryCalibrator::factorFor(std::string_view categoryKey) const
{
    const auto found = _byCategory.find(categoryKey);
    return found != _byCategory.end() ? found->second : _overall;
}

std::optional<SiPortions> expiryPortions(const SiProduct &product, const SiKnowledge &knowledge,
                                         SiInstant now)
{
    // What sits in expired lots no longer sells: the stock is placed among the lots still ahead.
    double rest = sellableStock(product, now);
    if (!product.stockKept || !(rest > 0.0)) {
        return std::nullopt;
    }
    const std::optional<int> shelfLife =
        knowledge.categoryFor(product.department, product.description).shelfLifeDays;
    if (!shelfLife && product.lots.empty()) {
        return std::nullopt;
    }
    SiPortions result;
    // Lots are used up in the order the product lists them, so first-expired-first-out needs that
    // order to be soonest first: the sort at the end moves no units between lots.
    for (const SiLot &lot : product.lots) {
        if (!(rest > 0.0)) {
            break;
        }
        // A lot with nothing left (or a broken count) places no stock, nor does one already expired.
        if (!(lot.quantity > 0.0) || !std::isfinite(lot.quantity) || isExpiredLot(lot, now)) {
            continue;
        }
        // A stock of 10 over lots of 6 and 8 places 6 and 4.
        const double units = std::min(rest, lot.quantity);
        result.portions.push_back({units, daysBetween(now, lot.expires), lot.expires});
        rest -= units;
    }
    if (rest > 0.0 && shelfLife) {
        // Newest first, because the older deliveries are taken to have sold already; what is still
        // on the shelf belongs to the latest ones.
        std::vector<SiReceipt> receipts = product.receipts;
        std::stable_sort(receipts.begin(), receipts.end(),
                         [](const SiReceipt &left, const SiReceipt &right) { return left.at > right.at; });
        std::vector<SiPortion> noted;
        for (const SiReceipt &receipt : receipts) {
            if (!(rest > 0.0)) {
                break;
            }
            if (!(receipt.quantity > 0.0) || !std::isfinite(receipt.quantity)) {
                continue;
            }
            const double units = std::min(rest, receipt.quantity);
            // Goes below zero for old receipts: a shelf life of 5 days and a receipt 7 days ago
            // give -2.
            noted.push_back({units, *shelfLife - daysBetween(receipt.at, now)});
            rest -= units;
        }
        if (rest > 0.0) {
            // Stock that no receipt explains has an unknown age, so it is placed at the middle of
            // its shelf life and lowers the source.
            noted.push_back({rest, *shelfLife / 2.0});
            rest = 0.0;
            result.source = "low";
        }
        result.portions.insert(result.portions.end(), noted.rbegin(), noted.rend());
    }
    // Units are left here only without a shelf life: they get no portion, and the source records
    // that the lots did not cover the stock.
    if (rest > 0.0) {
        result.source = "low";
    }
    // Stable, so on equal days a dated lot stays ahead of stock aged by its receipt, and
    // soonestStockOf finds the lot's date at the front.
    std::stable_sort(
        result.portions.begin(), result.portions.end(),
        [](const SiPortion &left, const SiPortion &right) { return left.daysLeft < right.daysLeft; });
    return result;
}

namespace {

// The stock that expires first: every portion of the soonest date, with that date.
struct SoonestStock
{
    double units = 0.0;
    double daysLeft = std::numeric_limits<double>::infinity();
    std::optional<SiInstant> expires;
};

SoonestStock soonestStockOf(const SiPortions &portions)
{
    SoonestStock soonest;
    if (portions.portions.empty()) {
        return soonest;
    }
    soonest.daysLeft = portions.portions.front().daysLeft;
    soonest.expires = portions.portions.front().expires;
    for (const SiPortion &portion : portions.portions) {
        // Exact equality works because the days come from whole hours: lots expiring in 20 h 10
        // min and 20 h 50 min both have 20 / 24 days left and count together.
        if (portion.daysLeft == soonest.daysLeft) {
            soonest.units += portion.units;
        }
    }
    return soonest;
}

std::optional<SiExpiryRisk> riskOfUnits(const SiProduct &product, double atRisk, const SoonestStock &soonest,
                                        const std::string &source, std::optional<double> probability)
{
    const double units = std::min({atRisk, soonest.units, product.stock});
    // Written as a negation so that a NaN is refused too.
    if (!(units >= smallestRisk)) {
        return std::nullopt;
    }
    // Uses the unrounded units: 2.456 units at 150 centavos are worth 368, though the risk shows
    // 2.46 units.
    const std::optional<std::int64_t> value =
        roundHalfAwayFromZero(units * static_cast<double>(product.cost));
    if (!value || !std::isfinite(soonest.daysLeft)) {
        return std::nullopt;
    }
    return SiExpiryRisk{product.id,      roundedToDecimals(units, 2),
                        *value,          roundedToDecimals(soonest.daysLeft, 1),
                        source,          probability,
                        soonest.expires, soonest.units};
}

} // namespace

std::optional<SiExpiryRisk> expiryRiskAtRate(const SiProduct &product, const SiPortions &portions,
                                             double dailyRate)
{
    const SoonestStock soonest = soonestStockOf(portions);
    // Ten units selling 3 a day with 2 days left leave 4. Stock already past its date gets no
    // selling days.
    return riskOfUnits(product, soonest.units - dailyRate * std::max(soonest.daysLeft, 0.0), soonest,
                       portions.source, std::nullopt);
}

std::optional<SiExpiryRisk> calibratedExpiryRisk(SiExpiryRisk raw, const SiProduct &product, double factor)
{
    // Returning early spares an unchanged risk a second rounding.
    if (factor == 1.0) {
        return raw;
    }
    // The calibration scales the leftover, never past the stock that expires first.
    std::optional<SiExpiryRisk> scaled = riskOfUnits(
        product, raw.units * factor, {raw.expiring, raw.daysLeft, raw.expires}, raw.source, raw.probability);
    // riskOfUnits builds a new risk without the calendar days, so they are carried over by hand.
    // The probability passes through unscaled.
    if (scaled) {
        scaled->calendarDays = raw.calendarDays;
    }
    return scaled;
}

std::optional<SiExpiryRisk> expiryRiskFromForecast(const SiProduct &product, const SiPortions &portions,
                                                   const SiDemandForecast &forecast)
{
    if (!isSoundForecast(forecast)) {
        return std::nullopt;
    }
    // The days left count from the `now` given to expiryPortions but the horizon starts at the
    // forecast's day, so both must mean the same day.
    const SoonestStock soonest = soonestStockOf(portions);
    if (!(soonest.units > 0.0)) {
        return std::nullopt;
    }
    // An expired portion has no time left to sell: all of it is left over.
    const SiDemandDistribution demand = forecast.horizon(forecast.day, std::max(soonest.daysLeft, 0.0));
    const double unsoldChance = demand.probBelow(soonest.units);
    if (!std::isfinite(unsoldChance)) {
        return std::nullopt;
    }
    return riskOfUnits(product, demand.expectedLeftover(soonest.units), soonest, portions.source,
                       roundedToDecimals(unsoldChance, 6));
}
