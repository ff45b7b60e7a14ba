#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The top-level members a cash finding reads from a void or a close, taken from its payload without
// building the whole document.
struct SiCashFields
{
    std::optional<std::string> cashierId;
    std::optional<std::string> saleEventId;
    std::optional<std::int64_t> countedCash;
    std::optional<std::int64_t> expectedCash;
};

// Nothing of a payload that does not read, or is not an object.
SiCashFields siCashFieldsOf(const char *payload);
