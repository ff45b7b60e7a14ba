#include "host_rules.h"

#include <algorithm>

namespace {

constexpr std::size_t maxArgumentUnits = 32767;

void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Length of the UTF-8 sequence starting with lead, or 0 when lead cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

std::string utf8FromUtf16(const char16_t *argument)
{
    if (argument == nullptr) {
        return {};
    }
    std::string out;
    std::size_t length = 0;
    while (length < maxArgumentUnits && argument[length] != 0) {
        ++length;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = argument[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 >= length || !isLowSurrogate(argument[i + 1])) {
                return {};
            }
            const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (argument[i + 1] - 0xDC00);
            appendUtf8(out, code);
            ++i;
        } else if (isLowSurrogate(unit)) {
            return {};
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string utf8FromBytes(const char *argument)
{
    if (argument == nullptr) {
        return {};
    }
    std::string text(argument);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = sequenceLength(lead);
        if (length == 0 || i + length > text.size()) {
            return {};
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return {};
            }
        }
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)
            || (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return {};
        }
        i += length;
    }
    return text;
}

std::vector<std::string> hostArguments(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(utf8FromBytes(argv[i]));
    }
    return arguments;
}

WindowRect scaledWindowRect(const WindowRect &logical, unsigned dpi)
{
    const double scale = dpi / 96.0;
    return {static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
            static_cast<int>(logical.width * scale), static_cast<int>(logical.height * scale)};
}

WindowRect fittedWindowRect(const WindowRect &wanted, const WindowRect &area)
{
    if (area.width <= 0 || area.height <= 0) {
        return wanted;
    }
    const int width = std::min(wanted.width, area.width);
    const int height = std::min(wanted.height, area.height);
    return {std::clamp(wanted.x, area.x, area.x + area.width - width),
            std::clamp(wanted.y, area.y, area.y + area.height - height), width, height};
}

bool useDarkTitleBar(std::optional<std::uint32_t> appsUseLightTheme)
{
    return appsUseLightTheme.has_value() && *appsUseLightTheme == 0;
}
