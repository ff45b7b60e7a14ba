#pragma once

#include "domain/suppliers/purchase_order.h"
#include "ui/sale/dialogs/customer_picker.h"

#include <QKeyCombination>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;
class Register;
class RegisterShell;
struct BusinessSettings;
struct CustomersScreenInputs;
struct ReceptionPages;
struct Supplier;

// The function key of a module: F1 to F12, with or without Shift.
struct LogicalKeyboardKeyName
{
    int number = 1;
    bool shift = false;

    bool operator==(const LogicalKeyboardKeyName &) const = default;
    QKeyCombination combination() const;
};

// Builds a module's page for the open register; `context` is where the page will show.
using ModulePageBuilder = std::function<QWidget *(QWidget *context, Register &reg)>;

// One big area of the register reached from the shell by its key.
struct ModuleDefinition
{
    QString id; // also the sale-screen section the module opens in
    QString title;
    LogicalKeyboardKeyName key;
    QString icon; // line-icon markup
    ModulePageBuilder builder;
    std::optional<QString> requiredFlag;
    QStringList alsoRequired;

    QStringList requiredFlags() const;
    // Every required business flag is on; a module without flags always is.
    bool isEnabledIn(const BusinessSettings &settings) const;
};

// The pages of the modules, given by the shell; a missing builder opens a page that says the
// module is not available yet.
struct ModulePages
{
    ModulePageBuilder customers;
    ModulePageBuilder products;
    ModulePageBuilder suppliers;
    ModulePageBuilder cash;
    ModulePageBuilder salesHistory;
    ModulePageBuilder settings;
};

// The shell's modules in their fixed order: customers, products, suppliers, cash, sales history,
// settings.
std::vector<ModuleDefinition> registerModules(const ModulePages &pages);

// Tool ids and their keys, in the order the menus list them.
const std::vector<std::pair<QString, QKeyCombination>> &toolShortcuts();
std::optional<QKeyCombination> toolShortcut(const QString &toolId);

// The text of a key cap: "Insert", "Fin", "Inicio", "RePág", "AvPág", "F7", with "Shift+" in front
// of a shifted key.
QString keyLabelOf(QKeyCombination key);

// A plain page for a module whose screens are not built yet: its title and a sentence saying so.
QWidget *notAvailablePage(const QString &title, QWidget *parent = nullptr);

// Pushes the reception of a delivery from the supplier as a page of the shell; `recorded` is
// called once that page has closed with a recorded delivery.
void openReception(RegisterShell &shell, const Supplier &supplier, std::function<void()> recorded,
                   std::optional<PurchaseOrder> order = std::nullopt);
// The receptions list's way to that page.
ReceptionPages receptionPagesOf(RegisterShell &shell);
// The customers page's ties to the rest of the register: a credit ticket opens its sale from this
// register's history (reprinting on the shell's printer) or says it was sold elsewhere, and
// "Abonar"/"Liquidar" take the payment through the credit payment dialog; the list and a statement
// are saved through the shell's file dialog. Without a shell the receipt offers no reprint and
// nothing is exported.
CustomersScreenInputs customersScreenInputs(Register &reg, QPointer<RegisterShell> shell);
// The customer picker's quick add: the customer form, started with the searched name.
QuickAddCustomer customerQuickAdd(Register &reg);
