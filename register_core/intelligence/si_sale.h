#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One sold line: `amount` is unit price × quantity, rounded, minus the line's discount.
struct SiLine
{
    std::string productId;
    double quantity = 0.0;
    std::int64_t amount = 0;
};

// One tender, in centavos of the primary currency; `currency` names a foreign one when it was paid
// in it, `tendered` the cash handed over when it was recorded.
struct SiPayment
{
    std::string method = "cash";
    std::int64_t amount = 0;
    std::optional<std::string> currency;
    std::optional<std::int64_t> tendered;
};

// A recorded sale as the engine learns it.
struct SiSale
{
    SiInstant at;
    std::vector<SiLine> lines;
    std::vector<SiPayment> payments;
    std::optional<std::string> customerId;
};
