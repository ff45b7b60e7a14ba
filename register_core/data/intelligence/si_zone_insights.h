#pragma once

#include "data/intelligence/si_price_tests.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_zone.h"

#include <set>
#include <string>
#include <vector>

class SiFindingsContext;

// Prices outside the zone's usual band that would earn more at its edge, then the starter catalogue's
// unpriced products that most stores of the zone sell. Only in pesos: the zone's figures are.
std::vector<SiInsight> zoneInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                    const std::set<std::string> &skip, const SiRateOf &rateOf);

// "en " and the place for the zone's own figures, "en tu estado" for the whole state's.
std::string zoneScopeWords(const SiZoneData &zone, bool local);
