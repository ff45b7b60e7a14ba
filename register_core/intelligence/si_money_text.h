#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Money as the engine's finding texts write it: "$", the amount with two decimals and no grouping, a
// blank and the currency code: 1250 → "$12.50 MXN", −1250 → "$-12.50 MXN".
std::string siMoneyText(std::int64_t centavos, std::string_view currencyCode = "MXN");
