/*
 * Fits a product's daily demand as a level times a weekday factor times a payday factor, and
 * measures how far the days scatter around it. fitDemand settles the factors first, then the
 * level, then the dispersion and last the level's variance, since each figure is computed from the
 * ones before it. Level and variance favour recent days through recencyWeight, while factors and
 * dispersion weigh days alike. The fit sums units but measures spread in tickets, dividing by
 * unitsPerTicket. expectedAbove uses the same mean and variance relation to estimate the demand of
 * a day on which only a lower bound was seen.
 */
#include "intelligence/si_demand_fit.h"

#include <cmath>

namespace {

constexpr double levelHalfLifeDays = 14.0;
constexpr double weekdayPriorStrength = 6.0;
constexpr double paydayPriorStrength = 10.0;
constexpr double minUnitsPerTicket = 0.05;
constexpr double dispersionPriorWeight = 4.0;
// Ages 0 to 57 are read from a table; recencyWeight computes any other age with the same formula,
// so this size affects speed and not results.
constexpr std::size_t cachedWeights = 58;

std::array<double, cachedWeights> buildRecencyWeights()
{
    std::array<double, cachedWeights> weights{};
    for (std::size_t age = 0; age < cachedWeights; ++age) {
        weights[age] = std::exp2(-static_cast<double>(age) / levelHalfLifeDays);
    }
    return weights;
}

template <std::size_t count>
void normalizeFactors(std::array<double, count> &factors, const std::array<double, count> &weights)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += factors[i] * weights[i];
    }
    if (sum > 0.0) {
        for (double &factor : factors) {
            factor /= sum;
        }
    }
}

bool isUsable(const SiFitDay &day)
{
    // The comparison is false for NaN too, so such a day is left out like a negative one.
    return day.units >= 0.0;
}

// Pulls the weekday factors, then the payday factors, toward the days' counts.
void fitFactors(const std::vector<SiFitDay> &days, const SiStoreProfile &prior, SiFit &fit)
{
    constexpr std::array<double, 7> evenWeekdays{1.0 / 7, 1.0 / 7, 1.0 / 7, 1.0 / 7,
                                                 1.0 / 7, 1.0 / 7, 1.0 / 7};
    double total = 0.0;
    for (const SiFitDay &day : days) {
        total += isUsable(day) ? day.units : 0.0;
    }
    // With nothing sold the days say nothing about the pattern, and fit keeps the prior's factors
    // set by the caller.
    if (!(total > 0.0)) {
        return;
    }
    // The weekday factors are worked out against the payday factors and the other way round, so
    // the second round lets the weekdays respond to the payday factors found in the first.
    for (int round = 0; round < 2; ++round) {
        double expected = 0.0;
        for (const SiFitDay &day : days) {
            if (isUsable(day)) {
                expected += fit.weekday[day.weekday] * fit.payday[day.paydayClass];
            }
        }
        // Units sold per unit of combined factor, so that the expected units of all usable days
        // add up to those sold.
        const double scale = total / expected;
        std::array<double, 7> weekdaySold{};
        std::array<double, 7> weekdayExpected{};
        for (const SiFitDay &day : days) {
            if (isUsable(day)) {
                weekdaySold[day.weekday] += day.units;
                weekdayExpected[day.weekday] += fit.payday[day.paydayClass] * scale;
            }
        }
        for (std::size_t w = 0; w < 7; ++w) {
            // The prior counts like six expected units: with a prior factor of 1, 10 units sold
            // against 4 expected give (10 + 6) / (4 + 6) = 1.6 instead of 2.5. A weekday absent
            // from the history keeps its prior factor until the scaling below.
            fit.weekday[w] = (weekdaySold[w] + weekdayPriorStrength * prior.weekdayFactors[w])
                             / (weekdayExpected[w] + weekdayPriorStrength);
        }
        normalizeFactors(fit.weekday, evenWeekdays);
        std::array<double, 4> classSold{};
        std::array<double, 4> classExpected{};
        for (const SiFitDay &day : days) {
            if (isUsable(day)) {
                classSold[day.paydayClass] += day.units;
                classExpected[day.paydayClass] += fit.weekday[day.weekday] * scale;
            }
        }
        for (std::size_t c = 0; c < 4; ++c) {
            fit.payday[c] = (classSold[c] + paydayPriorStrength * prior.paydayFactors[c])
                            / (classExpected[c] + paydayPriorStrength);
        }
        // Weighted by each class's share of the month, since class 3 covers far more days than the
        // others.
        normalizeFactors(fit.payday, paydayShares);
    }
}

} // namespace

double recencyWeight(std::int64_t age)
{
    static const std::array<double, cachedWeights> weights = buildRecencyWeights();
    if (age >= 0 && age < static_cast<std::int64_t>(cachedWeights)) {
        return weights[static_cast<std::size_t>(age)];
    }
    return std::exp2(-static_cast<double>(age) / levelHalfLifeDays);
}

std::optional<SiFit> fitDemand(const std::vector<SiFitDay> &days, const SiStoreProfile &prior,
                               std::int64_t lastDay, double unitsPerTicket, bool skipCensoredSpread)
{
    bool anyUsable = false;
    for (const SiFitDay &day : days) {
        anyUsable = anyUsable || isUsable(day);
    }
    if (!anyUsable) {
        return std::nullopt;
    }
    SiFit fit;
    fit.weekday = prior.weekdayFactors;
    fit.payday = prior.paydayFactors;
    fitFactors(days, prior, fit);

    // The prior is 0.05 units a day with the weight of a tenth of a day.
    double weightedUnits = 0.005;
    double weightedFactors = 0.1;
    for (const SiFitDay &day : days) {
        if (isUsable(day)) {
            const double weight = recencyWeight(lastDay - day.day);
            weightedUnits += weight * day.units;
            weightedFactors += weight * fit.weekday[day.weekday] * fit.payday[day.paydayClass];
        }
    }
    // One usable day of 10 units on lastDay with both factors at 1 gives 10.005 / 1.1, about 9.1.
    // The small prior also keeps the divisor above zero.
    fit.level = weightedUnits / weightedFactors;

    double excess = 0.0;
    double squaredMeans = 0.0;
    for (const SiFitDay &day : days) {
        if (!isUsable(day) || (skipCensoredSpread && day.censored)) {
            continue;
        }
        const double mean =
            fit.weekday[day.weekday] * fit.payday[day.paydayClass] * fit.level / unitsPerTicket;
        const double residual = day.units / unitsPerTicket - mean;
        // Counts are taken to vary by mean + dispersion * mean², so what the squared residual has
        // beyond the mean is evidence of dispersion.
        excess += residual * residual - mean;
        squaredMeans += mean * mean;
    }
    // With no day to learn from this gives 0.2 / 4 = 0.05. Days steadier than their mean make the
    // excess negative, and the dispersion stops at 0.
    fit.dispersion = std::max(0.0, (excess + minUnitsPerTicket * dispersionPriorWeight)
                                       / (squaredMeans + dispersionPriorWeight));

    double spread = 0.0;
    for (const SiFitDay &day : days) {
        if (isUsable(day)) {
            const double weight = recencyWeight(lastDay - day.day);
            const double mean =
                fit.weekday[day.weekday] * fit.payday[day.paydayClass] * fit.level / unitsPerTicket;
            // The level is a weighted sum of days, so each day's variance enters with its weight
            // squared.
            spread += weight * weight * (mean + fit.dispersion * mean * mean);
        }
    }
    const double ticketLevel = fit.level / unitsPerTicket;
    // Divided by the squared level, this is a relative variance: 0.04 means a standard deviation
    // of 20 % of the level.
    fit.levelVariance =
        ticketLevel > 0.0 ? spread / (weightedFactors * weightedFactors) / (ticketLevel * ticketLevel) : 0.0;

    const bool finite =
        std::isfinite(fit.level) && std::isfinite(fit.dispersion) && std::isfinite(fit.levelVariance);
    // A zero unitsPerTicket, for example, turns levelVariance into NaN and ends here as no fit.
    return finite ? std::optional(fit) : std::nullopt;
}

double expectedAbove(double mean, double dispersion, double unitsPerTicket, double observed)
{
    // The small allowance keeps a quotient that rounding left a hair above 3 from counting as 4
    // tickets.
    const double tickets = std::ceil(observed / unitsPerTicket - 1e-9);
    // Without a ticket seen, the bound excludes nothing and the plain mean stands.
    if (!(tickets > 0.0)) {
        return std::max(mean, observed);
    }
    const double ticketMean = mean / unitsPerTicket;
    double below = 0.0;
    double belowMean = 0.0;
    // Gathers the probability and the share of the mean that lie below the observed tickets; the
    // callback returns false at the first count that reaches them.
    nbIterate(
        [&](std::int64_t n, double probability) {
            const auto count = static_cast<double>(n);
            if (!(count < tickets)) {
                return false;
            }
            below += probability;
            belowMean += count * probability;
            return true;
        },
        ticketMean, dispersion * ticketMean * ticketMean + ticketMean);
    const double tail = 1.0 - below;
    // Almost no probability is left at or above the observed count, and dividing by so small a
    // remainder would magnify rounding errors.
    if (tail < 1e-9) {
        return observed;
    }
    // The mean of the counts that remain: with mean 2, 3 tickets seen, 0.68 of the probability and
    // 0.81 of the mean below, it is (2 - 0.81) / 0.32, about 3.7 tickets.
    return std::max(observed, (ticketMean - belowMean) / tail * unitsPerTicket);
}
