#pragma once

#include "session/settings_stores.h"
#include "ui/settings/settings_screen.h"

#include <QPointer>

// A page the register opens over the settings screen; it is handed the screen it opens over, which
// may be gone by the time the page closes.
using SettingsPageOpener = std::function<void(QPointer<SettingsScreen> over)>;

// What ties the settings page to the rest of the register: the printer service, the pages opened
// over it, the equipment it lists, the file picker. A missing page shows its row without an action.
struct SettingsCollaborators
{
    ThermalPrinter *printer = nullptr;
    QString printerSettingsPath{};
    std::function<void(const BusinessSettings &)> onSaved{};
    std::vector<EquipmentAction> equipmentActions{};
    std::optional<QString> branchRegisterLabel{};
    // Without a server the business name and address are edited on the page.
    bool withServer = true;
    // Whether the organisation lets suggestions be approved without a person.
    bool siAutoApprove = false;
    std::function<void()> openStaff{};
    SettingsPageOpener openReceiptTemplate{};
    SettingsPageOpener openPrinterSettings{};
    std::function<QCoro::Task<std::optional<QByteArray>>()> pickLogo{};
    std::function<void()> onBack{};
};

// The "Configuración" page over the register's settings stores.
SettingsScreen *makeSettingsModule(const SettingsStores &stores, SettingsCollaborators collaborators = {});
