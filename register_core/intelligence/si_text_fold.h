#pragma once

#include <string>
#include <string_view>

// A name as the keyword matching reads it (UTF-8 in and out): lower case, then the Spanish accents
// and the ñ taken off (á à ä → a, é è ë → e, í ì ï → i, ó ò ö → o, ú ù ü → u, ñ → n). Nothing else
// changes: no trimming, no folding of blanks, other accented letters (â, ç) stay as they are.
std::string foldForMatching(std::string_view text);
