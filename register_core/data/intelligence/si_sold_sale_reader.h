#pragma once

#include "data/intelligence/si_sale_payload.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

// The sold lines of a recorded sale's stored text, read as the text streams by: the same sale
// `soldSaleFromPayload` gives for the parsed payload, without building the document first (eight
// weeks of sales are read at every computation of the findings). Text that does not parse, or is not
// an object, gives a sale without lines.
SiSoldSale soldSaleOfText(SiInstant at, std::string_view payload);

// Products by id, each at its place in the caller's list; the ids' text lives in that list.
using SiProductPlaces = std::unordered_map<std::string_view, std::uint32_t>;

// A sold line as `SiSoldLine` reads it, its product named by its place among known products.
struct SiKnownSoldLine
{
    std::uint32_t product = 0;
    double quantity = 0.0;
    double unitPrice = 0.0;
    double discount = 0.0;
    bool promoted = false;
};

// Appends the lines `soldSaleOfText` reads of `payload` whose product `places` knows, in their
// order; the lines of other products are passed over, and no product id is copied (months of
// lines are read at every computation of the findings).
void appendKnownSoldLines(std::string_view payload, const SiProductPlaces &places,
                          std::vector<SiKnownSoldLine> &lines);
