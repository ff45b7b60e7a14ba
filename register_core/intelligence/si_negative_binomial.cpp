/*
 * Answers probability questions about demand counted in whole tickets. nbCdf and nbQuantile add up
 * the probabilities nbIterate hands them while the mean is at most 400, and use a normal curve
 * corrected for skew above that. The SiDemandDistribution methods work in units: they divide the
 * mean by unitsPerTicket and the variance by its square, ask the ticket functions or walk the
 * counts themselves, and scale any quantity back.
 */
#include "intelligence/si_forecast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Above this many expected tickets the walks give way to the normal approximation.
constexpr double exactWalkLimit = 400.0;
// Counts beyond this are not representable exactly in a double; a walk never gets near them.
constexpr double largestCount = 9007199254740992.0;

// The variance used by the normal approximation: never below the mean, a NaN read as the mean.
double normalVariance(double mean, double variance)
{
    return variance > mean ? variance : mean;
}

// NaN and anything not above zero become 0, and infinity is capped at 2^53, because casting a
// double that does not fit an integer is undefined.
std::int64_t countOf(double value)
{
    if (!(value > 0.0)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::min(value, largestCount));
}

} // namespace

double nbCdf(std::int64_t k, double mean, double variance)
{
    if (k < 0) {
        return 0.0;
    }
    if (!(mean > 0.0)) {
        return 1.0;
    }
    // An infinite mean puts every finite count below the demand, so nothing accumulates up to k.
    if (!std::isfinite(mean)) {
        return 0.0;
    }
    if (mean > exactWalkLimit) {
        const double spread = normalVariance(mean, variance);
        // An infinite variance would make the skew infinity over infinity, a NaN, so it is
        // answered first.
        if (!std::isfinite(spread)) {
            return 1.0;
        }
        const double sigma = std::sqrt(spread);
        // The added half is the continuity correction: the bar for count k reaches up to k + 0.5
        // on the continuous curve.
        const double z = (static_cast<double>(k) + 0.5 - mean) / sigma;
        // The skewness of a negative binomial written in its mean and variance. With the variance
        // equal to the mean it becomes 1/sigma, the Poisson value: mean and variance 900 give
        // 1/30.
        const double skew = (2.0 * spread / mean - 1.0) / sigma;
        return normalCdf(z - skew * (z * z - 1.0) / 6.0);
    }
    double sum = 0.0;
    nbIterate(
        [&](std::int64_t n, double probability) {
            // The term is added before the test, so the probability of k itself is part of the
            // sum.
            sum += probability;
            return n < k;
        },
        mean, variance);
    // Rounding in the additions can carry the sum slightly past 1.
    return std::min(sum, 1.0);
}

std::int64_t nbQuantile(double mean, double variance, double p)
{
    if (!(mean > 0.0)) {
        return 0;
    }
    if (!std::isfinite(mean)) {
        return countOf(mean);
    }
    if (mean > exactWalkLimit) {
        const double spread = normalVariance(mean, variance);
        // Agrees with nbCdf, which returns 1 for every count here, so 0 is already the smallest
        // count that reaches p.
        if (!std::isfinite(spread)) {
            return 0;
        }
        const double sigma = std::sqrt(spread);
        const double z = normalQuantile(p);
        const double skew = (2.0 * spread / mean - 1.0) / sigma;
        // Inverts the skewed curve, takes off the half that nbCdf adds and rounds up to a whole
        // count. With mean and variance 900 and p 0.5, z is 0 and the skew term is -1/6, so 899.33
        // becomes 900.
        return countOf(std::ceil(mean + sigma * (z + skew * (z * z - 1.0) / 6.0) - 0.5));
    }
    double sum = 0.0;
    std::int64_t reached = 0;
    nbIterate(
        [&](std::int64_t n, double probability) {
            sum += probability;
            reached = n;
            // The small tolerance stops the walk when the sum equals p but for rounding; without
            // it the answer could be one count too high.
            return sum < p - 1e-12;
        },
        mean, variance);
    return reached;
}

// Abramowitz and Stegun 7.1.26 for the error function: within 1.5e-7 everywhere.
double normalCdf(double x)
{
    // The normal distribution at x is (1 + erf(x/√2))/2. The formula holds for non-negative
    // arguments, so the sign is dropped here and restored by symmetry in the return.
    const double a = std::fabs(x) / std::sqrt(2.0);
    const double s = 1.0 / (1.0 + 0.3275911 * a);
    const double y =
        1.0
        - (((((1.061405429 * s - 1.453152027) * s) + 1.421413741) * s - 0.284496736) * s + 0.254829592) * s
              * std::exp(-a * a);
    return x >= 0.0 ? (1.0 + y) / 2.0 : (1.0 - y) / 2.0;
}

// Acklam's rational approximation, relative error below 1.2e-9.
double normalQuantile(double p)
{
    constexpr std::array<double, 6> a{-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                      1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr std::array<double, 5> b{-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                      6.680131188771972e+01, -1.328068155288572e+01};
    constexpr std::array<double, 6> c{-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                      -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr std::array<double, 4> d{7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                      3.754408661907416e+00};
    constexpr double lowTail = 0.02425;
    // The true quantiles at 0 and 1 are infinite; ±8 keeps later arithmetic finite. A NaN also
    // takes this branch.
    if (!(p > 0.0)) {
        return -8.0;
    }
    if (p >= 1.0) {
        return 8.0;
    }
    const auto tail = [&](double q) {
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
               / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    };
    if (p < lowTail) {
        return tail(std::sqrt(-2.0 * std::log(p)));
    }
    // The upper tail mirrors the lower one, so the same formula runs on 1 - p with the sign
    // turned.
    if (p > 1.0 - lowTail) {
        return -tail(std::sqrt(-2.0 * std::log(1.0 - p)));
    }
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
           / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

double SiDemandDistribution::probBelow(double quantity) const
{
    if (!(quantity > 0.0)) {
        return 0.0;
    }
    // The largest ticket count that stays strictly below the quantity. At 2 units per ticket,
    // quantities 5 and 6 both give 2 tickets, or 4 units. The 1e-9 keeps a division that lands
    // just above a whole number from adding a ticket.
    const double tickets = std::ceil(quantity / unitsPerTicket - 1e-9) - 1.0;
    if (!(tickets < largestCount)) {
        return 1.0;
    }
    return nbCdf(static_cast<std::int64_t>(tickets), mean / unitsPerTicket,
                 variance / (unitsPerTicket * unitsPerTicket));
}

double SiDemandDistribution::expectedLeftover(double stock) const
{
    if (!(stock > 0.0)) {
        return 0.0;
    }
    const double tickets = stock / unitsPerTicket;
    if (!std::isfinite(tickets)) {
        return stock;
    }
    double sum = 0.0;
    nbIterate(
        [&](std::int64_t n, double probability) {
            const auto count = static_cast<double>(n);
            // From the first count that uses up the stock nothing is left over, so later terms
            // would add nothing. A stock of 3 tickets sums 3·P(0) + 2·P(1) + 1·P(2).
            if (!(count < tickets)) {
                return false;
            }
            sum += (tickets - count) * probability;
            return true;
        },
        mean / unitsPerTicket, variance / (unitsPerTicket * unitsPerTicket));
    return sum * unitsPerTicket;
}

double SiDemandDistribution::quantile(double p) const
{
    // The result is a whole number of tickets in units, so it moves in steps of unitsPerTicket.
    return unitsPerTicket
           * static_cast<double>(
               nbQuantile(mean / unitsPerTicket, variance / (unitsPerTicket * unitsPerTicket), p));
}
