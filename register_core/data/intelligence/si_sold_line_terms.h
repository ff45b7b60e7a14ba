#pragma once

#include "data/intelligence/si_sold_sale_reader.h"

#include <string_view>
#include <vector>

// Appends the lines of a sale's summarised `lines` text (see `migrateSaleLineTerms`) whose product
// `places` knows, as `appendKnownSoldLines` reads them of the sale's payload. False, with nothing
// appended, when the text does not read as such a summary: the payload has to be read then.
bool appendSummarisedSoldLines(std::string_view text, const SiProductPlaces &places,
                               std::vector<SiKnownSoldLine> &lines);
