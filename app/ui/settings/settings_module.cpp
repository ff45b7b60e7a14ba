/*
 * Assembles the settings screen: the stores give the base inputs, the collaborators' values are
 * laid over them, and the new screen goes back to the caller. The page openers and the screen need
 * each other, so both openers share one slot that is filled once the screen exists.
 */
#include "ui/settings/settings_module.h"

#include <memory>

namespace {

// The pages open over the screen itself, which exists only once the inputs are handed to it.
std::function<void()> overTheScreen(SettingsPageOpener open,
                                    const std::shared_ptr<QPointer<SettingsScreen>> &screen)
{
    // An empty opener stays empty: wrapped, it would look set and throw on the first call.
    if (!open) {
        return {};
    }
    return [open = std::move(open), screen] { open(*screen); };
}

} // namespace

SettingsScreen *makeSettingsModule(const SettingsStores &stores, SettingsCollaborators collaborators)
{
    SettingsScreenInputs inputs = settingsInputsFor(stores);
    inputs.printer = collaborators.printer;
    inputs.printerSettingsPath = std::move(collaborators.printerSettingsPath);
    inputs.onSaved = std::move(collaborators.onSaved);
    inputs.equipmentActions = std::move(collaborators.equipmentActions);
    inputs.branchRegisterLabel = std::move(collaborators.branchRegisterLabel);
    inputs.withServer = collaborators.withServer;
    inputs.siAutoApprove = collaborators.siAutoApprove;
    inputs.openStaff = std::move(collaborators.openStaff);
    inputs.pickLogo = std::move(collaborators.pickLogo);
    inputs.onBack = std::move(collaborators.onBack);
    // Null until the screen is constructed, and null again once it is destroyed.
    auto made = std::make_shared<QPointer<SettingsScreen>>();
    inputs.openReceiptTemplate = overTheScreen(std::move(collaborators.openReceiptTemplate), made);
    inputs.openPrinterSettings = overTheScreen(std::move(collaborators.openPrinterSettings), made);
    auto *screen = new SettingsScreen(std::move(inputs));
    *made = screen;
    return screen;
}
