/*
 * Assembles the shop's findings into one list ranked by expected worth. insights starts from the
 * proposals of the advice object, appends below-cost, stock and calendar findings to the same
 * list, then settles each certainty and sorts. The steps share a Call, and their order matters:
 * the stock step reads the findings already in the list to avoid telling the same problem twice.
 * The calendar step reuses the rotation records the stock step asked for.
 */
#include "intelligence/si_insight_assembly.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_money_text.h"
#include "intelligence/si_rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

// The latest cost must exceed the previous one by more than 3 %: from 1000 to 1031 centavos
// counts, to 1020 does not.
constexpr double costRiseThreshold = 1.03;
constexpr double overstockDays = 60.0;
// In centavos at cost, so stock worth less than 50.00 raises no overstock card.
constexpr std::int64_t overstockValue = 5000;
// Units a day, roughly one a week. The margin below is a share of the selling price, and the days
// must be exceeded, not just reached.
constexpr double discontinueRate = 0.15;
constexpr double discontinueMargin = 0.10;
constexpr std::int64_t discontinueDays = 21;
constexpr double calendarCoverDays = 4.0;

// A run of days inside one month, both ends included. A celebration that crosses a month's end
// needs two rows. The name completes the phrase "Se acerca ...".
struct CalendarEvent
{
    int month;
    int firstDay;
    int lastDay;
    const char *name;
};

// The first matching row wins.
constexpr std::array<CalendarEvent, 6> calendarEvents{{
    {9, 12, 15, "las fiestas patrias"},
    {10, 27, 31, "Día de Muertos"},
    {12, 18, 24, "Navidad"},
    {12, 27, 31, "Año Nuevo"},
    {8, 14, 24, "el regreso a clases"},
    {2, 10, 13, "el 14 de febrero"},
}};

// A value that roundHalfAwayFromZero gives no result for counts as 0.
std::int64_t rounded(double value)
{
    return roundHalfAwayFromZero(value).value_or(0);
}

// Rounded, raised to the next multiple of 50 centavos (a multiple stays) and at least 50.
std::int64_t raisedToPriceStep(double value)
{
    const std::int64_t price = rounded(value);
    // 1234 leaves 34, so 16 is added to reach 1250. The second remainder keeps the step right for
    // negative prices, where % gives a negative result: -30 becomes 0, and the floor below then
    // makes it 50.
    const std::int64_t stepped = price % 50 == 0 ? price : price + (50 - ((price % 50) + 50) % 50);
    return std::max<std::int64_t>(stepped, 50);
}

// A count of units: no decimals when whole, else one.
std::string soldUnitsText(double units)
{
    return units == std::floor(units) ? std::to_string(static_cast<std::int64_t>(units))
                                      : oneDecimalText(units);
}

std::string joinReasons(const std::vector<std::string> &reasons)
{
    std::string joined;
    for (const std::string &reason : reasons) {
        joined += (joined.empty() ? "" : "; ") + reason;
    }
    return joined;
}

} // namespace

// The working state of one insights call. It refers to the caller's arguments, and `byId` points
// into their product list, so it must not outlive the call.
struct SiInsightAssembly::Call
{
    const std::vector<SiProduct> &products;
    SiInstant now;
    const SiNameOf &nameOf;
    const SiInsightAdvice &advice;
    std::unordered_map<std::string, const SiProduct *> byId;
    std::vector<SiInsight> found;

    double dailyRate(const DemandModel &demand, const SiProduct &product) const
    {
        return demand.dailyRate(product.id, now);
    }
    // A product with no sales rate counts as one unit a week, so that a loss on it still has a
    // value above zero. A rate of 0.5 a day gives 3.5 units, and one of 0.1 gives 0.7, which is
    // not raised to 1.
    double weeklyUnits(const DemandModel &demand, const SiProduct &product) const
    {
        const double rate = dailyRate(demand, product);
        return rate > 0.0 ? 7.0 * rate : 1.0;
    }
};

SiInsightAssembly::SiInsightAssembly(const DemandModel &demand, const SiKnowledge &knowledge,
                                     const LocalTimeZone &zone, std::string currency)
    : _demand(demand)
    , _knowledge(knowledge)
    , _zone(zone)
    , _currency(std::move(currency))
{
}

std::vector<SiInsight> SiInsightAssembly::insights(const std::vector<SiProduct> &products, SiInstant now,
                                                   const SiNameOf &nameOf,
                                                   const SiInsightAdvice &advice) const
{
    Call call{products, now, nameOf, advice, {}, advice.proposals(products, now, nameOf)};
    call.byId.reserve(products.size());
    for (const SiProduct &product : products) {
        // With a repeated id the first product stays, as emplace does not replace.
        call.byId.emplace(product.id, &product);
    }
    addBelowCost(call);
    addStockFindings(call);
    // Certainties must be final before sorting, since the score multiplies by them: 10000 centavos
    // at 0.7 score 7000 and rank below 8000 at 0.99, which score 7920.
    for (SiInsight &insight : call.found) {
        insight.certainty = certaintyOf(insight);
    }
    const auto score = [](const SiInsight &insight) {
        return rounded(static_cast<double>(insight.impact) * insight.certainty);
    };
    // Findings with equal scores keep the order they were added in, with the advice's proposals
    // first.
    std::stable_sort(call.found.begin(), call.found.end(),
                     [&](const SiInsight &a, const SiInsight &b) { return score(a) > score(b); });
    // The move is needed because `found` is a member of a local, which a plain return would copy.
    return std::move(call.found);
}

// Treats 0.8, the default of SiInsight, as "none given" and picks a value by kind; any other value
// is kept. A finder that sets exactly 0.8 therefore also gets its kind's value.
double SiInsightAssembly::certaintyOf(const SiInsight &insight)
{
    if (insight.certainty != 0.8) {
        return insight.certainty;
    }
    switch (insight.kind) {
    case InsightKind::belowCost:
    case InsightKind::demandSpike:
        return 0.99;
    case InsightKind::expiry:
        return 0.92;
    case InsightKind::reorder:
    case InsightKind::stockout:
        // A reorder computed from a forecast carries its own service level, which takes the place
        // of the fixed 0.9.
        return insight.reorder && insight.reorder->certainty ? *insight.reorder->certainty : 0.9;
    case InsightKind::phantomStock:
        return 0.97;
    case InsightKind::bundle:
        return 0.7;
    case InsightKind::deadStock:
    case InsightKind::slowStock:
        return 0.75;
    default:
        return 0.8;
    }
}

// Makes at most one card per product, joining up to three reasons: the price, the promotion and
// the sales of the last 28 days.
void SiInsightAssembly::addBelowCost(Call &call) const
{
    for (const SiProduct &product : call.products) {
        // Without a cost above zero there is nothing to compare a price with.
        if (!product.active || product.cost <= 0) {
            continue;
        }
        const double weekly = call.weeklyUnits(_demand, product);
        // A promotion the engine itself set, or one on goods with lots about to expire, may go
        // below cost. This excuses the promotion alone: a low price or past losses still make a
        // card.
        bool excused = product.promoFromSi;
        if (!excused && !product.lots.empty()) {
            const std::optional<SiExpiryRisk> risk = call.advice.expiryRisk(product, call.now);
            // Lots already past their date, or with no units at risk, excuse nothing.
            excused = risk && risk->daysLeft > 0.0 && risk->units > 0.0;
        }
        const bool promoBelowCost = !excused && product.promoPrice && *product.promoPrice < product.cost;
        // Adds a week at each present gap to the loss already suffered. With cost 1000, price 900,
        // promotion 850, 7 units a week and no past loss it is 700 + 1050 = 1750, and the impact
        // below becomes 5250.
        std::int64_t loss = product.lossBelowCost28;
        std::vector<std::string> reasons;
        if (product.price > 0 && product.price < product.cost) {
            reasons.push_back("su precio (" + siMoneyText(product.price, _currency)
                              + ") está debajo de su costo (" + siMoneyText(product.cost, _currency) + ")");
            loss += rounded(static_cast<double>(product.cost - product.price) * weekly);
        }
        if (promoBelowCost) {
            reasons.push_back("su promoción la deja en " + siMoneyText(*product.promoPrice, _currency)
                              + " por pieza y cuesta " + siMoneyText(product.cost, _currency));
            loss += rounded(static_cast<double>(product.cost - *product.promoPrice) * weekly);
        }
        if (product.lossBelowCost28 > 0) {
            reasons.push_back("en 28 días se vendieron " + soldUnitsText(product.unitsBelowCost28)
                              + " piezas por debajo del costo: "
                              + siMoneyText(product.lossBelowCost28, _currency) + " perdidos");
        }
        if (reasons.empty()) {
            continue;
        }
        const double margin = _knowledge.categoryFor(product.department, product.description).minMarginPct;
        // The margin is added on top of the cost, not taken as a share of the price: cost 1010
        // with 15 % gives about 1162, raised to 1200.
        const std::int64_t minimum =
            raisedToPriceStep(static_cast<double>(product.cost) * (1.0 + margin / 100.0));
        // No new price is proposed when the present one reaches the minimum, or when it covers the
        // cost and nothing sold at a loss in 28 days; in that second case the promotion alone is
        // the problem.
        const bool keepsPrice =
            product.price >= minimum || (product.price >= product.cost && product.lossBelowCost28 <= 0);
        const std::optional<std::int64_t> suggested = keepsPrice ? std::nullopt : std::optional(minimum);
        SiInsight insight;
        insight.kind = InsightKind::belowCost;
        insight.productId = product.id;
        insight.title = "Pierdes dinero con " + call.nameOf(product.id);
        // The last ending is for a price that already reaches the minimum and has no promotion to
        // remove, where only past sales were below cost.
        insight.detail =
            joinReasons(reasons) + ". "
            + (suggested        ? "Con " + siMoneyText(*suggested, _currency) + " deja su margen mínimo."
               : promoBelowCost ? "Quita la promoción o súbela."
                                : "Revisa el costo de la última compra.");
        insight.impact = 3 * loss;
        insight.price = suggested;
        // An excused promotion leaves this false, so approving the card does not remove it.
        insight.dropPromotions = promoBelowCost;
        call.found.push_back(std::move(insight));
    }
}

// Adds cost-increase, overstock and discontinue cards product by product, then the calendar card.
// One product can receive several of them.
void SiInsightAssembly::addStockFindings(Call &call) const
{
    // These products skip the cost-increase card, which could otherwise propose a second,
    // different price for the same product.
    std::unordered_set<std::string> belowCost;
    // Stock already marked down as slow or dead has its card: an overstock card would tell it again,
    // with days of cover a product that stopped selling does not have.
    std::unordered_set<std::string> markedDown;
    for (const SiInsight &insight : call.found) {
        if (insight.kind == InsightKind::belowCost) {
            belowCost.insert(insight.productId);
        }
        if (insight.kind == InsightKind::deadStock || insight.kind == InsightKind::slowStock) {
            markedDown.insert(insight.productId);
        }
    }
    std::vector<SiProduct> active;
    for (const SiProduct &product : call.products) {
        if (product.active) {
            active.push_back(product);
        }
    }
    const std::vector<SiRotation> rotation = call.advice.rotation(active, call.now);
    // Points into `rotation`, which must stay unchanged while the map is in use.
    std::unordered_map<std::string, const SiRotation *> rotationOf;
    for (const SiRotation &record : rotation) {
        rotationOf.emplace(record.productId, &record);
    }
    for (const SiProduct &product : active) {
        const std::string name = call.nameOf(product.id);
        // Requiring a previous cost above zero also protects the division that follows.
        if (product.lastCost && product.previousCost && *product.previousCost > 0
            && static_cast<double>(*product.lastCost)
                   > costRiseThreshold * static_cast<double>(*product.previousCost)
            && product.price > 0 && !belowCost.contains(product.id)) {
            const double rise =
                static_cast<double>(*product.lastCost) / static_cast<double>(*product.previousCost);
            // Raises the price in the same proportion as the cost: when the cost goes from 1000 to
            // 1100, a price of 1500 becomes 1650 and the margin stays at a third. Rounding up to
            // the step can add a little.
            const std::int64_t newPrice = raisedToPriceStep(static_cast<double>(product.price) * rise);
            if (product.price < newPrice) {
                SiInsight insight;
                insight.kind = InsightKind::costIncrease;
                insight.productId = product.id;
                insight.title =
                    "El costo de " + name + " subió " + std::to_string(rounded((rise - 1.0) * 100.0)) + " %";
                insight.detail = "Lo compraste en " + siMoneyText(*product.lastCost, _currency) + " (antes "
                                 + siMoneyText(*product.previousCost, _currency)
                                 + ") y lo sigues vendiendo en " + siMoneyText(product.price, _currency)
                                 + ". Con " + siMoneyText(newPrice, _currency)
                                 + " conservas el mismo margen.";
                insight.impact = rounded(static_cast<double>(newPrice - product.price)
                                         * call.weeklyUnits(_demand, product));
                insight.price = newPrice;
                // Differs from the default, so certaintyOf leaves it as it is; the same goes for
                // the two cards below.
                insight.certainty = 0.85;
                call.found.push_back(std::move(insight));
            }
        }
        const auto record = rotationOf.find(product.id);
        // The remaining checks need rotation figures; the cost-increase check does not, which is
        // why it comes first.
        if (record == rotationOf.end()) {
            continue;
        }
        const SiRotation &r = *record->second;
        // Unknown cover counts as 0 and so cannot look like overstock.
        const double cover = r.daysOfCover.value_or(0.0);
        if (cover > overstockDays && r.stockValue >= overstockValue && r.status != RotationStatus::dead
            && !markedDown.contains(product.id)) {
            SiInsight insight;
            insight.kind = InsightKind::overstock;
            insight.productId = product.id;
            insight.title = "Tienes " + name + " para " + std::to_string(rounded(cover)) + " días";
            insight.detail = "Hay " + siMoneyText(r.stockValue, _currency)
                             + " detenidos a costo. No lo vuelvas a pedir hasta que baje de su mínimo.";
            // A tenth of the money held: 200000 centavos of stock give an impact of 20000.
            insight.impact = r.stockValue / 10;
            insight.certainty = 0.9;
            call.found.push_back(std::move(insight));
        }
        // A price below one centavo gives margin 0 instead of a division by zero, and so passes
        // the low-margin test.
        const double margin = product.price < 1 ? 0.0
                                                : static_cast<double>(product.price - product.cost)
                                                      / static_cast<double>(product.price);
        // A product with no known last sale counts as 0 days unsold, so it gets no discontinue
        // card.
        const std::int64_t unsold = r.daysSinceLastSale.value_or(0);
        // All four conditions must hold. A class C product costing 950 and priced 1000 has a
        // margin of 0.05 and qualifies if it also sells under 0.15 a day and has gone 22 days or
        // more without a sale.
        if (r.abc == AbcClass::c && r.dailyRate < discontinueRate && margin < discontinueMargin
            && unsold > discontinueDays) {
            SiInsight insight;
            insight.kind = InsightKind::discontinue;
            insight.productId = product.id;
            insight.title = "Considera dejar de surtir " + name;
            insight.detail = "Deja " + std::to_string(rounded(margin * 100.0)) + " % de margen y lleva "
                             + std::to_string(unsold)
                             + " días sin venderse. Ese espacio y ese dinero rinden más en otro producto.";
            insight.impact = r.stockValue / 5;
            insight.certainty = 0.7;
            call.found.push_back(std::move(insight));
        }
    }
    addCalendar(call, rotation);
}

// Adds at most one card, and only on dates near a payday or a listed event when some class A
// product has under four days of cover.
void SiInsightAssembly::addCalendar(Call &call, const std::vector<SiRotation> &rotation) const
{
    const std::int64_t today = localDayIndex(call.now, _zone);
    const CivilDate date = civilFromDays(today);
    // True on the 13th and 14th and on the last three days of any month: in a 30-day month the
    // 28th plus three falls in the next month, while the 27th plus three does not.
    const bool payday = date.day == 13 || date.day == 14 || civilFromDays(today + 3).month != date.month;
    const auto event =
        std::find_if(calendarEvents.begin(), calendarEvents.end(), [&](const CalendarEvent &e) {
            return e.month == date.month && date.day >= e.firstDay && date.day <= e.lastDay;
        });
    if (!payday && event == calendarEvents.end()) {
        return;
    }
    std::vector<const SiRotation *> short4;
    for (const SiRotation &record : rotation) {
        // Stock nobody counts has no cover to fall short.
        const auto product = call.byId.find(record.productId);
        // A product missing from the catalogue map is taken as counted, and unknown cover is read
        // as 0, so such a record does fall short here.
        const bool counted = product == call.byId.end() || product->second->stockKept;
        if (counted && record.abc == AbcClass::a && record.daysOfCover.value_or(0.0) < calendarCoverDays) {
            short4.push_back(&record);
        }
    }
    if (short4.empty()) {
        return;
    }
    // Puts the least cover first, because the front product becomes the card's subject and the
    // first four are the ones named.
    std::stable_sort(short4.begin(), short4.end(), [](const SiRotation *a, const SiRotation *b) {
        return a->daysOfCover.value_or(0.0) < b->daysOfCover.value_or(0.0);
    });
    // An event takes precedence over payday: on 30 December both hold and the text speaks of Año
    // Nuevo.
    const std::string opening =
        event != calendarEvents.end() ? std::string("Se acerca ") + event->name : "Se acerca la quincena";
    std::string names;
    double impact = 0.0;
    for (std::size_t i = 0; i < short4.size(); ++i) {
        // This limit must match the 4 used below to count the rest: six short products give four
        // names and "y 2 más".
        if (i < 4) {
            names += (i == 0 ? "" : ", ") + call.nameOf(short4[i]->productId);
        }
        const auto product = call.byId.find(short4[i]->productId);
        const double price = product != call.byId.end() ? static_cast<double>(product->second->price) : 0.0;
        // Values 0.3 of three days' sales at the selling price, for the unnamed products too: 10
        // units a day at 2000 centavos add 18000. A product missing from the map has price 0 and
        // adds nothing.
        impact += short4[i]->dailyRate * 3.0 * 0.3 * price;
    }
    SiInsight insight;
    insight.kind = InsightKind::calendar;
    insight.productId = short4.front()->productId;
    insight.title = opening + ": asegura lo que más vendes";
    // The text states the four-day limit literally, so it must be changed together with
    // calendarCoverDays.
    insight.detail = names + " "
                     + (short4.size() > 4 ? "y " + std::to_string(short4.size() - 4) + " más " : "")
                     + "alcanzan para menos de 4 días y la venta sube estos días.";
    // Rounded once, after the sum, so small amounts from many products are not lost one by one.
    insight.impact = rounded(impact);
    call.found.push_back(std::move(insight));
}
