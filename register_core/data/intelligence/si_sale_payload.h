#pragma once

#include "domain/base/json.h"
#include "intelligence/si_sale.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Timestamp;

// The engine's sale of a recorded sale's payload: lines with a product id, amounts rounded half away
// from zero (a figure that is not a number counts 0), payments in their order. Nothing when no line
// names a product: such a sale teaches nothing. Never throws on a payload of the wrong shape.
std::optional<SiSale> saleFromPayload(Timestamp at, const Json &payload);

SiInstant siInstantOf(Timestamp at);
// The history's stored text of an instant, for comparing with `occurred_at` columns.
std::string storedTimeOf(SiInstant at);
// The instant of a stored `occurred_at` text; nothing when it does not read. The register's own UTC
// forms ("2026-12-15T18:00:00.000Z", or six decimals) are read by position, for months of rows are
// read at a time; any other form takes the general reader.
std::optional<SiInstant> siInstantOfStored(std::string_view text);

// A member of a payload object read leniently: a number or 0, a text or nothing.
double siPayloadNumber(const Json &object, const char *key);
std::optional<std::string> siPayloadText(const Json &object, const char *key);

// A sold line as the store's findings read it: a missing figure counts 0; `promoted` when a promotion
// priced the line.
struct SiSoldLine
{
    std::string productId;
    double quantity = 0.0;
    double unitPrice = 0.0;
    // All the line's discounts, in centavos.
    double discount = 0.0;
    bool promoted = false;
};

struct SiSoldSale
{
    SiInstant at;
    std::vector<SiSoldLine> lines;
};

// The lines with a text product id of a recorded sale's payload; none of a payload of the wrong shape.
SiSoldSale soldSaleFromPayload(Timestamp at, const Json &payload);
