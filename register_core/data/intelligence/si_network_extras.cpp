/*
 * Builds suggestions from figures of other stores: pairs of products to place together, and a
 * first stock for products without sales of their own here. Each half runs only when its zone data
 * is present, and the pairs come first in the result. Both walk their input in the order given and
 * stop at a fixed cap, so that order decides which suggestions survive. Nothing is stored; the
 * products are only read.
 */
#include "data/intelligence/si_network_extras.h"

#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_zone_insights.h"
#include "intelligence/sales_intelligence.h"
#include "intelligence/si_knowledge.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr std::size_t maxBundles = 3;
constexpr std::size_t maxStarters = 5;
// A product placed in sight of its partner is taken to sell 5 % more.
constexpr double bundleUplift = 0.05;

std::vector<SiInsight> networkBundles(const std::vector<SiProduct> &products, const SiZoneData &zone,
                                      const SiRateOf &rateOf)
{
    std::unordered_map<std::string, const SiProduct *> byId;
    for (const SiProduct &product : products) {
        // The map points into `products`, which must stay unchanged while it is used. For a
        // repeated id the first product wins.
        byId.emplace(product.id, &product);
    }
    // Null for an id this store doesn't carry as well as for an inactive product, so a pair is
    // suggested only when both can be sold here.
    const auto activeProduct = [&byId](const std::string &id) -> const SiProduct * {
        const auto found = byId.find(id);
        return found != byId.end() && found->second->active ? found->second : nullptr;
    };
    std::vector<SiInsight> found;
    for (const SiZoneBasket &basket : zone.baskets) {
        const SiProduct *a = activeProduct(basket.a);
        const SiProduct *b = activeProduct(basket.b);
        if (a == nullptr || b == nullptr) {
            continue;
        }
        if (found.size() >= maxBundles) {
            break;
        }
        SiInsight insight;
        insight.kind = InsightKind::networkBundle;
        insight.productId = a->id;
        insight.title = "Pon cerca " + a->description + " y " + b->description;
        insight.detail = "En " + std::to_string(basket.stores) + " negocios "
                         + zoneScopeWords(zone, basket.local) + " se compran juntos "
                         + oneDecimalText(basket.lift)
                         + " veces más de lo normal. Tenerlos a la vista ayuda a vender los dos.";
        // Only the extra sales of `b` are counted, for one week, though the insight hangs on `a`.
        // If `b` sells 20 a day at a price of 1500, that is 140 a week, 5 % of it is 7 units, and
        // the impact is 10500.
        insight.impact = findingRounded(rateOf(b->id) * 7 * bundleUplift * static_cast<double>(b->price));
        insight.certainty = 0.6;
        found.push_back(std::move(insight));
    }
    return found;
}

std::vector<SiInsight> starterStockInsights(const SalesIntelligence &engine,
                                            const std::vector<SiProduct> &products, const SiZoneStart &start)
{
    std::vector<SiInsight> found;
    for (const SiProduct &product : products) {
        if (found.size() >= maxStarters) {
            break;
        }
        // A product the engine already has demand for is left out, since its own sales say more
        // than the zone's. The price check also keeps the bounds of the clamp below in order.
        if (!product.active || !product.stockKept || product.price <= 0
            || engine.demand().product(product.id) != nullptr) {
            continue;
        }
        const SiCategory &category = engine.knowledge().categoryFor(product.department, product.description);
        const auto rate = start.rates.find(category.key);
        // Written as a negated comparison so that a rate that is not a number is skipped along
        // with zero and negative ones.
        if (rate == start.rates.end() || !(rate->second.unitsPerDay > 0.0)) {
            continue;
        }
        const double weekly = rate->second.unitsPerDay * 7;
        if (product.stock >= weekly) {
            continue;
        }
        const std::string weeklyText =
            weekly < 10.0 ? oneDecimalText(weekly) : std::to_string(findingRounded(weekly));
        // The clamp keeps the margin between 0 and the full price: a product that costs more than
        // it sells for counts 0 instead of lowering the impact.
        const std::int64_t margin = std::clamp<std::int64_t>(product.price - product.cost, 0, product.price);
        SiInsight insight;
        insight.kind = InsightKind::starterStock;
        insight.productId = product.id;
        // Rounding to six decimals first removes floating-point noise, so a week of
        // 21.000000000000004 units stays 21 instead of being raised to 22. A true fraction still
        // goes up: 3.5 becomes 4.
        insight.title = "Empieza con "
                        + std::to_string(static_cast<std::int64_t>(std::ceil(roundedToDecimals(weekly, 6))))
                        + " de " + product.description;
        insight.detail = "Todavía no tiene ventas aquí. En " + std::to_string(rate->second.stores)
                         + " negocios de tu zona un producto de este tipo vende cerca de " + weeklyText
                         + " a la semana, y tienes " + std::to_string(findingRounded(product.stock))
                         + ". Es un punto de partida a " + siMoneyText(product.price, engine.currency())
                         + "; se ajusta con tu propia venta.";
        // Only the units missing from a week's sales count: at 0.5 a day the week is 3.5, so with
        // 1 in stock and a margin of 600 the impact is 2.5 × 600 = 1500. Stock below the weekly
        // figure was checked above, so the gap is positive.
        insight.impact = findingRounded((weekly - product.stock) * static_cast<double>(margin));
        insight.certainty = 0.5;
        found.push_back(std::move(insight));
    }
    return found;
}

} // namespace

std::vector<SiInsight> networkExtras(const SalesIntelligence &engine, const std::vector<SiProduct> &products,
                                     const std::optional<SiZoneData> &zone,
                                     const std::optional<SiZoneStart> &zoneStart, const SiRateOf &rateOf)
{
    std::vector<SiInsight> found;
    if (zone) {
        found = networkBundles(products, *zone, rateOf);
    }
    if (zoneStart) {
        std::vector<SiInsight> starters = starterStockInsights(engine, products, *zoneStart);
        found.insert(found.end(), std::make_move_iterator(starters.begin()),
                     std::make_move_iterator(starters.end()));
    }
    return found;
}
