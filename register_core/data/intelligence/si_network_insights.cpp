/*
 * Gathers the findings that draw on other stores' data: results and proposals of price tests, the
 * zone's prices and the weather's orders. A pass is built from one instant, one catalogue view and
 * the price moves and orders the engine already made; its parts then run in turn and share one
 * list of past tests and one set of products whose price must stay put. Without zone data the zone
 * prices and the weather orders drop out, while the price tests still run. The extras take a
 * separate path: they need no pass, only the engine's sales rate and the zone's two data sets.
 */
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
    // A catalogue returned by value lives until this call is over, which is longer than the pass
    // made inside it that borrows the view.
    return networkInsights(now, products(), reorders, excluded);
}

std::vector<SiInsight> SalesIntelligenceStore::networkInsights(Timestamp now,
                                                               const std::vector<SiProduct> &view,
                                                               const std::map<std::string, double> &reorders,
                                                               const std::set<std::string> &excluded) const
{
    const std::unique_ptr<SiNetworkPass> pass =
        networkPass(now, view, SiNetworkInputs{.excluded = excluded, .reorders = reorders});
    std::vector<SiInsight> found = pass->zonePart();
    const auto add = [&found](std::vector<SiInsight> more) {
        found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    add(pass->weatherPart());
    add(pass->proposalsPart());
    return found;
}

std::unique_ptr<SiNetworkPass> SalesIntelligenceStore::networkPass(Timestamp now,
                                                                   const std::vector<SiProduct> &view,
                                                                   SiNetworkInputs inputs) const
{
    const SiInstant instant = siInstantOf(now);
    // The capture keeps its own copy of the inventory object and of the instant, so each product
    // is judged at the same moment. Stock with no days left, or with no units in danger, does not
    // count as at risk.
    SiAtExpiryRisk atExpiryRisk = [inventory = _engine->inventory(), instant](const SiProduct &product) {
        const std::optional<SiExpiryRisk> risk = inventory.expiryRisk(product, instant);
        return risk && risk->daysLeft > 0.0 && risk->units > 0.0;
    };
    return std::make_unique<SiNetworkPass>(_connection, *_engine, *_zone, now, view, zoneData(),
                                           std::move(inputs), std::move(atExpiryRisk));
}

SiNetworkPass::SiNetworkPass(SQLite::Database &connection, const SalesIntelligence &engine,
                             const LocalTimeZone &clockZone, Timestamp now,
                             const std::vector<SiProduct> &view, std::optional<SiZoneData> zone,
                             SiNetworkInputs inputs, SiAtExpiryRisk atExpiryRisk)
    : _context(connection, engine, clockZone, now, view)
    , _rateOf([this](const std::string &productId) { return _context.dailyRate(productId); })
    , _zone(std::move(zone))
    , _tests(_context, _rateOf, std::move(atExpiryRisk))
    , _runs(_tests.runs())
    , _untouched(std::move(inputs.excluded))
    , _reorders(std::move(inputs.reorders))
{
    // A product under a running test joins the excluded ones, since a zone price would spoil its
    // measurement. A finished test no longer holds its product here.
    for (const SiPriceTestRun &run : _runs) {
        if (!run.isFinished(_context.instant)) {
            _untouched.insert(run.productId);
        }
    }
}

// Defined here because the header only forward-declares `SiWeatherPass`, and the `unique_ptr`
// needs the full type to delete it.
SiNetworkPass::~SiNetworkPass() = default;

std::vector<SiInsight> SiNetworkPass::zonePart()
{
    // Results depend on past tests and this register's sales, so they come before the zone check
    // and appear without a zone too.
    std::vector<SiInsight> found = _tests.results(_runs);
    if (_zone) {
        std::vector<SiInsight> more = zoneInsights(_context, *_zone, _untouched, _rateOf);
        found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return found;
}

std::vector<SiInsight> SiNetworkPass::weatherPart()
{
    std::vector<SiInsight> found;
    while (weatherSlice(found)) {
    }
    return found;
}

bool SiNetworkPass::weatherSlice(std::vector<SiInsight> &found)
{
    if (!_zone) {
        return false;
    }
    // The weather pass is kept between slices. It is dropped once its orders are taken, so a call
    // after the final `false` would start the whole computation again.
    if (!_weather) {
        _weather = std::make_unique<SiWeatherPass>(_context, *_zone, _reorders, _rateOf);
    }
    if (_weather->step()) {
        return true;
    }
    std::vector<SiInsight> orders = _weather->takeFound();
    _weather.reset();
    found.insert(found.end(), std::make_move_iterator(orders.begin()), std::make_move_iterator(orders.end()));
    return false;
}

std::vector<SiInsight> SiNetworkPass::proposalsPart()
{
    return _tests.proposals(_zone, _runs, _untouched);
}

std::vector<SiInsight> SalesIntelligenceStore::networkExtras(Timestamp now,
                                                             const std::vector<SiProduct> &products) const
{
    const SiInstant instant = siInstantOf(now);
    const SiRateOf rateOf = [this, instant](const std::string &productId) {
        return _engine->demand().dailyRate(productId, instant);
    };
    // The leading `::` picks the free function; without it the name would find this class's own
    // member first.
    return ::networkExtras(*_engine, products, zoneData(), zoneStart(), rateOf);
}

SiNetworkInputs networkInputsOf(const std::vector<SiInsight> &engineInsights)
{
    SiNetworkInputs inputs;
    for (const SiInsight &insight : engineInsights) {
        // A product already marked down is being cleared: testing a higher price on it would
        // undo the rebate it is sold under.
        const bool markedDown = insight.promotion && insight.promotion->kind == SiPromotionKind::markdown;
        // Other kinds of promotion do not exclude a product. One insight can both exclude its
        // product and carry a reorder, so the two checks are independent.
        if (insight.price || insight.dropPromotions || markedDown) {
            inputs.excluded.insert(insight.productId);
        }
        if (insight.reorder) {
            inputs.reorders[insight.productId] = insight.reorder->quantity;
        }
    }
    return inputs;
}
