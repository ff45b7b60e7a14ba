#pragma once

#include "intelligence/si_insight.h"
#include "intelligence/si_zone.h"
#include "intelligence/si_zone_weather.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SiFindingsContext;
struct SiProduct;

// One price test found among the approved decisions: the decision is the test, and its time the start.
struct SiPriceTestRun
{
    std::string productId;
    SiPriceTest test;
    SiInstant started;

    // The whole days since the start reach the test's days.
    bool isFinished(SiInstant now) const;
};

// A product's units per day.
using SiRateOf = std::function<double(const std::string &productId)>;
// Whether some of the product's units are expected to expire unsold.
using SiAtExpiryRisk = std::function<bool(const SiProduct &product)>;

// The whole life of a price test on the store's side: proposing one, measuring it when its days are
// over, and learning the product's price elasticity from the verdict. Tests live only as approved
// decisions with a "pricetest:" reference; nothing else is stored but the learned elasticities.
class SiPriceTests final
{
public:
    static constexpr int testDays = 14;
    static constexpr int restDays = 90;
    static constexpr int maxRunning = 3;

    // Without `atExpiryRisk` no product counts as at risk.
    SiPriceTests(const SiFindingsContext &context, SiRateOf rateOf, SiAtExpiryRisk atExpiryRisk = {});

    // Every approved test; none while the decisions cannot be read (no table yet).
    std::vector<SiPriceTestRun> runs() const;
    // At most two proposals, one when two tests run and none when three do, for the best sellers of
    // the context's products not in `excluded` and not tested in the last 90 days. A product with units
    // at risk of expiring is left out: its price has to clear them, not be measured.
    std::vector<SiInsight> proposals(const std::optional<SiZoneData> &zone,
                                     const std::vector<SiPriceTestRun> &runs,
                                     const std::set<std::string> &excluded) const;
    // The verdict of every finished test whose price is still in force; learns each one's elasticity.
    std::vector<SiInsight> results(const std::vector<SiPriceTestRun> &runs) const;
    // The product's sales before and during the test against the rest of the store's.
    SiPriceTestVerdict measure(const SiPriceTestRun &run, std::chrono::days length, std::int64_t cost) const;

private:
    void learnElasticity(const SiProduct &product, const SiPriceTestRun &run, double measured,
                         const SiPriceTestVerdict &verdict) const;

    const SiFindingsContext &_context;
    SiRateOf _rateOf;
    SiAtExpiryRisk _atExpiryRisk;
};

// The proposal to test a price on `product`, selling `rate` units a day, down when the zone's upper
// quartile `zoneP75` lies below its price and up otherwise; nothing when no test price within 5 %
// and above cost exists.
std::optional<SiInsight> priceTestProposal(const SiProduct &product, double rate,
                                           std::optional<std::int64_t> zoneP75, const std::string &currency);
// What a finished test says, as a finding: keep the test price or go back to the base price.
SiInsight priceTestResult(const SiProduct &product, const SiPriceTestRun &run,
                          const SiPriceTestVerdict &verdict, const std::string &currency);
