#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Money in a finding's text: "$", pesos with two decimals, a point, no grouping, a blank and the
// currency code: 1250 in MXN is "$12.50 MXN", −1250 is "$-12.50 MXN".
std::string siMoneyText(std::int64_t centavos, std::string_view currency = "MXN");

// A real with one decimal and a point, whatever the C locale says: 12.345 is "12.3".
std::string oneDecimalText(double value);
