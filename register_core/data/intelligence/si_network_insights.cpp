#include "data/intelligence/si_network_insights.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_network_extras.h"
#include "data/intelligence/si_price_tests.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_weather_insights.h"
#include "data/intelligence/si_zone_insights.h"

std::vector<SiInsight> SalesIntelligenceStore::networkInsights(Timestamp now,
                                                               const std::map<std::string, double> &reorders,
                                                               const std::set<std::string> &excluded) const
{
    return networkInsights(now, products(), reorders, excluded);
}

std::vector<SiInsight> SalesIntelligenceStore::networkInsights(Timestamp now,
                                                               const std::vector<SiProduct> &view,
                                                               const std::map<std::string, double> &reorders,
                                                               const std::set<std::string> &excluded) const
{
    const SiFindingsContext context(_connection, *_engine, *_zone, now, view);
    const SiRateOf rateOf = [&context](const std::string &productId) { return context.dailyRate(productId); };
    const std::optional<SiZoneData> zone = zoneData();
    const SiPriceTests tests(context, rateOf);
    const std::vector<SiPriceTestRun> runs = tests.runs();
    std::set<std::string> untouched = excluded;
    for (const SiPriceTestRun &run : runs) {
        if (!run.isFinished(context.instant)) {
            untouched.insert(run.productId);
        }
    }
    std::vector<SiInsight> found = tests.results(runs);
    const auto add = [&found](std::vector<SiInsight> more) {
        found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    if (zone) {
        add(zoneInsights(context, *zone, untouched, rateOf));
        add(weatherInsights(context, *zone, reorders, rateOf));
    }
    add(tests.proposals(zone, runs, untouched));
    return found;
}

std::vector<SiInsight> SalesIntelligenceStore::networkExtras(Timestamp now,
                                                             const std::vector<SiProduct> &products) const
{
    const SiInstant instant = siInstantOf(now);
    const SiRateOf rateOf = [this, instant](const std::string &productId) {
        return _engine->demand().dailyRate(productId, instant);
    };
    return ::networkExtras(*_engine, products, zoneData(), zoneStart(), rateOf);
}

SiNetworkInputs networkInputsOf(const std::vector<SiInsight> &engineInsights)
{
    SiNetworkInputs inputs;
    for (const SiInsight &insight : engineInsights) {
        if (insight.price || insight.dropPromotions) {
            inputs.excluded.insert(insight.productId);
        }
        if (insight.reorder) {
            inputs.reorders[insight.productId] = insight.reorder->quantity;
        }
    }
    return inputs;
}
