#pragma once

// What only the Windows host does: console, COM, title bar theme, command line. Free of the UI
// toolkit so that it compiles on its own.

#include <string>
#include <vector>
#include <windows.h>

// Attach to the parent process's console; under a debugger without one, open a console of its own.
void attachParentConsole();

// COM prepared for the UI thread as apartment-threaded for the life of the object.
class ComApartment final
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool _initialised = false;
};

// The command line after the program name, each argument in UTF-8 ("" for one that cannot be
// converted); none when the system cannot split the command line.
std::vector<std::string> win32CommandLineArguments();

// Dark title bar when the user's apps use the dark theme; untouched when the setting is unreadable.
void applyTitleBarTheme(HWND window);

// Messages after which the title bar theme is applied again (the Windows colour mode changed).
bool isThemeChangeMessage(UINT message);
