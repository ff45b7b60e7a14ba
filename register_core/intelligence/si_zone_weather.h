#pragma once

#include "intelligence/si_insight.h"
#include "intelligence/si_zone.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// What a price test showed. A test judges the product's units during the test against its units in
// as many days before, scaled by how the rest of the store sold meanwhile.
struct SiPriceTestVerdict
{
    // The units the product would have sold during the test at its old price.
    double expectedUnits = 0.0;
    double testUnits = 0.0;
    bool keep = false;
    // Enough sales to judge.
    bool sufficient = false;
    // Units against the expectation, in percent; negative when fewer were sold.
    int unitChangePct = 0;
    // Change of profit per week, centavos.
    std::int64_t weeklyProfit = 0;
    std::optional<double> elasticity;
    // 0.5 to 0.95.
    double certainty = 0.5;
};

// Whether a product sells more than usual on a kind of weather day.
struct SiWeatherEffect
{
    // The matching days' mean relative sales over the ordinary days'; at least 1.15.
    double lift = 0.0;
};

// A move of a product's price to the edge of its zone's band, and what it would earn per week.
struct SiZoneMove
{
    std::int64_t price = 0;
    // Always above zero.
    std::int64_t weeklyGain = 0;
};

// `otherBefore` and `otherDuring` are the units of the rest of the store in the days before and during
// the test, `unitsBefore` and `unitsDuring` the tested product's. Unit sales are taken as Poisson counts.
SiPriceTestVerdict evaluatePriceTest(std::int64_t cost, const SiPriceTest &test, double otherBefore,
                                     double otherDuring, double unitsBefore, double unitsDuring);

// `days` are consecutive local day numbers (days since 1970-01-01), oldest first, and `units` one
// product's sales on them; `isMatch(i)` says day i had the weather in question, `isOther(i)` that it
// had ordinary weather (asked only when `isMatch(i)` is false). Each day's sales are read against its
// four weeks around it and its weekday, so a season or a good weekday is not taken for the weather.
std::optional<SiWeatherEffect> weatherEffect(std::span<const std::int64_t> days,
                                             const std::function<bool(std::size_t)> &isMatch,
                                             const std::function<bool(std::size_t)> &isOther,
                                             std::span<const double> units);

// A price within 10 % of the zone's median, or inside its quartiles, is left alone; otherwise the
// price moves to the nearer quartile on a multiple of 50 centavos, when that keeps `minMarginPct` over
// cost and, with demand answering the price by `elasticity`, earns more per week.
std::optional<SiZoneMove> zonePriceMove(std::int64_t cost, std::int64_t price, const SiZonePrice &zonePrice,
                                        double elasticity, double minMarginPct, double unitsPerWeek);
