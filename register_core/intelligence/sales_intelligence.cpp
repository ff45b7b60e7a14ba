/*
 * Wires the learning models together and feeds them. A sale goes to the demand model, the
 * forecaster and the payment predictor in that order; taking one back touches the first two, while
 * the payment predictor keeps what it learned. Advisers and detectors are built on request from
 * the models held here.
 */
#include "intelligence/sales_intelligence.h"

#include "intelligence/si_engine_advice.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_sale.h"

#include <algorithm>

namespace {

// The prior chance that a stock figure is phantom, and the certainty from which a signal is raised.
constexpr double phantomPrior = 0.005;
constexpr double signalThreshold = 0.99;

} // namespace

// Members are initialised in declaration order, so `_demand` must stay declared before
// `_forecaster`, which is built on it.
SalesIntelligence::SalesIntelligence(SiInstant now, const LocalTimeZone &zone)
    : _zone(zone)
    , _knowledge(siKnowledge())
    , _demand(now, zone)
    , _payments(now)
    , _forecaster(_demand)
{
}

void SalesIntelligence::learn(const SiSale &sale)
{
    _demand.learn(sale);
    std::vector<std::string> productIds;
    productIds.reserve(sale.lines.size());
    for (const SiLine &line : sale.lines) {
        productIds.push_back(line.productId);
    }
    _forecaster.noteSale(productIds, readLocal(sale.at, _zone).day);
    // Uses the currency set at this moment, so `setCurrency` has to come before learning sales
    // made in another one.
    _payments.learn(sale, denominationsOf(_currency));
}

void SalesIntelligence::unlearn(const SiSale &sale)
{
    _demand.unlearn(sale);
    _forecaster.invalidate();
}

void SalesIntelligence::markStockout(const std::string &productId, SiInstant at)
{
    _demand.markStockout(productId, at);
    _forecaster.invalidateProduct(productId, readLocal(at, _zone).day);
}

InventoryIntelligence SalesIntelligence::inventory()
{
    // The lambda owns a copy of the calibrator, so a later `setExpiry` does not reach this
    // adviser.
    return InventoryIntelligence(
        [calibrator = _expiry](std::string_view key) { return calibrator.factorFor(key); }, _demand,
        _knowledge, _forecaster, _bandit, _zone);
}

InventoryIntelligence SalesIntelligence::uncalibratedInventory()
{
    return InventoryIntelligence({}, _demand, _knowledge, _forecaster, _bandit, _zone);
}

SignalDetector SalesIntelligence::signalDetector()
{
    return SignalDetector(_demand, _forecaster, _zone, phantomPrior, signalThreshold);
}

std::vector<SiInsight> SalesIntelligence::insights(const std::vector<SiProduct> &products, SiInstant now,
                                                   const SiNameOf &nameOf)
{
    return insights(products, now, nameOf, SiEngineAdvice(inventory(), signalDetector(), _demand));
}

const std::vector<std::int64_t> &SalesIntelligence::denominationsOf(std::string_view currencyCode) const
{
    const auto found = _knowledge.denominations.find(std::string(currencyCode));
    // `at` throws if the table has no "MXN" entry, so that entry must exist.
    return found != _knowledge.denominations.end() ? found->second : _knowledge.denominations.at("MXN");
}

std::int64_t SalesIntelligence::smallestCoinOf(std::string_view currencyCode) const
{
    const std::vector<std::int64_t> &denominations = denominationsOf(currencyCode);
    // An empty list gives 1, because `min_element` would return an end iterator that must not be
    // dereferenced.
    return denominations.empty() ? 1 : *std::min_element(denominations.begin(), denominations.end());
}
