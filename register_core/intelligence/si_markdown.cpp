/*
 * Works out promotional prices in centavos and turns stock that is expiring, slow or dead into
 * promotions with a reason text. For expiring stock the work is split: ratioMarkdown gives a
 * percentage, and expiryMarkdown takes a finished price and decides whether it is worth offering.
 * For slow and dead stock slowStockPromotions does the whole chain itself, from floor to price to
 * real discount. Figures that can not be rounded travel as empty optionals, and each step that
 * meets one gives up instead of inventing a price. Nothing here keeps state between calls.
 */
#include "intelligence/si_markdown.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_expiry.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rotation.h"
#include "intelligence/si_rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t priceStep = 50;
constexpr double urgentExpiryDays = 2.0;
constexpr int urgentLargestPercent = 60;
constexpr int largestPercent = 40;
constexpr double ratioSmallestPercent = 10.0;
constexpr double liftWithoutSales = 1.5;
constexpr double smallestDiscount = 5.0;
// Counts like ten days of learned prices: at ten days the category and the shop weigh the same.
constexpr double elasticityPriorWeight = 10.0;
constexpr int deadPercent = 20;
constexpr int slowPercent = 10;
constexpr int verySlowPercent = 20;
constexpr double verySlowCoverDays = 120.0;
// Lies above verySlowCoverDays, so a slow product without a cover figure gets the larger cut.
constexpr double coverWithoutSales = 999.0;
constexpr int bundlePercent = 10;
constexpr int slowStockDays = 14;
constexpr double excessHorizonDays = 60.0;
constexpr std::int64_t neverSoldDays = 30;
constexpr double slowStockCertainty = 0.99;

std::string oneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The price must not be zero, which both callers check first. The result is negative when the
// promotion costs more than the regular price, and callers rely on that to turn it down.
std::optional<int> discountPercentOf(std::int64_t promoPrice, std::int64_t price)
{
    const double discount = (1.0 - static_cast<double>(promoPrice) / static_cast<double>(price)) * 100.0;
    const std::optional<std::int64_t> rounded = roundHalfAwayFromZero(discount);
    if (!rounded || *rounded < -100 || *rounded > 100) {
        return std::nullopt;
    }
    return static_cast<int>(*rounded);
}

} // namespace

// 1990 with 20 % off is 1592, which holds 31 whole steps and gives 1550. The minimum of one step
// means a price below 50 comes out higher than it went in (30 becomes 50), so callers must still
// compare the result with the regular price.
std::optional<std::int64_t> priceStepDown(std::int64_t price, double percent)
{
    const std::optional<std::int64_t> cut =
        roundHalfAwayFromZero(static_cast<double>(price) * (1.0 - percent / 100.0));
    if (!cut) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(1, *cut / priceStep) * priceStep;
}

std::int64_t roundedUpFloor(std::int64_t floor)
{
    // Adding 49 before the division rounds up: 1010 becomes 1050, while 1000 stays 1000. A floor
    // of zero or less ends at one step.
    const std::int64_t steps = floor > 0 ? (floor + priceStep - 1) / priceStep : 0;
    return std::max<std::int64_t>(1, steps) * priceStep;
}

std::optional<std::int64_t> markdownPrice(std::int64_t price, double percent, std::int64_t floor)
{
    const std::optional<std::int64_t> stepped = priceStepDown(price, percent);
    if (!stepped) {
        return std::nullopt;
    }
    // The floor is rounded up, since rounding it down would go below it. A price of 1000 with 40 %
    // off steps to 600; against a floor of 812 it becomes 850. With a high floor the result can
    // exceed the regular price.
    return *stepped < floor ? roundedUpFloor(floor) : *stepped;
}

std::optional<std::int64_t> floorPrice(std::int64_t cost, const SiCategory &category, bool urgent)
{
    // The margin is added on top of the cost, not taken as a share of the price: a cost of 1000
    // with a least margin of 8 gives 1080, or 500 when urgent.
    const double factor = urgent ? 0.5 : 1.0 + category.minMarginPct / 100.0;
    return roundHalfAwayFromZero(static_cast<double>(cost) * factor);
}

std::string daysText(double days)
{
    if (days < 1.0) {
        return "menos de un día";
    }
    if (days >= 2.0) {
        return std::to_string(static_cast<std::int64_t>(std::floor(days))) + " días";
    }
    return "1 día";
}

std::string unitsText(double units, const std::string &unit)
{
    if (unit != "kg" && unit != "liter") {
        // What is counted is left over in whole pieces.
        const std::int64_t pieces = roundHalfAwayFromZero(units).value_or(0);
        return std::to_string(pieces) + (pieces == 1 ? " pza" : " pzas");
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", units);
    std::string number = text;
    // Two decimals are always printed, so the zeros stop at the point and those of the whole part
    // survive: "10.00" becomes "10." and then "10", "2.50" becomes "2.5".
    while (number.ends_with('0')) {
        number.pop_back();
    }
    if (number.ends_with('.')) {
        number.pop_back();
    }
    return number + (unit == "kg" ? " kg" : " L");
}

double elasticityFor(const DemandModel &model, std::string_view productId, const SiCategory &category)
{
    const std::optional<SiElasticity> learned = model.learnedElasticity(productId);
    if (!learned) {
        return category.elasticity;
    }
    const double observations = learned->days;
    // A weighted mean, with the learned value held between 0.2 and 5 so that one odd stretch of
    // sales can not run away with it. Twenty days at 3.0 against a category at 1.5 give (60 + 15)
    // / 30 = 2.5.
    return (observations * std::clamp(learned->elasticity, 0.2, 5.0)
            + category.elasticity * elasticityPriorWeight)
           / (observations + elasticityPriorWeight);
}

std::optional<SiRatioMarkdown> ratioMarkdown(const SiExpiryRisk &risk, double dailyRate, double elasticity)
{
    if (!std::isfinite(dailyRate) || !std::isfinite(risk.units) || !std::isfinite(risk.daysLeft)) {
        return std::nullopt;
    }
    // The lift is the units at risk over what would sell anyway in the time left. Six units at 4 a
    // day with 5 days left give 6 / 20 = 0.3, and an elasticity of 1.5 turns that into 20 %. Less
    // than a day counts as one, which keeps the divisor above zero.
    const double lift =
        dailyRate > 0.0 ? risk.units / (dailyRate * std::max(1.0, risk.daysLeft)) : liftWithoutSales;
    SiRatioMarkdown markdown;
    // Exactly two days left is already urgent and raises the ceiling from 40 to 60 %.
    markdown.urgent = risk.daysLeft <= urgentExpiryDays;
    markdown.largest = markdown.urgent ? urgentLargestPercent : largestPercent;
    const double percent = lift / elasticity * 100.0;
    // A zero elasticity asks for the largest cut; a broken one for none at all.
    if (std::isnan(percent)) {
        return std::nullopt;
    }
    markdown.percent = std::clamp(percent, ratioSmallestPercent, static_cast<double>(markdown.largest));
    return markdown;
}

std::optional<SiPromotion> expiryMarkdown(const SiProduct &product, const SiExpiryRisk &risk,
                                          std::int64_t promoPrice, std::int64_t impact)
{
    if (product.price <= 0) {
        return std::nullopt;
    }
    const double discount =
        (1.0 - static_cast<double>(promoPrice) / static_cast<double>(product.price)) * 100.0;
    const std::optional<int> percent = discountPercentOf(promoPrice, product.price);
    // The unrounded discount is tested, so 4.6 % off is refused although it would show as 5.
    if (!(discount >= smallestDiscount) || !percent) {
        return std::nullopt;
    }
    SiPromotion promotion;
    promotion.productId = product.id;
    promotion.kind = SiPromotionKind::markdown;
    promotion.discountPct = *percent;
    promotion.promoPrice = promoPrice;
    // Part days are dropped, but the promotion runs for at least one.
    promotion.days = static_cast<int>(std::max(1.0, std::floor(risk.daysLeft)));
    // A dated lot is counted in the days to its date, as its card counts them.
    const std::string days = !risk.calendarDays || *risk.calendarDays < 1 ? daysText(risk.daysLeft)
                             : *risk.calendarDays == 1                    ? std::string("1 día")
                                                       : std::to_string(*risk.calendarDays) + " días";
    promotion.reason = unitsText(risk.units, product.unit) + " por caducar en " + days + " al ritmo de venta";
    promotion.impact = impact;
    return promotion;
}

bool isMarkdownCandidate(const SiRotation &rotation, std::optional<double> probStaysBelowStock)
{
    if (rotation.status == RotationStatus::dead) {
        return true;
    }
    // Without a probability, being slow is enough. Any status other than slow or dead is no
    // candidate.
    return rotation.status == RotationStatus::slow
           && (!probStaysBelowStock || *probStaysBelowStock >= slowStockCertainty);
}

std::vector<SiPromotion> slowStockPromotions(const SiProduct &product, const SiCategory &category,
                                             const SiRotation &rotation, double dailyRate,
                                             const DemandModel &model)
{
    std::vector<SiPromotion> promotions;
    const bool dead = rotation.status == RotationStatus::dead;
    const double cover = rotation.daysOfCover.value_or(coverWithoutSales);
    // A cover of exactly 120 days still gets the smaller cut.
    const int percent = dead ? deadPercent : cover > verySlowCoverDays ? verySlowPercent : slowPercent;
    const std::optional<std::int64_t> floor = floorPrice(product.cost, category, false);
    // A product that stopped selling has no pace left to sell its stock at: the rate it learned
    // before it stopped would sell stock that does not move.
    const double pace = dead ? 0.0 : dailyRate;
    // The money at stake is the cost of what would remain after 60 days of sales: 200 in stock at
    // 2 a day leaves 80, and at a cost of 1000 that is 80000 centavos. Stock that would sell out
    // in time counts as zero, not as a negative sum.
    const std::optional<std::int64_t> impact = roundHalfAwayFromZero(
        std::max(0.0, product.stock - pace * excessHorizonDays) * static_cast<double>(product.cost));
    // Must come before the discount is worked out, which divides by the price, and before floor
    // and impact are read.
    if (!floor || !impact || product.price <= 0) {
        return promotions;
    }
    // The floor can shrink the cut. A price of 2000 with 20 % off would be 1600, but a cost of
    // 1650 with a least margin of 8 sets the floor at 1782, so the price is 1800 and the promotion
    // states the real 10 %.
    const std::optional<std::int64_t> promoPrice = markdownPrice(product.price, percent, *floor);
    const std::optional<int> discount =
        promoPrice ? discountPercentOf(*promoPrice, product.price) : std::nullopt;
    // This also drops prices that the floor or the smallest step pushed up to the regular price or
    // beyond.
    if (discount && *discount >= smallestDiscount) {
        SiPromotion markdown;
        markdown.productId = product.id;
        markdown.kind = SiPromotionKind::markdown;
        markdown.discountPct = *discount;
        markdown.promoPrice = *promoPrice;
        markdown.days = slowStockDays;
        markdown.impact = *impact;
        if (dead) {
            markdown.reason = "Sin venta en "
                              + std::to_string(rotation.daysSinceLastSale.value_or(neverSoldDays)) + "+ días";
        } else {
            const std::optional<std::int64_t> days = roundHalfAwayFromZero(cover);
            markdown.reason =
                "Alcanza para " + std::to_string(days.value_or(0)) + " días: mucho dinero parado";
        }
        promotions.push_back(std::move(markdown));
    }
    // The bundle does not depend on the markdown: it can be offered when the markdown was refused,
    // and both carry the same impact. Only the first partner is used.
    const std::vector<SiPartner> partners = model.partnersOf(product.id);
    const std::optional<std::int64_t> bundleCut = priceStepDown(product.price, bundlePercent);
    if (!partners.empty() && bundleCut) {
        const std::int64_t bundlePrice = std::max(*bundleCut, *floor);
        // A "discount" that raises the price is no offer: when the floor reaches the regular price
        // there is no bundle.
        if (bundlePrice < product.price) {
            SiPromotion bundle;
            bundle.productId = product.id;
            bundle.kind = SiPromotionKind::bundle;
            bundle.discountPct = bundlePercent;
            bundle.promoPrice = bundlePrice;
            bundle.days = slowStockDays;
            bundle.impact = *impact;
            bundle.reason = "Se vende junto con otro producto " + oneDecimal(partners.front().lift)
                            + " veces más de lo normal";
            bundle.partnerId = partners.front().productId;
            promotions.push_back(std::move(bundle));
        }
    }
    return promotions;
}
