#pragma once

#include "domain/business/cashier.h"

#include <functional>

class FileSelectorPlugin;
class Register;
class ThermalPrinter;
class QWidget;

// The sales history of the open register with the after-sale dialogs behind its actions: the
// ticket, its reprint on `printer` (none: no reprint), the refund and the void, each asking the
// authorisation `cashier` lacks. The listed sales are exported through `files` (none: no export).
// The page owns its own history over the register.
QWidget *salesHistoryPage(Register &reg, const Cashier &cashier, ThermalPrinter *printer,
                          std::function<void()> onBack = {}, FileSelectorPlugin *files = nullptr);
