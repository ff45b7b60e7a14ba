/*
 * Turns kits into the combos a cart can apply, leaving out those that are inactive or have no
 * sellable price.
 */
#include "ui/shell/shell_pricing.h"

std::vector<KitCombo> kitCombosOf(const std::vector<Kit> &kits, const ProductById &activeProduct)
{
    std::vector<KitCombo> combos;
    for (const Kit &kit : kits) {
        if (!kit.active) {
            continue;
        }
        const std::optional<Product> product = activeProduct(kit.productId);
        if (!product || product->price <= 0) {
            continue;
        }
        // The price is the kit product's own: at 5000 the combo costs 5000, whatever its
        // components would add up to.
        KitCombo combo{.name = product->description, .components = {}, .price = product->price};
        for (const KitComponent &component : kit.components) {
            combo.components.emplace_back(component.productId, component.quantity);
        }
        combos.push_back(std::move(combo));
    }
    return combos;
}
