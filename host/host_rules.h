#pragma once

// Pure rules of the host program, free of any window system so both hosts share them and the
// tests run them on any machine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One command-line argument from UTF-16 to UTF-8. A null argument, an empty one or one that
// cannot be converted (an unpaired surrogate) gives the empty text; at most 32,767 units are read.
std::string utf8FromUtf16(const char16_t *argument);

// One command-line argument that the system handed over as bytes: valid UTF-8 passes unchanged,
// anything else gives the empty text so the other arguments keep their places.
std::string utf8FromBytes(const char *argument);

// The arguments after the program name, each through utf8FromBytes.
std::vector<std::string> hostArguments(int argc, const char *const *argv);

struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect &) const = default;
};

// The window's origin and size in logical pixels scaled to a monitor's DPI (96 is 100 %), each
// truncated towards zero.
WindowRect scaledWindowRect(const WindowRect &logical, unsigned dpi);

// Where the window first opens on a monitor's free area: the wanted place and size where they fit,
// else shrunk to the area and moved onto it. An empty area leaves the wanted rectangle as it is.
WindowRect fittedWindowRect(const WindowRect &wanted, const WindowRect &area);

// The title bar is dark only when the user's apps theme says light is off (a value of 0); a
// missing or unreadable value leaves the title bar as the system draws it.
bool useDarkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);
