#include "ui/shell/purchasing_pages.h"

#include "data/settings/business_settings_repository.h"
#include "exports/export_document.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/purchasing/purchase_orders_screen.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/register_shell.h"

QWidget *purchaseOrdersPage(RegisterShell &shell, int tab)
{
    Register &reg = shell.reg();
    PurchaseOrdersInputs inputs;
    inputs.launch = launchExternal(shell.inputs().urlLauncher);
    inputs.files = shell.inputs().files;
    inputs.branding = [&reg] { return brandingFor(reg.settings().read()); };
    inputs.receive = [place = QPointer<RegisterShell>(&shell)](const Supplier &supplier,
                                                               const PurchaseOrder &order,
                                                               std::function<void()> recorded) {
        if (place) {
            openReception(*place, supplier, std::move(recorded), order);
        }
    };
    return new PurchaseOrdersScreen(purchaseOrdersStoresOf(reg), std::move(inputs), tab);
}
