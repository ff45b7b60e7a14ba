#include "intelligence/si_rotation.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_shelf.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr std::int64_t deadAfterDays = 30;
constexpr double stockoutRiskCoverDays = 3.0;
constexpr double slowCoverDays = 60.0;
constexpr double classAShare = 0.8;
constexpr double classBShare = 0.95;

// The top seller has nothing ranked above it, so it is always class A; a product is A while those
// above it make less than 80 % of the revenue.
std::vector<AbcClass> abcClasses(const std::vector<double> &revenues)
{
    std::vector<std::size_t> order(revenues.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t left, std::size_t right) { return revenues[left] > revenues[right]; });
    const double total = std::accumulate(revenues.begin(), revenues.end(), 0.0);
    std::vector<AbcClass> classes(revenues.size(), AbcClass::c);
    double above = 0.0;
    for (const std::size_t at : order) {
        const double share = total > 0.0 ? above / total : 1.0;
        if (revenues[at] > 0.0) {
            classes[at] = share < classAShare ? AbcClass::a : share < classBShare ? AbcClass::b : AbcClass::c;
            above += revenues[at];
        }
    }
    return classes;
}

RotationStatus statusOf(double stock, std::optional<std::int64_t> daysSinceLastSale,
                        std::optional<double> daysOfCover)
{
    if (!(stock > 0.0)) {
        return RotationStatus::noStock;
    }
    if (!daysSinceLastSale || *daysSinceLastSale >= deadAfterDays) {
        return RotationStatus::dead;
    }
    if (!daysOfCover) {
        return RotationStatus::healthy;
    }
    if (*daysOfCover <= stockoutRiskCoverDays) {
        return RotationStatus::stockoutRisk;
    }
    return *daysOfCover > slowCoverDays ? RotationStatus::slow : RotationStatus::healthy;
}

// The last time the product left the shelf, sold on its own or inside a kit.
std::optional<SiInstant> lastMovement(const SiProduct &product, const DemandModel &model)
{
    std::optional<SiInstant> last;
    const auto keepLater = [&last](const ProductDemand *demand) {
        if (demand != nullptr && demand->lastSale && (!last || *demand->lastSale > *last)) {
            last = demand->lastSale;
        }
    };
    keepLater(model.product(product.id));
    for (const SiKitShare &kit : product.inKits) {
        keepLater(model.product(kit.kitId));
    }
    return last;
}

} // namespace

double movementRate(const SiProduct &product, const DemandModel &model, SiInstant now)
{
    double rate = model.dailyRate(product.id, now);
    for (const SiKitShare &kit : product.inKits) {
        rate += model.dailyRate(kit.kitId, now) * kit.quantity;
    }
    return rate;
}

std::vector<SiRotation> rotationOf(const std::vector<SiProduct> &products, const DemandModel &model,
                                   SiInstant now)
{
    const double scale = model.scaleAt(now);
    std::vector<double> revenues;
    revenues.reserve(products.size());
    for (const SiProduct &product : products) {
        const ProductDemand *demand = model.product(product.id);
        const double revenue = demand != nullptr ? demand->revenue * scale : 0.0;
        // A broken figure must not take the whole catalogue's shares with it.
        revenues.push_back(std::isfinite(revenue) ? revenue : 0.0);
    }
    const std::vector<AbcClass> classes = abcClasses(revenues);

    std::vector<SiRotation> rotations;
    rotations.reserve(products.size());
    for (std::size_t at = 0; at < products.size(); ++at) {
        const SiProduct &product = products[at];
        SiRotation rotation;
        rotation.productId = product.id;
        // Units that leave inside a kit are movement: a component sold only in kits is neither dead
        // nor slow while its kits sell.
        rotation.dailyRate = movementRate(product, model, now);
        if (const std::optional<SiInstant> moved = lastMovement(product, model)) {
            rotation.daysSinceLastSale = std::chrono::duration_cast<std::chrono::days>(now - *moved).count();
        }
        // Stock nobody counts covers no days and ties up no money; nor do expired units, which no
        // sale takes.
        const double stock = product.stockKept ? sellableStock(product, now) : 0.0;
        if (rotation.dailyRate > 0.0 && product.stockKept) {
            rotation.daysOfCover = stock / rotation.dailyRate;
        }
        rotation.status = statusOf(stock, rotation.daysSinceLastSale, rotation.daysOfCover);
        rotation.abc = classes[at];
        rotation.stockValue =
            roundHalfAwayFromZero(std::max(0.0, stock) * static_cast<double>(product.cost)).value_or(0);
        rotations.push_back(std::move(rotation));
    }
    return rotations;
}
