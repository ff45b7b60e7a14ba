#include "intelligence/si_reorder.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_product.h"

#include <array>
#include <cmath>
#include <span>

namespace {

constexpr int perishableShelfLifeDays = 30;

} // namespace

double forecastRate(const DemandModel &model, std::string_view productId, SiInstant now)
{
    if (const std::optional<double> intermittent = model.intermittentRate(productId, now)) {
        return *intermittent;
    }
    return model.dailyRate(productId, now) * model.trendFactor(productId, now);
}

std::optional<SiReorder> reorderWithoutForecast(const SiProduct &product, const DemandModel &model,
                                                const SiKnowledge &knowledge, SiInstant now, int weekday)
{
    const double rate = forecastRate(model, product.id, now);
    // Negative stock is a count gone wrong, not a quantity to order against.
    if (!product.active || !(rate > 0.0) || !std::isfinite(rate) || !(product.stock >= 0.0)) {
        return std::nullopt;
    }
    const ProductDemand *demand = model.product(product.id);
    std::optional<std::span<const double>> profile;
    if (demand != nullptr) {
        profile = std::span<const double>(demand->weekdayUnits);
    }
    const std::span<const double> storeWeekdays(model.weekdayWeights());
    double horizonDemand = 0.0;
    std::optional<double> daysLeft;
    double remaining = product.stock;
    for (int day = 0; day < reorderHorizonDays; ++day) {
        const double dayDemand =
            DemandModel::profileFactor(profile, storeWeekdays, (weekday + day) % 7, ProfileSmoothing::none)
            * rate;
        horizonDemand += dayDemand;
        if (daysLeft || !(dayDemand > 0.0)) {
            continue;
        }
        if (remaining > dayDemand) {
            remaining -= dayDemand;
        } else {
            daysLeft = day + remaining / dayDemand;
        }
    }
    const double horizon = reorderHorizonDays;
    const double safety =
        std::max(std::min(knowledge.serviceLevelZ * model.dailyStdDev(product.id, now) * std::sqrt(horizon),
                          horizon * rate),
                 product.minStock);
    double need = horizonDemand + safety - product.stock;
    const std::optional<int> shelfLife =
        knowledge.categoryFor(product.department, product.description).shelfLifeDays;
    if (shelfLife && *shelfLife <= perishableShelfLifeDays) {
        need = std::min(need, *shelfLife * rate - product.stock);
    }
    if (!(need > 0.0) || !std::isfinite(need)) {
        return std::nullopt;
    }
    const double reorderPoint = knowledge.leadTimeDays * rate + safety;
    SiReorder reorder;
    reorder.quantity = std::ceil(need);
    if (product.stock > reorderPoint) {
        // The stock is below the horizon's demand plus the safety stock, so this is a few days.
        reorder.daysUntilOrder =
            static_cast<int>(std::min(60.0, std::floor((product.stock - reorderPoint) / rate)));
    }
    reorder.daysLeft = daysLeft.value_or(product.stock / rate);
    return reorder;
}
