#pragma once

#include "domain/base/json.h"

#include <functional>
#include <optional>

struct Product;

// Saves a changed product the way the product form does: records `product.saved` (with the
// `extra` keys merged into its payload) and applies it to the catalogue before returning.
// Failures reach the caller.
using ProductSaver = std::function<void(const Product &product, const std::optional<Json> &extra)>;
