#pragma once

#include <array>

// The characters at byte values 0x80 to 0xFF of the printer code pages.
extern const std::array<char16_t, 128> cp850Table;
extern const std::array<char16_t, 128> cp437Table;
extern const std::array<char16_t, 128> cp858Table;
extern const std::array<char16_t, 128> wpc1252Table;
