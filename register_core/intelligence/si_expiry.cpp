#include "intelligence/si_expiry.h"

#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_sound_forecast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::size_t calibrationMinimumSamples = 8;
// Added to both sides of the ratio so that a few samples barely move the factor from 1.
constexpr double calibrationPriorUnits = 20.0;
constexpr double calibrationLowest = 0.25;
constexpr double calibrationHighest = 2.0;
constexpr double smallestRisk = 0.5;

double wasteRatio(double predicted, double wasted)
{
    const double ratio = (wasted + calibrationPriorUnits) / (predicted + calibrationPriorUnits);
    // Broken sample figures must not scale every later warning into nonsense.
    return std::isfinite(ratio) ? std::clamp(ratio, calibrationLowest, calibrationHighest) : 1.0;
}

// Whole hours truncated toward zero, then days: a lot expiring in 59 minutes has 0 days left.
double daysBetween(SiInstant from, SiInstant to)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::hours>(to - from).count()) / 24.0;
}

} // namespace

ExpiryCalibrator ExpiryCalibrator::fromSamples(const std::vector<ExpirySample> &samples)
{
    ExpiryCalibrator calibrator;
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
        for (Totals *totals : {&all, &categories[sample.category]}) {
            ++totals->count;
            totals->predicted += sample.predicted;
            totals->wasted += sample.wasted;
        }
    }
    calibrator._overall = wasteRatio(all.predicted, all.wasted);
    for (const auto &[category, totals] : categories) {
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
    double rest = product.stock;
    if (!(rest > 0.0)) {
        return std::nullopt;
    }
    const std::optional<int> shelfLife =
        knowledge.categoryFor(product.department, product.description).shelfLifeDays;
    if (!shelfLife && product.lots.empty()) {
        return std::nullopt;
    }
    SiPortions result;
    for (const SiLot &lot : product.lots) {
        if (!(rest > 0.0)) {
            break;
        }
        // A lot with nothing left (or a broken count) places no stock.
        if (!(lot.quantity > 0.0) || !std::isfinite(lot.quantity)) {
            continue;
        }
        const double units = std::min(rest, lot.quantity);
        result.portions.push_back({units, daysBetween(now, lot.expires)});
        rest -= units;
    }
    if (rest > 0.0 && shelfLife) {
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
            noted.push_back({units, *shelfLife - daysBetween(receipt.at, now)});
            rest -= units;
        }
        if (rest > 0.0) {
            noted.push_back({rest, *shelfLife / 2.0});
            rest = 0.0;
            result.source = "low";
        }
        result.portions.insert(result.portions.end(), noted.rbegin(), noted.rend());
    }
    if (rest > 0.0) {
        result.source = "low";
    }
    std::stable_sort(
        result.portions.begin(), result.portions.end(),
        [](const SiPortion &left, const SiPortion &right) { return left.daysLeft < right.daysLeft; });
    return result;
}

namespace {

std::optional<SiExpiryRisk> riskOfUnits(const SiProduct &product, double atRisk, double soonest,
                                        const std::string &source, std::optional<double> probability)
{
    const double units = std::min(atRisk, product.stock);
    if (!(units >= smallestRisk)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> value =
        roundHalfAwayFromZero(units * static_cast<double>(product.cost));
    if (!value || !std::isfinite(soonest)) {
        return std::nullopt;
    }
    return SiExpiryRisk{
        product.id, roundedToDecimals(units, 2), *value, roundedToDecimals(soonest, 1), source, probability};
}

} // namespace

std::optional<SiExpiryRisk> expiryRiskAtRate(const SiProduct &product, const SiPortions &portions,
                                             double dailyRate)
{
    double sold = 0.0;
    double soonest = std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (const SiPortion &portion : portions.portions) {
        sold += portion.units;
        soonest = std::min(soonest, portion.daysLeft);
        worst = std::max(worst, sold - dailyRate * std::max(portion.daysLeft, 0.0));
    }
    return riskOfUnits(product, worst, soonest, portions.source, std::nullopt);
}

std::optional<SiExpiryRisk> calibratedExpiryRisk(SiExpiryRisk raw, const SiProduct &product, double factor)
{
    if (factor == 1.0) {
        return raw;
    }
    return riskOfUnits(product, raw.units * factor, raw.daysLeft, raw.source, raw.probability);
}

std::optional<SiExpiryRisk> expiryRiskFromForecast(const SiProduct &product, const SiPortions &portions,
                                                   const SiDemandForecast &forecast)
{
    if (!isSoundForecast(forecast)) {
        return std::nullopt;
    }
    double stock = 0.0;
    double soonest = std::numeric_limits<double>::infinity();
    double leftover = 0.0;
    double unsoldChance = 0.0;
    for (const SiPortion &portion : portions.portions) {
        stock += portion.units;
        soonest = std::min(soonest, portion.daysLeft);
        // An expired portion has no time left to sell: all the stock up to it is left over.
        const SiDemandDistribution demand = forecast.horizon(forecast.day, std::max(portion.daysLeft, 0.0));
        if (stock > 0.0) {
            leftover = std::max(leftover, demand.expectedLeftover(stock));
            unsoldChance = std::max(unsoldChance, demand.probBelow(stock));
        }
    }
    if (!std::isfinite(unsoldChance)) {
        return std::nullopt;
    }
    return riskOfUnits(product, leftover, soonest, portions.source, roundedToDecimals(unsoldChance, 6));
}
