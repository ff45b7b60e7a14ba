/*
 * Produces repeatable random numbers and builds gamma and Beta variates from them. Each draw
 * advances the generator passed in, so the order and number of calls determine the results.
 */
#include "intelligence/seeded_draws.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double Mulberry32::next()
{
    // Unsigned arithmetic wraps modulo 2^32 here, and the sequence depends on it.
    _state += 1831565813u;
    std::uint32_t t = _state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

// Marsaglia and Tsang's method, with Box–Muller normals; a shape below 1 is boosted by one and
// scaled back.
double gammaDraw(Mulberry32 &random, double shape)
{
    // Written as a negation so that NaN also enters this branch and ends as 0.
    if (!(shape >= 1.0)) {
        if (!(shape > 0.0)) {
            return 0.0;
        }
        const double boosted = gammaDraw(random, shape + 1.0);
        return boosted * std::pow(random.next(), 1.0 / shape);
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    while (true) {
        double z = 0.0;
        double v = 0.0;
        do {
            // `next` can return 0, whose logarithm is infinite.
            const double u1 = std::max(random.next(), 1e-12);
            const double u2 = random.next();
            z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
            v = 1.0 + c * z;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = random.next();
        // The cheap polynomial test accepts most draws and spares them the logarithms.
        if (u < 1.0 - 0.0331 * z * z * z * z || std::log(u) < 0.5 * z * z + d * (1.0 - v + std::log(v))) {
            return d * v;
        }
    }
}

double betaDraw(Mulberry32 &random, double shapeFor, double shapeAgainst)
{
    const double forDraw = gammaDraw(random, shapeFor);
    const double againstDraw = gammaDraw(random, shapeAgainst);
    return forDraw / (forDraw + againstDraw);
}
