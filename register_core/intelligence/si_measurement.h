#pragma once

#include "intelligence/si_insight.h"

#include <cstdint>
#include <optional>
#include <vector>

// What an approved markdown or reorder was worth, in centavos, from unit counts and prices. Pure
// arithmetic: the caller frames the windows, the witness and the expected units.

// The control product closest in volume to `targetUnits` (the measured product's units before the
// decision): at least 5 units before and, for a positive target, within half to twice the target;
// the same category first, then the nearest volume, then the smaller product id.
std::optional<SiWitnessCandidate> pickWitness(const std::vector<SiWitnessCandidate> &candidates,
                                              double targetUnits);

// The effect of a markdown: the money made after it against what the expected units would have made
// at the regular price. For a perishable product the unsold units would have been lost, so cost does
// not enter the comparison.
SiMeasured measureMarkdown(std::int64_t price, std::int64_t cost, bool perishable, std::int64_t revenue,
                           double expected, double actual);

// The effect of an order: the margin on the sales the received stock made possible beyond what the
// stock already on the shelf could cover, never more than demand was expected to be.
SiMeasured measureReorder(std::int64_t cost, std::int64_t price, double expected, double received,
                          double actual, double stockBefore);

// The effect shrunk towards zero by its noise, the unit counts taken as Poisson counts: one far above
// its noise stays almost whole, one of the noise's size is about halved.
std::int64_t shrinkEffect(std::int64_t value, std::int64_t margin, double expected, double actual);
