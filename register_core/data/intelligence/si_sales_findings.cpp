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

constexpr int recentDays = 28;
constexpr int slowWindowHours = 2;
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
    return std::max<std::int64_t>(price * 9 / 10 / 50 * 50, 50);
}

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

std::vector<SiInsight> slowHoursInsight(const SiFindingsContext &context,
                                        const std::vector<SiSoldSale> &sales)
{
    const SiInstant since = context.instant - days{recentDays};
    std::vector<std::int64_t> counts(24, 0);
    std::int64_t tickets = 0;
    double margin = 0.0;
    for (const SiSoldSale &sale : sales) {
        if (sale.at < since) {
            continue;
        }
        ++counts[readLocal(sale.at, context.zone).hour];
        ++tickets;
        for (const SiSoldLine &line : sale.lines) {
            const SiProduct *product = context.product(line.productId);
            if (product != nullptr && product->cost > 0) {
                margin += (line.unitPrice - static_cast<double>(product->cost)) * line.quantity;
            }
        }
    }
    const std::optional<SiSlowHours> slow = slowHours(counts);
    if (!slow || tickets == 0) {
        return {};
    }
    const int from = slow->hour;
    const int to = from + slowWindowHours;
    // One customer in five more in the window, each leaving the average margin of a ticket.
    const std::int64_t weeklyGain =
        findingRounded(slow->slowRate * slowWindowHours * 7 * 0.2 * (margin / static_cast<double>(tickets)));
    const std::string rates = oneDecimal(slow->slowRate) + " tickets por hora, contra "
                              + oneDecimal(slow->restRate) + " en el resto del día.";
    const std::string gainText = " Si suben 20 %, deja " + context.money(weeklyGain) + " más a la semana.";
    SiInsight insight;
    insight.kind = InsightKind::slowHours;
    insight.impact = weeklyGain;
    insight.certainty = 0.55;
    const SiProduct *product = slowHoursCandidate(context);
    if (product != nullptr && weeklyGain > 0) {
        const std::int64_t offer = slowHoursOffer(product->price);
        SiPromotion promotion;
        promotion.productId = product->id;
        promotion.kind = SiPromotionKind::markdown;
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
        insight.productId = "hora-floja:" + std::to_string(from);
        insight.title = "De " + hourText(from) + " a " + hourText(to) + " entra muy poca gente";
        insight.detail = "Son " + rates + " Prueba un anuncio o un combo sólo en ese horario." + gainText;
    }
    return {std::move(insight)};
}

namespace {

struct PromotionWindow
{
    SiInstant first;
    SiInstant last;
};

constexpr std::size_t noProduct = static_cast<std::size_t>(-1);

// A sold line with its product resolved to a position among the products that can be sold.
struct ResolvedLine
{
    std::size_t product = noProduct;
    const SiSoldLine *line = nullptr;
};

// The eight weeks of sales with every line's product looked up once, and the sellable products'
// departments as small numbers: every promotion walks two windows of these sales, and looking up
// product ids as text for each of them cost more than the rest of the findings together.
struct ResolvedSales
{
    ResolvedSales(const SiFindingsContext &context, const std::vector<SiSoldSale> &sales)
    {
        std::unordered_map<std::string, int> departments;
        departmentOf.reserve(context.selling.size());
        for (const SiProduct *product : context.selling) {
            positions.emplace(product, positions.size());
            departmentOf.push_back(
                product->department
                    ? departments.try_emplace(*product->department, static_cast<int>(departments.size()))
                          .first->second
                    : -1);
        }
        lineStarts.reserve(sales.size() + 1);
        for (const SiSoldSale &sale : sales) {
            lineStarts.push_back(lines.size());
            for (const SiSoldLine &line : sale.lines) {
                const SiProduct *product = context.product(line.productId);
                lines.push_back({product != nullptr ? positions.at(product) : noProduct, &line});
            }
        }
        lineStarts.push_back(lines.size());
    }

    std::unordered_map<const SiProduct *, std::size_t> positions;
    // −1 for a product without a department.
    std::vector<int> departmentOf;
    std::vector<ResolvedLine> lines;
    // Sale i's lines are lines[lineStarts[i], lineStarts[i + 1]).
    std::vector<std::size_t> lineStarts;
};

// Units per sellable product, and of the other departments' products, in one window.
struct WindowUnits
{
    explicit WindowUnits(std::size_t products)
        : units(products, 0.0)
    {
    }
    std::vector<double> units;
    double traffic = 0.0;
};

std::optional<SiInsight> cannibalizationOf(const SiFindingsContext &context,
                                           const std::vector<SiSoldSale> &sales,
                                           const ResolvedSales &resolved, std::size_t promotedAt,
                                           const PromotionWindow &window,
                                           const std::unordered_set<std::string> &promotedIds)
{
    const SiProduct &promoted = *context.selling[promotedAt];
    const std::int64_t windowDays = std::chrono::duration_cast<days>(window.last - window.first).count();
    if (windowDays < shortestPromotionDays) {
        return std::nullopt;
    }
    const SiInstant baseStart = window.first - days{windowDays};
    WindowUnits base(context.selling.size());
    WindowUnits during(context.selling.size());
    double promotedUnits = 0.0;
    double promotionProfit = 0.0;
    const int promotedDepartment = resolved.departmentOf[promotedAt];
    // The sales come oldest first: only the two windows are walked.
    const auto earlier = [](const SiSoldSale &sale, SiInstant at) { return sale.at < at; };
    const auto later = [](SiInstant at, const SiSoldSale &sale) { return at < sale.at; };
    const auto from = std::lower_bound(sales.begin(), sales.end(), baseStart, earlier);
    const auto to = std::upper_bound(from, sales.end(), window.last, later);
    for (auto sale = from; sale != to; ++sale) {
        const bool inBase = sale->at < window.first;
        WindowUnits &counted = inBase ? base : during;
        const auto index = static_cast<std::size_t>(sale - sales.begin());
        for (std::size_t at = resolved.lineStarts[index]; at < resolved.lineStarts[index + 1]; ++at) {
            const ResolvedLine &resolvedLine = resolved.lines[at];
            if (resolvedLine.product == noProduct) {
                continue;
            }
            const SiSoldLine &line = *resolvedLine.line;
            counted.units[resolvedLine.product] += line.quantity;
            const int department = resolved.departmentOf[resolvedLine.product];
            if (department < 0 || department != promotedDepartment) {
                counted.traffic += line.quantity;
            }
            if (!inBase && resolvedLine.product == promotedAt && line.quantity > 0.0) {
                promotedUnits += line.quantity;
                promotionProfit += line.unitPrice * line.quantity - line.discount
                                   - static_cast<double>(promoted.cost) * line.quantity;
            }
        }
    }
    if (!(promotedUnits > 0.0)) {
        return std::nullopt;
    }
    const std::int64_t unitProfit = findingRounded(promotionProfit / promotedUnits);
    const SiProduct *victim = nullptr;
    std::optional<SiCannibalization> worst;
    for (std::size_t at = 0; at < context.selling.size(); ++at) {
        const SiProduct *candidate = context.selling[at];
        if (at == promotedAt || candidate->department != promoted.department
            || promotedIds.contains(candidate->id) || candidate->cost < 1
            || candidate->cost >= candidate->price) {
            continue;
        }
        const std::optional<SiCannibalization> found = cannibalization(
            SiCannibalizationCounts{candidate->price - candidate->cost, promoted.price - promoted.cost,
                                    unitProfit, base.units[at], during.units[at], base.units[promotedAt],
                                    during.units[promotedAt], base.traffic, during.traffic});
        if (found && (!worst || found->marginLost > worst->marginLost)) {
            worst = found;
            victim = candidate;
        }
    }
    if (!worst) {
        return std::nullopt;
    }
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

std::vector<SiInsight> cannibalizationInsights(const SiFindingsContext &context,
                                               const std::vector<SiSoldSale> &sales)
{
    const SiInstant since = context.instant - days{recentDays};
    std::unordered_set<std::string> promotedIds;
    std::vector<std::string> order;
    std::unordered_map<std::string, PromotionWindow> windows;
    for (const SiSoldSale &sale : sales) {
        for (const SiSoldLine &line : sale.lines) {
            if (!line.promoted) {
                continue;
            }
            promotedIds.insert(line.productId);
            if (sale.at < since) {
                continue;
            }
            const auto [window, isNew] =
                windows.try_emplace(line.productId, PromotionWindow{sale.at, sale.at});
            if (isNew) {
                order.push_back(line.productId);
            } else {
                window->second.first = std::min(window->second.first, sale.at);
                window->second.last = std::max(window->second.last, sale.at);
            }
        }
    }
    std::vector<SiInsight> insights;
    std::optional<ResolvedSales> resolved;
    for (const std::string &productId : order) {
        const SiProduct *promoted = context.product(productId);
        if (promoted == nullptr || !promoted->department || promoted->cost < 1) {
            continue;
        }
        if (!resolved) {
            resolved.emplace(context, sales);
        }
        if (std::optional<SiInsight> insight =
                cannibalizationOf(context, sales, *resolved, resolved->positions.at(promoted),
                                  windows.at(productId), promotedIds)) {
            insights.push_back(std::move(*insight));
        }
    }
    return insights;
}

std::vector<SiInsight> shrinkInsights(const SiFindingsContext &context, const std::vector<SiSoldSale> &sales)
{
    std::unordered_map<std::string, double> sold;
    for (const SiSoldSale &sale : sales) {
        for (const SiSoldLine &line : sale.lines) {
            sold[line.productId] += line.quantity;
        }
    }
    // By product id: the findings come in the same order at every computation.
    std::map<std::string, std::vector<double>> adjustments;
    SQLite::Statement query(context.connection,
                            "SELECT product_id, delta FROM stock_movements"
                            " WHERE type = 'adjustment' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, utf8(context.now.plusDays(-56).toIso()));
    while (query.executeStep()) {
        adjustments[query.getColumn(0).getString()].push_back(query.getColumn(1).getDouble());
    }
    std::vector<SiInsight> insights;
    for (const auto &[productId, deltas] : adjustments) {
        const SiProduct *product = context.product(productId);
        if (product == nullptr) {
            continue;
        }
        const auto soldUnits = sold.find(productId);
        const std::optional<SiShrink> shrink =
            unexplainedShrink(product->cost, deltas, soldUnits == sold.end() ? 0.0 : soldUnits->second);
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
