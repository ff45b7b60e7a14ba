#pragma once

#include "data/intelligence/si_sale_payload.h"

#include <string_view>

// The sold lines of a recorded sale's stored text, read as the text streams by: the same sale
// `soldSaleFromPayload` gives for the parsed payload, without building the document first (eight
// weeks of sales are read at every computation of the findings). Text that does not parse, or is not
// an object, gives a sale without lines.
SiSoldSale soldSaleOfText(SiInstant at, std::string_view payload);
