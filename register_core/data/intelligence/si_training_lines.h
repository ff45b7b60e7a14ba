#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One element of a sale's "lines" as the training rows count it: the product it names when its
// "productId" is a text, and its "quantity" when that is a number (true counts 1, false 0);
// nothing and 0 otherwise, and for an element that is not an object.
struct SiTrainingLine
{
    std::optional<std::string> productId;
    double units = 0.0;
};

// The lines of a recorded sale's stored text, read as the text streams by, in their order. Of a
// repeated member the first one counts, as a JSON path finds it; "lines" that is not an array
// gives none. Nothing for text that does not parse or is not an object.
std::optional<std::vector<SiTrainingLine>> trainingLinesOfText(std::string_view payload);
