#pragma once

#include "data/intelligence/si_price_tests.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_zone.h"

#include <optional>
#include <string>
#include <vector>

class SalesIntelligence;
struct SiProduct;

// What the network knows that this register sells too little of to judge: pairs the zone's stores
// sell together (at most 3, both products active here), then a first week's stock of products that
// never sold here, at the pace such goods sell in the zone (at most 5). `products` is the whole
// catalogue view, active or not.
std::vector<SiInsight> networkExtras(const SalesIntelligence &engine, const std::vector<SiProduct> &products,
                                     const std::optional<SiZoneData> &zone,
                                     const std::optional<SiZoneStart> &zoneStart, const SiRateOf &rateOf);
