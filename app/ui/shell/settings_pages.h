#pragma once

#include "ui/settings/settings_screen.h"

#include <QPointer>

#include <memory>

class RegisterShell;
class ShellMenus;

// The settings screen once it is made, for the pages it opens over itself.
using SettingsScreenHolder = std::shared_ptr<QPointer<SettingsScreen>>;

// Gives the settings the pages they open over themselves, on the register's own printer service
// and business settings: the receipt printer's page and the receipt template's. A printer saved
// there is the one the next sale prints on. The holder is filled once the screen is made.
void wireSettingsPages(SettingsScreenInputs &inputs, RegisterShell &shell, ShellMenus &menus,
                       const SettingsScreenHolder &screen);
