/*
 * Turns the findings of the inventory, signal and demand models into insights with a Spanish
 * title, an explanation and an estimated impact in money. proposals gathers them in a fixed order:
 * promotions, then reorders, then sales signals, without sorting or merging them. The models
 * decide what is worth reporting, and this code picks the kind of insight, words it and prices it,
 * mostly from the demand model's daily rate times the product's price. Promotion and reorder
 * insights also carry the record they came from. rotation and expiryRisk pass straight through to
 * the inventory model.
 */
#include "intelligence/si_engine_advice.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_markdown.h"
#include "intelligence/si_money_text.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_shelf.h"

#include <chrono>
#include <unordered_map>

namespace {

// Orders due in two days or later wait for a later look.
constexpr int adviceOrderWindowDays = 2;
// A stock-out this likely is no longer a reorder but a warning.
constexpr double adviceStockoutCertain = 0.99;
// An order worked out without a forecast rests on a few sales: a starting point, as sure as a
// first week's stock taken from the zone's stores.
constexpr double adviceWithoutForecastCertainty = 0.5;
// A forecast fitted on less than a week of a product's sales has not seen each weekday once: its
// order is no surer than one worked out without a forecast.
constexpr auto adviceShortHistory = std::chrono::hours(7 * 24);

std::int64_t adviceRounded(double value)
{
    // A value the rounding cannot turn into a whole number becomes 0, so an insight is still made,
    // with no impact or a "0" in its text.
    return roundHalfAwayFromZero(value).value_or(0);
}

std::string wholeText(double value)
{
    return std::to_string(adviceRounded(value));
}

SiInsight adviceInsight(InsightKind kind, std::string productId, std::string title, std::string detail,
                        std::int64_t impact)
{
    SiInsight insight;
    insight.kind = kind;
    insight.productId = std::move(productId);
    insight.title = std::move(title);
    insight.detail = std::move(detail);
    insight.impact = impact;
    return insight;
}

// How long the stock lasts, in words that hold for stock already gone or nearly gone.
std::string runOutText(const SiProduct &product, const SiReorder &reorder, SiInstant now)
{
    // Without a figure for the days left there is no run-out to announce, so the text gives the
    // supplier's next visit as the reason to order.
    if (!reorder.daysLeft) {
        return "Para cubrir la siguiente visita del proveedor.";
    }
    // Checked before the days are put into words, so that stock already gone is not described as
    // about to run out. A negative stock counts as gone too.
    if (!(sellableStock(product, now) > 0.0)) {
        return "Ya se agotó.";
    }
    // Below a twentieth of a day one decimal would read "0.0 días".
    if (*reorder.daysLeft < 0.05) {
        return "Se acaba en menos de un día al ritmo de venta.";
    }
    return "Se acaba en " + oneDecimalText(*reorder.daysLeft) + " días al ritmo de venta.";
}

SiInsight bundleInsight(const SiPromotion &promotion, const SiNameOf &nameOf)
{
    const std::string name = nameOf(promotion.productId);
    // A promotion without a partner leaves the name empty instead of reading an absent id.
    const std::string partner = promotion.partnerId ? nameOf(*promotion.partnerId) : std::string();
    SiInsight insight = adviceInsight(InsightKind::bundle, promotion.productId,
                                      "Arma un paquete: " + name + " con " + partner,
                                      promotion.reason + ". " + std::to_string(promotion.discountPct)
                                          + " % menos a " + name + " al llevar los dos.",
                                      promotion.impact / 2);
    insight.promotion = promotion;
    return insight;
}

SiInsight markdownInsight(const SiPromotion &promotion, const SiNameOf &nameOf)
{
    // The kind is read from the Spanish wording of the reason, so a change to that wording where
    // promotions are made changes the kind here. "caducar" may stand anywhere and wins over the
    // rest; "Sin venta" counts only at the start; any other reason means slow stock.
    const bool expiring = promotion.reason.find("caducar") != std::string::npos;
    const InsightKind kind = expiring                                    ? InsightKind::expiry
                             : promotion.reason.starts_with("Sin venta") ? InsightKind::deadStock
                                                                         : InsightKind::slowStock;
    SiInsight insight =
        adviceInsight(kind, promotion.productId,
                      std::string(expiring ? "Rebaja hoy" : "Rebaja") + " " + nameOf(promotion.productId)
                          + " " + std::to_string(promotion.discountPct) + " %",
                      promotion.reason + ". Precio sugerido por " + std::to_string(promotion.days) + " "
                          + (promotion.days == 1 ? "día" : "días") + ".",
                      promotion.impact);
    insight.promotion = promotion;
    return insight;
}

} // namespace

SiEngineAdvice::SiEngineAdvice(InventoryIntelligence inventory, SignalDetector detector,
                               const DemandModel &demand)
    : _inventory(std::move(inventory))
    , _signals(detector)
    , _demand(demand)
{
}

std::vector<SiInsight> SiEngineAdvice::proposals(const std::vector<SiProduct> &products, SiInstant now,
                                                 const SiNameOf &nameOf) const
{
    std::vector<SiInsight> found;
    // The three steps append to the same list, so their order here is the order the caller
    // receives.
    addPromotions(found, products, now, nameOf);
    addReorders(found, products, now, nameOf);
    addSignals(found, products, now, nameOf);
    return found;
}

std::vector<SiRotation> SiEngineAdvice::rotation(const std::vector<SiProduct> &products, SiInstant now) const
{
    return _inventory.rotation(products, now);
}

std::optional<SiExpiryRisk> SiEngineAdvice::expiryRisk(const SiProduct &product, SiInstant now) const
{
    return _inventory.expiryRisk(product, now);
}

void SiEngineAdvice::addPromotions(std::vector<SiInsight> &found, const std::vector<SiProduct> &products,
                                   SiInstant now, const SiNameOf &nameOf) const
{
    for (const SiPromotion &promotion : _inventory.promotions(products, now)) {
        // Whatever is not a bundle is worded as a markdown, including any kind added later.
        found.push_back(promotion.kind == SiPromotionKind::bundle ? bundleInsight(promotion, nameOf)
                                                                  : markdownInsight(promotion, nameOf));
    }
}

void SiEngineAdvice::addReorders(std::vector<SiInsight> &found, const std::vector<SiProduct> &products,
                                 SiInstant now, const SiNameOf &nameOf) const
{
    for (const SiProduct &product : products) {
        const std::optional<SiReorder> reorder = _inventory.reorder(product, now);
        // What passes is due in less than two days, which is why the title below needs no words
        // but "hoy" and "mañana".
        if (!reorder || reorder->daysUntilOrder >= adviceOrderWindowDays) {
            continue;
        }
        // The forecast's probability decides when there is one: 0.98 stays a reorder even with a
        // single day left. Otherwise two days of stock or fewer make it a stock-out, and an
        // unknown number of days counts as 99, so it remains a reorder.
        const bool runsOut = reorder->stockoutProbability
                                 ? *reorder->stockoutProbability >= adviceStockoutCertain
                                 : reorder->daysLeft.value_or(99.0) <= 2.0;
        // Two days or more left lose one day's takings; less than that, two.
        const double takings = _demand.dailyRate(product.id, now) * static_cast<double>(product.price);
        // The impact treats unknown days left as 0, the opposite of the test above, and so counts
        // two days' takings. At 3 units a day and a price of 1500, one day left gives 9000 and two
        // days left give 4500.
        SiInsight insight =
            adviceInsight(runsOut ? InsightKind::stockout : InsightKind::reorder, product.id,
                          "Pide " + unitsText(reorder->quantity, product.unit) + " de " + nameOf(product.id)
                              + (reorder->daysUntilOrder == 0 ? " hoy" : " mañana"),
                          runOutText(product, *reorder, now),
                          adviceRounded(reorder->daysLeft.value_or(0.0) >= 2.0 ? takings : 2.0 * takings));
        const ProductDemand *history = _demand.product(product.id);
        // The order of the tests matters: history and its first sale are read only once both are
        // known to exist. A product the demand model does not know counts as having a short
        // history.
        const bool shortHistory =
            history == nullptr || !history->firstSale || now - *history->firstSale < adviceShortHistory;
        // Either reason is enough, so a reorder that brings its own certainty is still marked down
        // to 0.5 while the product has less than seven days of sales. The reorder stored in the
        // insight keeps its own figure.
        if (!reorder->certainty || shortHistory) {
            insight.detail += " Aún hay poca venta para pronosticarlo: tómalo como punto de partida.";
            insight.certainty = adviceWithoutForecastCertainty;
        }
        insight.reorder = reorder;
        found.push_back(std::move(insight));
    }
}

void SiEngineAdvice::addSignals(std::vector<SiInsight> &found, const std::vector<SiProduct> &products,
                                SiInstant now, const SiNameOf &nameOf) const
{
    // Holds pointers into products, which stay valid because the list is not changed during the
    // call. If an id appears twice, the first product is kept.
    std::unordered_map<std::string, const SiProduct *> byId;
    for (const SiProduct &product : products) {
        byId.emplace(product.id, &product);
    }
    for (const SiSignal &signal : _signals.detect(products, now)) {
        const auto product = byId.find(signal.productId);
        // A signal for a product outside the list has no name, price or stock to show and is
        // dropped.
        if (product == byId.end()) {
            continue;
        }
        const SiProduct &subject = *product->second;
        const double price = static_cast<double>(subject.price);
        const std::string name = nameOf(subject.id);
        if (signal.kind == SiSignalKind::phantomStock) {
            // The impact is one day's takings at the usual rate, however many hours have passed
            // without a sale. In this kind of signal observed holds those hours and expected the
            // tickets they would normally bring.
            found.push_back(adviceInsight(
                InsightKind::phantomStock, subject.id, "¿" + name + " está a la vista?",
                "El sistema dice que hay " + wholeText(subject.stock) + ", pero no se vende desde hace "
                    + wholeText(signal.observed) + " h y normalmente saldrían " + wholeText(signal.expected)
                    + " tickets en ese tiempo. Revisa el anaquel o cuéntalo.",
                adviceRounded(_demand.dailyRate(subject.id, now) * price)));
        } else {
            // A stock nobody counts cannot be checked: a kit's, or any while inventory is off.
            const std::string check = subject.stockKept ? " Revisa que alcance la existencia." : "";
            // Here observed and expected are both amounts sold so far today, and the impact is the
            // surplus times the price: 12 against 7.5 at a price of 1000 gives 4500. The expected
            // figure keeps one decimal so that a slow product's 0.4 does not read as 0.
            found.push_back(
                adviceInsight(InsightKind::demandSpike, subject.id, name + " se vende más que nunca hoy",
                              "Van " + wholeText(signal.observed) + " y lo normal a esta hora serían "
                                  + oneDecimalText(signal.expected) + "." + check,
                              adviceRounded((signal.observed - signal.expected) * price)));
        }
    }
}
