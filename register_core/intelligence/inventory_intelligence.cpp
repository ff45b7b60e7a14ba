/*
 * Turns stock, demand and category knowledge into expiry risks, reorders, rotation and price cuts.
 * Expiry risk, reorders and promotions first ask the forecaster for the product's forecast on the
 * local day and fall back on the demand model's pace when there is none. A raw expiry risk is then
 * corrected by a factor for its category. `promotions` ties these together: each product in stock
 * goes down the expiry path or the slow-stock path, never both, and the proposals come back with
 * the largest impact first.
 */
#include "intelligence/inventory_intelligence.h"

#include "intelligence/demand_model.h"
#include "intelligence/promo_bandit.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_markdown.h"
#include "intelligence/si_product.h"
#include "intelligence/si_reorder.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_shelf.h"
#include "intelligence/si_sound_forecast.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

// The level asked for; what a probability is measured against is the answer `levelFor` gives for
// it.
constexpr double expiryGateLevel = 0.99;
constexpr double excessHorizonDays = 60.0;

} // namespace

InventoryIntelligence::InventoryIntelligence(ExpiryFactor expiryFactor, const DemandModel &model,
                                             const SiKnowledge &knowledge, SiForecaster &forecaster,
                                             PromoBandit &bandit, const LocalTimeZone &zone)
    : _expiryFactor(std::move(expiryFactor))
    , _model(model)
    , _knowledge(knowledge)
    , _forecaster(forecaster)
    , _bandit(bandit)
    , _zone(zone)
{
}

std::optional<SiExpiryRisk>
InventoryIntelligence::rawExpiryRisk(const SiProduct &product, SiInstant now,
                                     const std::optional<SiDemandForecast> &forecast) const
{
    // Without portions there is nothing to put at risk, so no risk is reported, which differs from
    // a risk of zero.
    const std::optional<SiPortions> portions = expiryPortions(product, _knowledge, now);
    if (!portions) {
        return std::nullopt;
    }
    std::optional<SiExpiryRisk> risk =
        forecast ? expiryRiskFromForecast(product, *portions, *forecast)
                 : expiryRiskAtRate(product, *portions, movementRate(product, _model, now));
    if (risk && risk->expires) {
        // Local dates are subtracted, not hours: at 23:00, an expiry at 01:00 the next morning is
        // 1 calendar day away though only two hours remain.
        risk->calendarDays = localDayIndex(*risk->expires, _zone) - localDayIndex(now, _zone);
    }
    return risk;
}

std::optional<SiExpiryRisk> InventoryIntelligence::expiryRisk(const SiProduct &product, SiInstant now) const
{
    // `promotions` takes the same two steps itself, because it needs the forecast again
    // afterwards.
    return calibrated(
        rawExpiryRisk(product, now, _forecaster.forecast(product.id, localDayIndex(now, _zone))), product);
}

std::optional<SiExpiryRisk> InventoryIntelligence::calibrated(std::optional<SiExpiryRisk> raw,
                                                              const SiProduct &product) const
{
    // The factor is optional: without one the raw risk stands as it is.
    if (!raw || !_expiryFactor) {
        return raw;
    }
    const double factor = _expiryFactor(_knowledge.categoryFor(product.department, product.description).key);
    return calibratedExpiryRisk(std::move(*raw), product, factor);
}

std::optional<SiReorder> InventoryIntelligence::reorder(const SiProduct &product, SiInstant now) const
{
    // An order rests on the stock on hand; a product whose stock nobody counts has none to read.
    if (!product.stockKept) {
        return std::nullopt;
    }
    // Expired units stay in the count but sell no more: the order and the run-out leave them out.
    const std::optional<SiProduct> shelf = withoutExpiredLots(product, now);
    // `onShelf` may refer into `shelf`, so `shelf` has to stay in scope as long as it is used.
    const SiProduct &onShelf = shelf ? *shelf : product;
    const LocalReading local = readLocal(now, _zone);
    if (const std::optional<SiDemandForecast> forecast = _forecaster.forecast(product.id, local.day)) {
        return reorderFromForecast(onShelf, *forecast, _forecaster, _knowledge);
    }
    return reorderWithoutForecast(onShelf, _model, _knowledge, now, local.weekday);
}

std::vector<SiRotation> InventoryIntelligence::rotation(const std::vector<SiProduct> &products,
                                                        SiInstant now) const
{
    return rotationOf(products, _model, now);
}

std::vector<SiPromotion> InventoryIntelligence::promotions(const std::vector<SiProduct> &products,
                                                           SiInstant now) const
{
    const std::vector<SiRotation> rotations = rotation(products, now);
    // Holds pointers into `rotations`, which must not be changed while the map is in use.
    std::unordered_map<std::string_view, const SiRotation *> rotationById;
    for (const SiRotation &entry : rotations) {
        rotationById.emplace(entry.productId, &entry);
    }
    const std::int64_t today = localDayIndex(now, _zone);
    // The calibrated level depends only on the horizon's bucket and the demand class: asked once
    // each for the whole catalogue.
    std::map<std::pair<int, int>, double> gateLevels;
    const auto gateLevel = [&](const SiDemandForecast &forecast, double days) {
        // Two products whose horizons share a bucket and whose forecasts share a demand class get
        // the same level; the first of them to ask settles it for this call.
        const std::pair<int, int> key{SiForecaster::horizonBucket(days), SiForecaster::demandClass(forecast)};
        auto found = gateLevels.find(key);
        if (found == gateLevels.end()) {
            found = gateLevels.emplace(key, _forecaster.levelFor(forecast, days, expiryGateLevel)).first;
        }
        return found->second;
    };
    std::vector<SiPromotion> proposals;
    // A product that never moved has no pace to read: a price cut for it stands only on the money it
    // saves, and one that saves nothing is no advice.
    bool neverMoved = false;
    // `neverMoved` is captured by reference and must be set for the current product before
    // anything is proposed. Empty proposals are dropped here, so callers pass results on
    // unchecked.
    const auto propose = [&proposals, &neverMoved](std::optional<SiPromotion> proposal) {
        if (proposal && (!neverMoved || proposal->impact > 0)) {
            proposals.push_back(std::move(*proposal));
        }
    };
    for (const SiProduct &listed : products) {
        // Expired units are no stock to mark down: only what can still sell is weighed.
        const std::optional<SiProduct> shelf = withoutExpiredLots(listed, now);
        const SiProduct &product = shelf ? *shelf : listed;
        // Tested after the expired lots are left out. The negated comparison also turns away a
        // stock that is not a number.
        if (!product.active || !product.stockKept || !(product.stock > 0.0) || product.price <= 0) {
            continue;
        }
        const SiCategory &category = _knowledge.categoryFor(product.department, product.description);
        // What leaves inside kits sells the stock down as its own sales do.
        const double dailyRate = movementRate(product, _model, now);
        std::optional<SiDemandForecast> forecast = _forecaster.forecast(product.id, today);
        const std::optional<SiExpiryRisk> risk = calibrated(rawExpiryRisk(product, now, forecast), product);
        // The reset comes after the risk is worked out and steers the rest: an expiring product
        // goes to the ratio markdown, and slow stock is judged without a probability.
        if (forecast && !isSoundForecast(*forecast)) {
            forecast.reset();
        }
        // `at` throws when an id is missing, so `rotationOf` must return an entry for each product
        // that gets this far.
        const SiRotation &productRotation = *rotationById.at(product.id);
        neverMoved = !productRotation.daysSinceLastSale;
        if (risk && risk->daysLeft > 0.0) {
            if (forecast && risk->probability) {
                // Part days round up, with at least one: 0.3 days left asks for the level of 1
                // day, 2.4 for that of 3.
                const double level = gateLevel(*forecast, std::max(1.0, std::ceil(risk->daysLeft)));
                if (*risk->probability >= level) {
                    propose(simulatedMarkdown(product, category, *risk, *forecast, now));
                }
            } else {
                propose(ratioExpiryMarkdown(product, category, *risk, dailyRate));
            }
            // Taken even when no markdown came out: a product with days left before expiry is not
            // offered a slow-stock promotion as well.
            continue;
        }
        // Stays empty without a sound forecast or when the stock is not slow; the candidate check
        // then has the rotation alone to go by.
        std::optional<double> staysBelowStock;
        // Only slow stock asks whether its demand stays below the stock.
        if (forecast && productRotation.status == RotationStatus::slow) {
            staysBelowStock = forecast->horizon(today, excessHorizonDays).probBelow(product.stock);
        }
        if (isMarkdownCandidate(productRotation, staysBelowStock)) {
            for (SiPromotion &promotion :
                 slowStockPromotions(product, category, productRotation, dailyRate, _model)) {
                propose(std::move(promotion));
            }
        }
    }
    // Stable, so proposals of equal impact keep the order of the catalogue and the list does not
    // shuffle between calls.
    std::stable_sort(
        proposals.begin(), proposals.end(),
        [](const SiPromotion &left, const SiPromotion &right) { return left.impact > right.impact; });
    return proposals;
}

std::optional<SiPromotion> InventoryIntelligence::ratioExpiryMarkdown(const SiProduct &product,
                                                                      const SiCategory &category,
                                                                      const SiExpiryRisk &risk,
                                                                      double dailyRate) const
{
    const std::optional<SiRatioMarkdown> ratio =
        ratioMarkdown(risk, dailyRate, elasticityFor(_model, product.id, category));
    // Worked out before `ratio` is checked, so the urgency is read only if there is one; a missing
    // ratio counts as not urgent and ends in the return below.
    const std::optional<std::int64_t> floor = floorPrice(product.cost, category, ratio && ratio->urgent);
    if (!ratio || !floor) {
        return std::nullopt;
    }
    double percent = ratio->percent;
    if (_bandit.knows(category.key)) {
        // The bandit is offered a range from half the computed percent up to the ratio's largest:
        // 25 percent gives 12.5, rounded to 13. If the rounding yields nothing, the range starts
        // at 0.
        const std::optional<std::int64_t> smallest = roundHalfAwayFromZero(percent * 0.5);
        percent = _bandit.choose(category.key, ratio->largest, static_cast<int>(smallest.value_or(0)));
    }
    // The floor is applied to the percent finally chosen, the bandit's included; without a price
    // there is no proposal.
    const std::optional<std::int64_t> promoPrice = markdownPrice(product.price, percent, *floor);
    if (!promoPrice) {
        return std::nullopt;
    }
    return expiryMarkdown(product, risk, *promoPrice, risk.value);
}
