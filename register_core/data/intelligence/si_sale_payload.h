#pragma once

#include "domain/base/json.h"
#include "intelligence/si_sale.h"

#include <optional>

class Timestamp;

// The engine's sale of a recorded sale's payload: lines with a product id, amounts rounded half away
// from zero (a figure that is not a number counts 0), payments in their order. Nothing when no line
// names a product: such a sale teaches nothing. Never throws on a payload of the wrong shape.
std::optional<SiSale> saleFromPayload(Timestamp at, const Json &payload);

SiInstant siInstantOf(Timestamp at);
// The history's stored text of an instant, for comparing with `occurred_at` columns.
std::string storedTimeOf(SiInstant at);
