#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DemandModel;
struct ProductDemand;
struct SiScore;

// Days here are local day numbers (`localDayIndex`); the weekday of day n is (n + 4) mod 7,
// 0 = Sunday.

// The store's demand shape: weekday factors (0 = Sunday) and payday-class factors; all 1 when
// neutral.
struct SiStoreProfile
{
    std::array<double, 7> weekdayFactors{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<double, 4> paydayFactors{1.0, 1.0, 1.0, 1.0};

    bool operator==(const SiStoreProfile &) const = default;
};

// Demand over a run of days. In tickets it is negative binomial with mean `mean / unitsPerTicket`
// and variance `variance / unitsPerTicket²`.
struct SiDemandDistribution
{
    double mean = 0.0;
    double variance = 0.0;
    double unitsPerTicket = 1.0;

    // The probability that fewer than `quantity` units are demanded.
    double probBelow(double quantity) const;
    double probAtLeast(double quantity) const { return 1.0 - probBelow(quantity); }
    // The expected part of `stock` left unsold.
    double expectedLeftover(double stock) const;
    // Units that cover the demand with probability `p`.
    double quantile(double p) const;
};

// One product's fitted daily demand from `day` on.
struct SiDemandForecast
{
    std::int64_t day = 0;
    // Units per day before the weekday and payday factors.
    double level = 0.0;
    std::array<double, 7> weekdayFactors{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<double, 4> paydayFactors{1.0, 1.0, 1.0, 1.0};
    // A day's ticket variance is μ + dispersion·μ².
    double dispersion = 0.0;
    // Uncertainty of the level; adds levelVariance·(Σμ)² to a horizon's variance.
    double levelVariance = 0.0;
    // At least 0.05.
    double unitsPerTicket = 1.0;

    // Demand from `fromDay` over `days` days; the last day counts by the fractional part.
    SiDemandDistribution horizon(std::int64_t fromDay, double days, double scale = 1.0) const;
};

// A calibrated service level between 0.5 and 0.9999 (or the target itself with nothing to
// calibrate on).
struct SiCalibration
{
    double level = 0.9;
};

// Calls `visitor(n, P(n))` for n = 0, 1, 2, … while it answers true: Poisson when the variance is
// at most the mean, else negative binomial. A template: the walks run for every product of the
// catalogue, and a call through a type-erased function per term cost more than the term.
template <typename Visit> void nbIterate(Visit &&visitor, double mean, double variance)
{
    constexpr std::int64_t maxWalkedTerms = 100000;
    if (!(mean > 0.0)) {
        visitor(std::int64_t{0}, 1.0);
        return;
    }
    double logP = 0.0;
    double logStep = 0.0;
    double size = 0.0;
    // Poisson unless the variance is clearly above the mean; a variance that is not a number walks
    // the Poisson masses too, so no probability ever becomes NaN from it.
    const bool negativeBinomial = variance > 1.000000001 * mean;
    if (negativeBinomial) {
        size = mean * mean / (variance - mean);
        // An endless variance over a finite mean puts all the mass on zero.
        if (!(size > 0.0)) {
            visitor(std::int64_t{0}, 1.0);
            return;
        }
        logP = size * std::log(size / (size + mean));
        logStep = std::log(mean / (size + mean));
    } else if (std::isfinite(mean)) {
        logP = -mean;
        logStep = std::log(mean);
    } else {
        // No count is likely under an endless mean.
        logP = -std::numeric_limits<double>::infinity();
    }
    for (std::int64_t n = 0; n < maxWalkedTerms; ++n) {
        if (!visitor(n, std::exp(logP))) {
            return;
        }
        const auto count = static_cast<double>(n);
        logP += negativeBinomial ? std::log((count + size) / (count + 1.0)) + logStep
                                 : logStep - std::log(count + 1.0);
    }
}
// P(count ≤ k).
double nbCdf(std::int64_t k, double mean, double variance);
// The smallest count whose cumulative probability reaches p.
std::int64_t nbQuantile(double mean, double variance, double p);
double normalCdf(double x);
double normalQuantile(double p);
// 32-bit FNV-1a over the text's UTF-16 code units.
std::uint32_t stableHash(std::u16string_view text);
// The same over the UTF-16 form of a UTF-8 text.
std::uint32_t stableHash(std::string_view utf8);
// How many of the scores (pairs of p and censored) a service level covers; a censored score counts in
// part, since the true demand was at least what sold.
double conformalCoverage(const std::vector<std::pair<double, bool>> &scores, double level);
// The smallest level whose coverage reaches ⌈(n + 1)·target⌉ of the n scores, between 0.5 and 0.9999.
SiCalibration conformalLevel(const std::vector<std::pair<double, bool>> &scores, double target);

// Turns the demand model's history into probabilistic daily demand and calibrates service levels
// on the shop's own past. Every result is cached; a new sale, a voided sale or a stock-out drops
// exactly the entries it makes stale. One thread.
class SiForecaster final
{
public:
    // The memo of fits is emptied when it holds more than `memoLimit` of them.
    static constexpr std::size_t defaultMemoLimit = 200000;
    explicit SiForecaster(const DemandModel &model, std::size_t memoLimit = defaultMemoLimit);
    ~SiForecaster();
    SiForecaster(const SiForecaster &) = delete;
    SiForecaster &operator=(const SiForecaster &) = delete;

    // The product's fit from `day`, memoised (an absent result too).
    std::optional<SiDemandForecast> forecast(const std::string &productId, std::int64_t day);
    SiStoreProfile storeProfile(std::int64_t day);
    // The calibrated level to use in place of `target` for a horizon of `days`.
    double levelFor(const SiDemandForecast &forecast, double days, double target);
    // Demand class (0, 1, 2, and −1 for all) → calibration.
    std::map<int, SiCalibration> calibrate(std::int64_t day, int horizonBucket, double target);
    std::vector<std::string> calibrationSample(std::int64_t day);
    static int horizonBucket(double days);
    // Demand class of a forecast: 0 below 0.3 units a day, 1 below 3, else 2.
    static int demandClass(const SiDemandForecast &forecast);

    void noteSale(const std::vector<std::string> &productIds, std::int64_t day);
    void invalidateProduct(const std::string &productId, std::int64_t day);
    void invalidate();
    // The profile a store with few ticket days leans on; a change forgets every remembered forecast.
    void setNetworkPrior(std::optional<SiStoreProfile> prior);

private:
    struct Caches;
    std::optional<SiDemandForecast> fitProduct(const ProductDemand &demand, std::int64_t day);
    // How the forecast made at `origin` fared over the `days` days from it; memoised.
    std::optional<SiScore> scoreOf(const std::string &productId, std::int64_t origin, int days);

    const DemandModel &_model;
    std::size_t _memoLimit;
    std::optional<SiStoreProfile> _networkPrior;
    std::unique_ptr<Caches> _caches;
};
