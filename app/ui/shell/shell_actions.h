#pragma once

#include "ui/sale/screen/sale_action.h"
#include "ui/shell/register_modules.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// A module of the registry as an action of the sale screen: its id, its title ("Devolución" for
// the sales history, which F11 opens to pick a ticket), its F key and key cap.
SaleAction moduleAction(const ModuleDefinition &module, SaleAction::Run run);

// A tool of the shell: its key and key cap from the tool shortcut table (none when the table has
// no entry), its menu group from its id.
SaleAction toolAction(const QString &id, const QString &label, const QString &icon, SaleAction::Run run);

// What the sale screen's lists are made of at one build.
struct SaleListSources
{
    // The enabled modules' actions, in the registry's order.
    std::vector<SaleAction> modules{};
    // The tool list with its groups.
    std::vector<SaleAction> tools{};
    // Discount, customer (when the customers module is on) and note.
    std::vector<SaleAction> functions{};
    SaleAction intelligence{};
    std::optional<SaleAction> invoice{};
    // The run of F11 "Devolución": the refund-ticket picker; none keeps the module's own run.
    SaleAction::Run refundPicker{};
    // The run of the sale tools' "Historial de ventas"; none keeps the module's own run.
    SaleAction::Run history{};
    // Wraps the run of a catalogue module the rail leaves out: it first asks for someone who has
    // the right, so its key and its menu entry open no more than the rail does.
    std::function<SaleAction::Run(const SaleAction &module)> askForCatalogue{};
    bool reportsAllowed = false;
    bool catalogueAllowed = false;
    bool shiftOpen = false;
};

// The lists handed to the sale screen.
struct SaleLists
{
    std::vector<SaleAction> rail{};
    // The ids of the rail entries on the phone bar; the others go to its "Más" screen.
    QStringList phoneBar{};
    std::vector<SaleAction> functions{};
    std::vector<SaleAction> tools{};
    std::vector<SaleAction> saleTools{};
    std::optional<SaleAction> settings{};
    std::optional<SaleAction> afterSale{};
};

// Sorts the actions into the sale screen's lists: a cashier without a permission still finds the
// rail's entries in the tools list, where the run's permission gate asks for an authoriser.
SaleLists composeSaleLists(const SaleListSources &sources);
