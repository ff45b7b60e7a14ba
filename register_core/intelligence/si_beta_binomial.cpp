/*
 * Sums the beta-binomial probabilities of k to n voids to tell how likely at least k of them are.
 * Each term is a product of gamma functions, so it is built from their logarithms and only the
 * finished term goes through exp, which keeps large factors from overflowing.
 */
#include "intelligence/si_beta_binomial.h"

#include <algorithm>
#include <array>
#include <cmath>

double lanczosLnGamma(double x)
{
    constexpr std::array<double, 6> coefficients{76.18009172947146,    -86.50532032941678,
                                                 24.01409824083091,    -1.231739572450155,
                                                 0.001208650973866179, -0.000005395239384953};
    const double t = x + 5.5 - (x + 0.5) * std::log(x + 5.5);
    double s = 1.000000000190015;
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        s += coefficients[j] / (x + static_cast<double>(j + 1));
    }
    return -t + std::log(2.5066282746310005 * s / x);
}

double betaBinomialTail(std::int64_t k, std::int64_t n, double a, double b)
{
    const double alpha = a + 0.5;
    const double beta = b - a + 19.5;
    const double nd = static_cast<double>(n);
    // The terms that do not depend on i.
    const double common = lanczosLnGamma(nd + 1.0) - lanczosLnGamma(nd + alpha + beta)
                          + lanczosLnGamma(alpha + beta) - lanczosLnGamma(alpha) - lanczosLnGamma(beta);
    double sum = 0.0;
    // A negative k starts at 0, the lowest count there is.
    for (std::int64_t i = std::max<std::int64_t>(k, 0); i <= n; ++i) {
        const double id = static_cast<double>(i);
        sum += std::exp(common - lanczosLnGamma(id + 1.0) - lanczosLnGamma(nd - id + 1.0)
                        + lanczosLnGamma(id + alpha) + lanczosLnGamma(nd - id + beta));
    }
    // A shape that is not positive, as when a is far above b, can end in NaN, which clamp would
    // let through.
    return std::isnan(sum) ? 0.0 : std::clamp(sum, 0.0, 1.0);
}
