/*
 * Wraps the Windows calls behind the host's console, COM apartment, command line and title bar
 * colour. The functions stand alone. applyTitleBarTheme reads the theme setting afresh from the
 * registry on each call, so it can simply be repeated when isThemeChangeMessage says yes.
 */
#include "win32_platform.h"

#include "host_rules.h"

#include <cstdio>
#include <dwmapi.h>
#include <io.h>
#include <iostream>
#include <objbase.h>
#include <optional>
#include <shellapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD immersiveDarkModeAttribute = 20;

void reopenStream(FILE *stream, int descriptor)
{
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
        // stdout is reopened before stderr, so when this fails for stderr its descriptor can share
        // stdout's.
        _dup2(_fileno(stdout), descriptor);
    }
}

std::optional<std::uint32_t> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

void attachParentConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) {
        return;
    }
    if (!AllocConsole()) {
        return;
    }
    reopenStream(stdout, 1);
    reopenStream(stderr, 2);
    std::ios::sync_with_stdio();
}

ComApartment::ComApartment()
    : _initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    // S_FALSE, COM already initialised on this thread, counts as success and needs its own
    // CoUninitialize; a failed call must not be balanced.
    if (_initialised) {
        CoUninitialize();
    }
}

std::vector<std::string> win32CommandLineArguments()
{
    int count = 0;
    LPWSTR *list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) {
        return {};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        arguments.push_back(utf8FromUtf16(reinterpret_cast<const char16_t *>(list[i])));
    }
    // The list and its strings are one block, freed once, after the copies are made.
    LocalFree(list);
    return arguments;
}

void applyTitleBarTheme(HWND window)
{
    const std::optional<std::uint32_t> light = appsUseLightTheme();
    if (!light) {
        return;
    }
    const BOOL dark = useDarkTitleBar(light) ? TRUE : FALSE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool isThemeChangeMessage(UINT message)
{
    // WM_SETTINGCHANGE also comes for settings that have nothing to do with colour, so true means
    // only that the theme may have changed.
    return message == WM_DWMCOLORIZATIONCOLORCHANGED || message == WM_SETTINGCHANGE;
}
