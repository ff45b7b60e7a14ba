#pragma once

#include "domain/catalog/kit.h"
#include "domain/catalog/kit_combo.h"

#include <vector>

// The combos the cart may apply: one per active kit whose own product is active and priced above
// 0, named and priced as that product, with the kit's components in order.
std::vector<KitCombo> kitCombosOf(const std::vector<Kit> &kits, const ProductById &activeProduct);
