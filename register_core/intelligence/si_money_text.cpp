#include "intelligence/si_money_text.h"

#include <charconv>
#include <cstdlib>

std::string siMoneyText(std::int64_t centavos, std::string_view currency)
{
    const std::uint64_t magnitude =
        centavos < 0 ? 0 - static_cast<std::uint64_t>(centavos) : static_cast<std::uint64_t>(centavos);
    const std::uint64_t cents = magnitude % 100;
    std::string text = centavos < 0 ? "$-" : "$";
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
    text += ' ';
    text += currency;
    return text;
}

std::string oneDecimalText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}
