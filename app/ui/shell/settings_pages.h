#pragma once

#include "ui/sale/screen/sale_action.h"

#include <vector>

class QString;
class QWidget;
class RegisterShell;
class ShellMenus;
struct Cashier;

// The settings page of the register: its stores, the equipment tools as rows of the equipment pane,
// and the pages it opens over itself (staff, the receipt printer, the receipt template) on the
// register's own printer service. A printer saved there is the one the next sale prints on.
QWidget *settingsPage(RegisterShell &shell, ShellMenus &menus, const Cashier &cashier,
                      const std::vector<SaleAction> &equipment);
// Opens the receipt printer's page over `context`, on the register's own printer service; its test
// print carries `businessName`, or the business name saved in the settings when that is blank.
void openPrinterPage(RegisterShell &shell, ShellMenus &menus, QWidget *context,
                     const QString &businessName = {});
