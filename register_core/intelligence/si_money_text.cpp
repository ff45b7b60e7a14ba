/*
 * Builds the money text by splitting the amount's magnitude into pesos and two-digit centavos and
 * putting the sign back after the dollar symbol.
 */
#include "intelligence/si_money_text.h"

#include <cstdio>

std::string siMoneyText(std::int64_t centavos, std::string_view currencyCode)
{
    // Whole-number arithmetic: a double would print 0.29 of 29 centavos as 0.28999… on some values.
    const bool negative = centavos < 0;
    // Negating after the conversion to unsigned keeps the lowest 64-bit value well defined, since
    // its positive counterpart does not fit a signed integer.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(centavos) : static_cast<std::uint64_t>(centavos);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    std::string text = "$";
    text += digits;
    text += ' ';
    text += currencyCode;
    return text;
}
