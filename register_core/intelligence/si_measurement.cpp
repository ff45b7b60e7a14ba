/*
 * Estimates afterwards, in centavos, what a markdown or a reorder earned, by comparing the units
 * expected without it with the units sold. pickWitness chooses a comparable product from a list of
 * candidates. Both measurements turn away cases with too few units, work out a raw value and pass
 * it with the unit margin to shrinkEffect, which pulls it toward zero the more it could be chance.
 */
#include "intelligence/si_measurement.h"

#include "intelligence/si_rounding.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Fewer units than this, expected and sold together, tell nothing about a decision.
constexpr double conclusiveUnits = 5.0;
constexpr double witnessFloor = 5.0;

SiMeasured inconclusive(double baseline, double actual)
{
    return SiMeasured{
        .shrunk = std::nullopt, .conclusive = false, .value = 0, .baseline = baseline, .actual = actual};
}

// Figures out of any sane range give no money rather than a wrapped one.
std::int64_t wholeCentavos(double value)
{
    return roundHalfAwayFromZero(value).value_or(0);
}

} // namespace

std::optional<SiWitnessCandidate> pickWitness(const std::vector<SiWitnessCandidate> &candidates,
                                              double targetUnits)
{
    const SiWitnessCandidate *best = nullptr;
    // Tuples compare from left to right: same category first (false sorts before true), then the
    // closest sales, then the id, so the pick does not depend on the order of the list. make_tuple
    // turns the cref into a plain reference, so no id is copied.
    const auto rank = [targetUnits](const SiWitnessCandidate &candidate) {
        return std::make_tuple(!candidate.sameCategory, std::abs(candidate.unitsBefore - targetUnits),
                               std::cref(candidate.productId));
    };
    for (const SiWitnessCandidate &candidate : candidates) {
        if (!(candidate.unitsBefore >= witnessFloor)) {
            continue;
        }
        // For a target of 20 only candidates from 10 to 40 units pass. Without a positive target
        // there is no band.
        if (targetUnits > 0
            && (candidate.unitsBefore < targetUnits / 2 || candidate.unitsBefore > targetUnits * 2)) {
            continue;
        }
        if (best == nullptr || rank(candidate) < rank(*best)) {
            best = &candidate;
        }
    }
    return best == nullptr ? std::nullopt : std::optional(*best);
}

SiMeasured measureMarkdown(std::int64_t price, std::int64_t cost, bool perishable, std::int64_t revenue,
                           double expected, double actual)
{
    // Written as a negation so that a NaN is inconclusive too.
    if (!(expected + actual >= conclusiveUnits)) {
        return inconclusive(expected, actual);
    }
    const auto priceUnits = static_cast<double>(price);
    const auto costUnits = static_cast<double>(cost);
    // For perishables the cost stays out on both sides. At price 1000, cost 700, 10 expected and
    // 20 sold for 18000, the effect is 8000 for a perishable and 4000 - 3000 = 1000 otherwise.
    const double effect = perishable ? static_cast<double>(revenue) - priceUnits * expected
                                     : (static_cast<double>(revenue) - costUnits * actual)
                                           - (priceUnits - costUnits) * expected;
    const std::int64_t margin = perishable ? price : price - cost;
    const std::int64_t value = wholeCentavos(effect);
    return SiMeasured{.shrunk = shrinkEffect(value, margin, expected, actual),
                      .conclusive = true,
                      .value = value,
                      .baseline = expected,
                      .actual = actual};
}

SiMeasured measureReorder(std::int64_t cost, std::int64_t price, double expected, double received,
                          double actual, double stockBefore)
{
    // The check on `received` also keeps the bounds of the clamp below in order.
    if (!(received > 0) || !(expected + actual >= conclusiveUnits)) {
        return inconclusive(expected, actual);
    }
    const double stock = std::max(stockBefore, 0.0);
    // Credits only sales that the earlier stock could not have served, up to what arrived. With 4
    // in stock, 12 expected, 15 sold and 6 received, min(12, 15) - 4 = 8 is cut to 6.
    const double madePossible = std::clamp(std::min(expected, actual) - stock, 0.0, received);
    const std::int64_t margin = price - cost;
    const std::int64_t value = wholeCentavos(madePossible * static_cast<double>(margin));
    return SiMeasured{.shrunk = shrinkEffect(value, margin, expected, actual),
                      .conclusive = true,
                      .value = value,
                      .baseline = std::min(expected, stock),
                      .actual = actual};
}

std::int64_t shrinkEffect(std::int64_t value, std::int64_t margin, double expected, double actual)
{
    // In doubles throughout: the cube of a large effect does not fit in 64 bits.
    const auto effect = static_cast<double>(value);
    const auto unitMargin = static_cast<double>(margin);
    // The noise grows with the units and the square of the margin. An effect of 1000 with margin
    // 300 and 30 units has a noise of 2700000 and keeps 270. The cube preserves the sign, so
    // losses shrink the same way.
    const double noise = (expected + actual) * unitMargin * unitMargin;
    const double denominator = effect * effect + noise;
    // Zero effect with zero noise would divide zero by zero.
    if (!(denominator > 0)) {
        return 0;
    }
    return wholeCentavos(effect * effect * effect / denominator);
}
