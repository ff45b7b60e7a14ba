#pragma once

#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_price_tests.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_zone.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SiWeatherPass;

// What the network findings take from the engine's: the products whose price the engine already moves
// (no zone price and no price test for them), and the engine's orders by product, which a weather
// order includes (a later order of a product replaces an earlier one).
struct SiNetworkInputs
{
    std::set<std::string> excluded;
    std::map<std::string, double> reorders;
};

SiNetworkInputs networkInputsOf(const std::vector<SiInsight> &engineInsights);

// One computation of the network findings in parts, so that a caller on the interface thread can
// let the event loop have its turn between them: `zonePart` answers the price-test results and the
// zone's prices and missing products, `weatherPart` the weather's orders, `proposalsPart` the
// price-test proposals; the three in this order are `networkInsights`. It borrows the store's connection and
// engine and the catalogue view it was made with, all of which must outlive it.
class SiNetworkPass final
{
public:
    SiNetworkPass(SQLite::Database &connection, const SalesIntelligence &engine,
                  const LocalTimeZone &clockZone, Timestamp now, const std::vector<SiProduct> &view,
                  std::optional<SiZoneData> zone, SiNetworkInputs inputs, SiAtExpiryRisk atExpiryRisk);
    SiNetworkPass(const SiNetworkPass &) = delete;
    SiNetworkPass &operator=(const SiNetworkPass &) = delete;
    ~SiNetworkPass();

    std::vector<SiInsight> zonePart();
    std::vector<SiInsight> weatherPart();
    // `weatherPart` a slice at a time: whether another slice is left; the weather's orders come into
    // `found` with the last one.
    bool weatherSlice(std::vector<SiInsight> &found);
    std::vector<SiInsight> proposalsPart();

private:
    SiFindingsContext _context;
    SiRateOf _rateOf;
    std::optional<SiZoneData> _zone;
    SiPriceTests _tests;
    std::vector<SiPriceTestRun> _runs;
    // The products whose price the engine moves or a running test holds: no zone price, no test.
    std::set<std::string> _untouched;
    std::map<std::string, double> _reorders;
    // Borrows the members above: made by the first weather slice, dropped before them.
    std::unique_ptr<SiWeatherPass> _weather;
};
