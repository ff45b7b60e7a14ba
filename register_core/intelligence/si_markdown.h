#pragma once

#include "intelligence/si_insight.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DemandModel;
struct SiCategory;
struct SiExpiryRisk;
struct SiProduct;
struct SiRotation;

// Prices of proposed promotions: whole steps of 50 centavos, never below a floor from the cost.

// The price with `percent` off, rounded to the centavo and then down to a step of 50 (at least one
// step); nothing for a broken figure.
std::optional<std::int64_t> priceStepDown(std::int64_t price, double percent);
// The floor rounded up to a step of 50, at least one step.
std::int64_t roundedUpFloor(std::int64_t floor);
// The stepped-down price, or the rounded-up floor when the price falls below it.
std::optional<std::int64_t> markdownPrice(std::int64_t price, double percent, std::int64_t floor);
// Half the cost for stock about to expire (anything beats the bin), else the cost plus the
// category's least margin.
std::optional<std::int64_t> floorPrice(std::int64_t cost, const SiCategory &category, bool urgent);

// "menos de un día", "1 día", "3 días".
std::string daysText(double days);
// In the product's unit: "6 pzas" (whole pieces), "2.35 kg", "1.5 L".
std::string unitsText(double units, const std::string &unit);

// The category's elasticity, pulled toward what the shop's own prices taught when they taught
// anything.
double elasticityFor(const DemandModel &model, std::string_view productId, const SiCategory &category);

// The discount that would sell the units at risk before they expire, from the lift they need and how
// strongly the category answers a price cut.
struct SiRatioMarkdown
{
    double percent = 0.0;
    int largest = 40;
    bool urgent = false;
};
std::optional<SiRatioMarkdown> ratioMarkdown(const SiExpiryRisk &risk, double dailyRate, double elasticity);

// A markdown that sells the expiring units at `promoPrice`; nothing when it takes off less than 5 %.
std::optional<SiPromotion> expiryMarkdown(const SiProduct &product, const SiExpiryRisk &risk,
                                          std::int64_t promoPrice, std::int64_t impact);

// The markdown of slow or dead stock and, when the product has a basket partner, a bundle with it.
std::vector<SiPromotion> slowStockPromotions(const SiProduct &product, const SiCategory &category,
                                             const SiRotation &rotation, double dailyRate,
                                             const DemandModel &model);

// A slow product is marked down only when its demand is sure to stay below the stock.
bool isMarkdownCandidate(const SiRotation &rotation, std::optional<double> probStaysBelowStock);
