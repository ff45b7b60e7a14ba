#pragma once

#include <string_view>
#include <vector>

// The product ids of a sale payload's lines, read straight from its JSON text without building
// the document, for scans over every sale a register ever made. The views point into `payload`.
// False when the text is not the plain shape this reader knows (escaped ids or keys, a malformed
// text): the caller then reads the payload the slow, complete way.
bool lineProductIds(std::string_view payload, std::vector<std::string_view> &productIds);
