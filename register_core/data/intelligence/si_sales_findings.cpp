/*
 * Turns the known sales into findings for the shopkeeper: quiet hours, promotions that take sales
 * from a neighbouring product, and stock that goes missing. Each public function walks the sales,
 * and through each sale's half-open range of lines the shared line list, adding up figures in
 * vectors indexed by the product's place in the context's `selling`. The thresholds for quiet
 * hours, lost sales and shrinkage are judged by helpers outside this code; here the inputs are
 * gathered and the Spanish text, impact and certainty are filled in. Only the shrinkage finding
 * also queries the database, for stock adjustments.
 */
#include "data/intelligence/si_sales_findings.h"

#include "data/intelligence/si_findings_context.h"
#include "data/sql_values.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_store_detectors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

using std::chrono::days;

// The window both for quiet hours and for the promotions examined; older sales still count towards
// the shrinkage totals and towards whether a product was ever promoted.
constexpr int recentDays = 28;
constexpr int slowWindowHours = 2;
// Both the length of the offer and the days of stock a product must have to be offered. The
// Spanish detail text spells out 14 days itself, so the two must change together.
constexpr int offerDays = 14;
constexpr int shortestPromotionDays = 5;

std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string hourText(int hour)
{
    return std::to_string(hour) + ":00";
}

// The slow-hours offer price: 10 % off, down to a step of 50 centavos, never below 50.
std::int64_t slowHoursOffer(std::int64_t price)
{
    // Integer division does the rounding down: 1990 gives 1791, then 35 steps of 50, so 1750. A
    // price of 40 gives 50, which is above the price; the candidate search rejects such an offer.
    return std::max<std::int64_t>(price * 9 / 10 / 50 * 50, 50);
}

// Picks the product with the highest daily sales value, rate times price, among those that can
// bear the offer. Products already on promotion or without a known cost or price are left out.
// Returns null when none qualifies.
const SiProduct *slowHoursCandidate(const SiFindingsContext &context)
{
    const SiProduct *best = nullptr;
    double bestScore = 0.0;
    for (const SiProduct *product : context.selling) {
        if (product->promoPrice || product->cost < 1 || product->price < 1) {
            continue;
        }
        const std::int64_t offer = slowHoursOffer(product->price);
        const double rate = context.dailyRate(product->id);
        // The offer must still leave 15 % over cost and be a real reduction, and the stock must
        // last the whole offer at the usual rate. With a cost of 1500 the offer must reach 1725,
        // so 1750 passes. The negated comparison also turns away a rate that is not a number.
        if (static_cast<double>(offer) < static_cast<double>(product->cost) * 1.15 || offer >= product->price
            || !(rate > 0.0) || product->stock < offerDays * rate) {
            continue;
        }
        const double score = rate * static_cast<double>(product->price);
        // Equal scores: the smaller product id, so the choice does not hang on the catalogue's order.
        if (best == nullptr || score > bestScore || (score == bestScore && product->id < best->id)) {
            best = product;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

std::vector<SiInsight> slowHoursInsight(const SiFindingsContext &context, const SiKnownSales &sales)
{
    const SiInstant since = context.instant - days{recentDays};
    // One counter per local hour of the day, filled with tickets rather than units.
    std::vector<std::int64_t> counts(24, 0);
    std::int64_t tickets = 0;
    double margin = 0.0;
    for (const SiKnownSales::Sale &sale : sales.sales) {
        if (sale.at < since) {
            continue;
        }
        ++counts[readLocal(sale.at, context.zone).hour];
        ++tickets;
        for (std::size_t at = sale.firstLine; at < sale.endLine; ++at) {
            const SiKnownSoldLine &line = sales.lines[at];
            const SiProduct &product = *context.selling[line.product];
            // A line without a known cost adds no margin, though its ticket still counts in the
            // average, which keeps the estimated gain on the low side.
            if (product.cost > 0) {
                margin += (line.unitPrice - static_cast<double>(product.cost)) * line.quantity;
            }
        }
    }
    const std::optional<SiSlowHours> slow = slowHours(counts);
    // Without a ticket in the window the average margin below would divide by zero.
    if (!slow || tickets == 0) {
        return {};
    }
    // With 3 tickets per hour in the slow window and an average margin of 2000 centavos, the gain
    // below is 3 × 2 × 7 × 0.2 × 2000 = 16800 centavos a week.
    const int from = slow->hour;
    const int to = from + slowWindowHours;
    // One customer in five more in the window, each leaving the average margin of a ticket.
    const std::int64_t weeklyGain =
        findingRounded(slow->slowRate * slowWindowHours * 7 * 0.2 * (margin / static_cast<double>(tickets)));
    const std::string rates = oneDecimal(slow->slowRate) + " tickets por hora, contra "
                              + oneDecimal(slow->restRate) + " en el resto del día.";
    // The 20 % in this text is the 0.2 of the gain formula; change both together.
    const std::string gainText = " Si suben 20 %, deja " + context.money(weeklyGain) + " más a la semana.";
    SiInsight insight;
    insight.kind = InsightKind::slowHours;
    insight.impact = weeklyGain;
    insight.certainty = 0.55;
    const SiProduct *product = slowHoursCandidate(context);
    // A zero or negative average margin gives no gain, so no price cut is proposed even when a
    // candidate exists; the finding then falls back to suggesting an announcement.
    if (product != nullptr && weeklyGain > 0) {
        const std::int64_t offer = slowHoursOffer(product->price);
        SiPromotion promotion;
        promotion.productId = product->id;
        promotion.kind = SiPromotionKind::markdown;
        // The percentage is worked back from the stepped offer, not taken as 10: from 1990 to 1750
        // it is 12.
        promotion.discountPct = static_cast<int>(
            findingRounded((1.0 - static_cast<double>(offer) / static_cast<double>(product->price)) * 100.0));
        promotion.promoPrice = offer;
        promotion.days = offerDays;
        promotion.reason = "Horas flojas";
        promotion.impact = weeklyGain;
        promotion.hourFrom = from;
        promotion.hourTo = to;
        insight.productId = product->id;
        insight.title = "De " + hourText(from) + " a " + hourText(to) + ": " + product->description + " a "
                        + context.money(offer);
        insight.detail =
            "En ese horario son " + rates + " La oferta aplica sólo en esas horas por 14 días." + gainText;
        insight.promotion = std::move(promotion);
    } else {
        // No product is involved, so the hour makes up the identifier, and another slow hour gives
        // another one.
        insight.productId = "hora-floja:" + std::to_string(from);
        insight.title = "De " + hourText(from) + " a " + hourText(to) + " entra muy poca gente";
        insight.detail = "Son " + rates + " Prueba un anuncio o un combo sólo en ese horario." + gainText;
    }
    return {std::move(insight)};
}

namespace {

// The span between the first and last promoted sale of a product, both included. It comes from the
// sales themselves, not from the dates a promotion was set up with.
struct PromotionWindow
{
    SiInstant first;
    SiInstant last;
};

// The departments of the products that can be sold as small numbers, −1 for none: every promotion
// walks two windows of sales, and comparing departments as text for each line cost more than the
// rest of the findings together.
std::vector<int> departmentsOf(const SiFindingsContext &context)
{
    std::unordered_map<std::string, int> departments;
    std::vector<int> departmentOf;
    departmentOf.reserve(context.selling.size());
    for (const SiProduct *product : context.selling) {
        // The map's size is read before the insertion, so new departments are numbered 0, 1, 2 and
        // so on, while a known one keeps its number.
        departmentOf.push_back(
            product->department
                ? departments.try_emplace(*product->department, static_cast<int>(departments.size()))
                      .first->second
                : -1);
    }
    return departmentOf;
}

// Units per sellable product, and of the other departments' products, in one window.
struct WindowUnits
{
    explicit WindowUnits(std::size_t products)
        : units(products, 0.0)
    {
    }
    // Indexed like the context's `selling`, as `line.product` is.
    std::vector<double> units;
    // Units sold outside the promoted product's department, a measure of how busy the store was
    // that the promotion should hardly affect.
    double traffic = 0.0;
};

// Compares the promotion's window with an equally long stretch of whole days just before it, and
// reports the one product of the same department that lost the most margin. Returns nothing when
// the window is too short, nothing was sold on promotion, or no product passes the cannibalization
// test.
std::optional<SiInsight> cannibalizationOf(const SiFindingsContext &context, const SiKnownSales &sales,
                                           const std::vector<int> &departmentOf, std::size_t promotedAt,
                                           const PromotionWindow &window,
                                           const std::vector<bool> &everPromoted)
{
    const SiProduct &promoted = *context.selling[promotedAt];
    // Partial days are cut off: 4 days and 23 hours count as 4 and fall below the minimum of 5.
    const std::int64_t windowDays = std::chrono::duration_cast<days>(window.last - window.first).count();
    if (windowDays < shortestPromotionDays) {
        return std::nullopt;
    }
    const SiInstant baseStart = window.first - days{windowDays};
    WindowUnits base(context.selling.size());
    WindowUnits during(context.selling.size());
    double promotedUnits = 0.0;
    double promotionProfit = 0.0;
    const int promotedDepartment = departmentOf[promotedAt];
    // The sales come oldest first: only the two windows are walked.
    const auto earlier = [](const SiKnownSales::Sale &sale, SiInstant at) { return sale.at < at; };
    const auto later = [](SiInstant at, const SiKnownSales::Sale &sale) { return at < sale.at; };
    // A sale exactly at the start of the base window and one exactly at the end of the promotion
    // are both included. The binary search relies on the sales being in time order.
    const auto from = std::lower_bound(sales.sales.begin(), sales.sales.end(), baseStart, earlier);
    const auto to = std::upper_bound(from, sales.sales.end(), window.last, later);
    for (auto sale = from; sale != to; ++sale) {
        // The sale that opens the promotion belongs to the promotion, not to the base.
        const bool inBase = sale->at < window.first;
        WindowUnits &counted = inBase ? base : during;
        for (std::size_t at = sale->firstLine; at < sale->endLine; ++at) {
            const SiKnownSoldLine &line = sales.lines[at];
            counted.units[line.product] += line.quantity;
            const int department = departmentOf[line.product];
            // Products without a department count as traffic. The promoted product has a
            // department, as the caller checks that first.
            if (department < 0 || department != promotedDepartment) {
                counted.traffic += line.quantity;
            }
            // Lines with a zero or negative quantity are kept out of the promotion's profit,
            // though they do enter the unit counts above. The line discount is taken off once per
            // line, not per unit.
            if (!inBase && line.product == promotedAt && line.quantity > 0.0) {
                promotedUnits += line.quantity;
                promotionProfit += line.unitPrice * line.quantity - line.discount
                                   - static_cast<double>(promoted.cost) * line.quantity;
            }
        }
    }
    // Guards the division below.
    if (!(promotedUnits > 0.0)) {
        return std::nullopt;
    }
    const std::int64_t unitProfit = findingRounded(promotionProfit / promotedUnits);
    const SiProduct *victim = nullptr;
    std::optional<SiCannibalization> worst;
    for (std::size_t at = 0; at < context.selling.size(); ++at) {
        const SiProduct *candidate = context.selling[at];
        // A product that was itself promoted at some time in the sales given is no fair victim,
        // since its own offers move its sales. One without a known cost, or sold at or below cost,
        // has no margin to lose.
        if (at == promotedAt || candidate->department != promoted.department || everPromoted[at]
            || candidate->cost < 1 || candidate->cost >= candidate->price) {
            continue;
        }
        // The counts are passed by position and neighbours share a type, so a swapped pair would
        // still compile: margins per unit first, then base and promotion units of the candidate,
        // the same for the promoted product, and the traffic of both windows.
        const std::optional<SiCannibalization> found = cannibalization(
            SiCannibalizationCounts{candidate->price - candidate->cost, promoted.price - promoted.cost,
                                    unitProfit, base.units[at], during.units[at], base.units[promotedAt],
                                    during.units[promotedAt], base.traffic, during.traffic});
        // On equal losses the product that comes first in `selling` stays.
        if (found && (!worst || found->marginLost > worst->marginLost)) {
            worst = found;
            victim = candidate;
        }
    }
    if (!worst) {
        return std::nullopt;
    }
    // Windows shorter than a week count as one week, so a loss over 5 days is not scaled up. A
    // loss of 30000 over 14 days is told as 15000 a week.
    const double weeks = std::max(1.0, static_cast<double>(windowDays) / 7.0);
    SiInsight insight;
    insight.kind = InsightKind::cannibalization;
    insight.productId = "canibaliza:" + promoted.id + ":" + victim->id;
    insight.title = "La promoción de " + promoted.description + " le quita venta a " + victim->description;
    insight.detail = "Mientras duró, " + victim->description + " vendió " + std::to_string(worst->dropPct)
                     + " % menos de lo esperado (" + std::to_string(findingRounded(worst->unitsLost))
                     + " piezas, " + context.money(worst->marginLost)
                     + " de ganancia), y la promoción aportó " + context.money(worst->promotionGain)
                     + ". Revisa si conviene mantenerla.";
    insight.impact = findingRounded(static_cast<double>(worst->marginLost) / weeks);
    insight.certainty = 0.65;
    return insight;
}

} // namespace

// A first pass finds the promoted products and their windows; only then are the products judged,
// because each judgement needs to know which others were ever promoted.
std::vector<SiInsight> cannibalizationInsights(const SiFindingsContext &context, const SiKnownSales &sales)
{
    const SiInstant since = context.instant - days{recentDays};
    std::vector<bool> everPromoted(context.selling.size(), false);
    // Keeps the promoted products in the order they were first met, which iterating the unordered
    // map would not guarantee.
    std::vector<std::uint32_t> order;
    std::unordered_map<std::uint32_t, PromotionWindow> windows;
    for (const SiKnownSales::Sale &sale : sales.sales) {
        for (std::size_t at = sale.firstLine; at < sale.endLine; ++at) {
            const SiKnownSoldLine &line = sales.lines[at];
            if (!line.promoted) {
                continue;
            }
            // Set before the date check, so promotions older than the 28 days also rule a product
            // out as a victim.
            everPromoted[line.product] = true;
            if (sale.at < since) {
                continue;
            }
            const auto [window, isNew] = windows.try_emplace(line.product, PromotionWindow{sale.at, sale.at});
            if (isNew) {
                order.push_back(line.product);
            } else {
                window->second.first = std::min(window->second.first, sale.at);
                window->second.last = std::max(window->second.last, sale.at);
            }
        }
    }
    std::vector<SiInsight> insights;
    // Built once, and only when a promoted product with a department and a known cost turns up.
    std::optional<std::vector<int>> departmentOf;
    for (const std::uint32_t promotedAt : order) {
        const SiProduct &promoted = *context.selling[promotedAt];
        if (!promoted.department || promoted.cost < 1) {
            continue;
        }
        if (!departmentOf) {
            departmentOf = departmentsOf(context);
        }
        if (std::optional<SiInsight> insight = cannibalizationOf(context, sales, *departmentOf, promotedAt,
                                                                 windows.at(promotedAt), everPromoted)) {
            insights.push_back(std::move(*insight));
        }
    }
    return insights;
}

// Gathers each product's stock adjustments and units sold, and reports those whose losses the
// shrinkage test finds unexplained.
std::vector<SiInsight> shrinkInsights(const SiFindingsContext &context, const SiKnownSales &sales)
{
    std::vector<double> sold(context.selling.size(), 0.0);
    for (const SiKnownSales::Sale &sale : sales.sales) {
        for (std::size_t at = sale.firstLine; at < sale.endLine; ++at) {
            sold[sales.lines[at].product] += sales.lines[at].quantity;
        }
    }
    // By product id: the findings come in the same order at every computation.
    std::map<std::string, std::vector<double>> adjustments;
    // The closing Z is trimmed on both sides, so times stored with and without it compare as the
    // same text.
    SQLite::Statement query(context.connection,
                            "SELECT product_id, delta FROM stock_movements"
                            " WHERE type = 'adjustment' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    // These 56 days are the 8 weeks named in the text and divided by in the impact; the three must
    // change together.
    query.bind(1, utf8(context.now.plusDays(-56).toIso()));
    while (query.executeStep()) {
        adjustments[query.getColumn(0).getString()].push_back(query.getColumn(1).getDouble());
    }
    std::vector<SiInsight> insights;
    for (const auto &[productId, deltas] : adjustments) {
        // Adjusted products missing from `selling` have no place in `sold` and are passed over.
        const auto place = context.places().find(productId);
        if (place == context.places().end()) {
            continue;
        }
        const SiProduct *product = context.selling[place->second];
        const std::optional<SiShrink> shrink = unexplainedShrink(product->cost, deltas, sold[place->second]);
        if (!shrink) {
            continue;
        }
        SiInsight insight;
        insight.kind = InsightKind::unexplainedShrink;
        insight.productId = "merma:" + productId;
        insight.title = "Faltan " + product->description + " sin explicación";
        insight.detail =
            "En 8 semanas, " + std::to_string(shrink->negativeCounts) + " conteos encontraron "
            + std::to_string(findingRounded(shrink->unitsLost)) + " piezas menos de lo que dicen las ventas: "
            + std::to_string(shrink->percentOfSold) + " % de lo vendido y " + context.money(shrink->value)
            + " a costo, sin merma registrada. Revisa recepción, anaquel y cancelaciones.";
        // Eight weeks of losses, told per week.
        insight.impact = findingRounded(static_cast<double>(shrink->value) / 8.0);
        insight.certainty = 0.75;
        insights.push_back(std::move(insight));
    }
    return insights;
}
