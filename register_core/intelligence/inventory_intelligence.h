#pragma once

#include "intelligence/si_expiry.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_rotation.h"
#include "intelligence/si_time.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class DemandModel;
class PromoBandit;
class SiForecaster;
struct SiCategory;
struct SiDemandForecast;
struct SiKnowledge;
struct SiProduct;

// The per-product inventory adviser: what will expire, what to order and when, what to mark down
// or bundle, and how each product moves. Built for one use over the engine's live models; it owns
// nothing and computes nothing until asked.
class InventoryIntelligence final
{
public:
    // The waste calibration's factor of a category key.
    using ExpiryFactor = std::function<double(std::string_view)>;

    // Without `expiryFactor` the expiry risk is the uncalibrated one.
    InventoryIntelligence(ExpiryFactor expiryFactor, const DemandModel &model, const SiKnowledge &knowledge,
                          SiForecaster &forecaster, PromoBandit &bandit, const LocalTimeZone &zone);

    std::optional<SiExpiryRisk> expiryRisk(const SiProduct &product, SiInstant now) const;
    std::optional<SiReorder> reorder(const SiProduct &product, SiInstant now) const;
    // Largest impact first.
    std::vector<SiPromotion> promotions(const std::vector<SiProduct> &products, SiInstant now) const;
    std::vector<SiRotation> rotation(const std::vector<SiProduct> &products, SiInstant now) const;

private:
    std::optional<SiExpiryRisk> rawExpiryRisk(const SiProduct &product, SiInstant now,
                                              const std::optional<SiDemandForecast> &forecast) const;
    std::optional<SiExpiryRisk> calibrated(std::optional<SiExpiryRisk> raw, const SiProduct &product) const;
    // The markdown whose simulated sales of the riskiest lots bring in the most.
    std::optional<SiPromotion> simulatedMarkdown(const SiProduct &product, const SiCategory &category,
                                                 const SiExpiryRisk &risk, const SiDemandForecast &forecast,
                                                 SiInstant now) const;
    std::optional<SiPromotion> ratioExpiryMarkdown(const SiProduct &product, const SiCategory &category,
                                                   const SiExpiryRisk &risk, double dailyRate) const;

    ExpiryFactor _expiryFactor;
    const DemandModel &_model;
    const SiKnowledge &_knowledge;
    SiForecaster &_forecaster;
    PromoBandit &_bandit;
    const LocalTimeZone &_zone;
};
