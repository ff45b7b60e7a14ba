/*
 * Connects the purchasing screens and the product drawer's supplier form to the open register.
 * Each page function fills an inputs struct with callbacks and hands it to a new screen together
 * with the register's purchasing stores. Callbacks that read data hold the register by reference,
 * so it must outlive them, while those that open a goods reception hold the shell through a
 * QPointer and do nothing once it is gone.
 */
#include "ui/shell/purchasing_pages.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/settings/business_settings_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/clock.h"
#include "exports/export_document.h"
#include "net/timer_factory.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/access/permission_gate.h"
#include "ui/purchasing/purchase_orders_screen.h"
#include "ui/purchasing/supplier_form_dialog.h"
#include "ui/purchasing/suppliers_screen.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/register_shell.h"

namespace {

// The drawer may have closed before the form opens: then nothing is asked.
QCoro::Task<std::optional<Supplier>> openSupplierForm(QPointer<QWidget> context, SupplierFormInputs inputs,
                                                      const CurrencyCatalog &currencies)
{
    if (!context) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Supplier>> asking =
        showSupplierFormDialog(context.data(), std::move(inputs), currencies);
    co_return co_await std::move(asking);
}

// The e-mail requests' time-outs; the screens come and go, the clock stays.
QtTimerFactory &purchasingTimers()
{
    // Built on first use and kept until the program ends, so a reference to it stays valid after
    // the screen that asked has closed.
    static QtTimerFactory timers;
    return timers;
}

} // namespace

QWidget *purchaseOrdersPage(RegisterShell &shell, int tab)
{
    Register &reg = shell.reg();
    PurchaseOrdersInputs inputs;
    // Without a server address the sender factory stays empty. With one, the address is copied
    // into the closure, so later calls do not go back to the shell's inputs.
    if (const std::optional<QString> &server = shell.inputs().serverUrl) {
        inputs.emailSender = [&reg, url = *server]() -> std::unique_ptr<PurchaseOrderSender> {
            return HttpPurchaseOrderSender::forRegister(reg, url, purchasingTimers());
        };
    }
    inputs.launch = launchExternal(shell.inputs().urlLauncher);
    inputs.files = shell.inputs().files;
    // Settings are read at each call, so an export made after a change carries the new branding.
    inputs.branding = [&reg] { return brandingFor(reg.settings().read()); };
    inputs.receive = [place = QPointer<RegisterShell>(&shell)](const Supplier &supplier,
                                                               const PurchaseOrder &order,
                                                               std::function<void()> recorded) {
        if (place) {
            openReception(*place, supplier, std::move(recorded), order);
        }
    };
    return new PurchaseOrdersScreen(purchasingStoresOf(reg), std::move(inputs), tab);
}

QWidget *suppliersPage(RegisterShell &shell)
{
    Register &reg = shell.reg();
    SuppliersScreenInputs inputs;
    inputs.requireWithdrawal = [](QPointer<QWidget> place) {
        return requirePermission(std::move(place), CashierPermission::cashWithdrawal);
    };
    inputs.receive = [place = QPointer<RegisterShell>(&shell)](const Supplier &supplier,
                                                               std::function<void()> recorded) {
        // No order is passed here, so openReception() falls back to its default of none.
        if (place) {
            openReception(*place, supplier, std::move(recorded));
        }
    };
    inputs.files = shell.inputs().files;
    inputs.branding = [&reg] { return brandingFor(reg.settings().read()); };
    return new SuppliersScreen(purchasingStoresOf(reg), std::move(inputs));
}

SupplierFormOpener drawerSupplierForm(Register &reg)
{
    // The suppliers and today's date are read each time the form opens, not when the opener is
    // made; the date is the local one, which can differ from UTC near midnight.
    return [&reg](QPointer<QWidget> context, Product product) {
        CatalogSqlite &catalog = reg.catalog();
        UlidGenerator &ids = reg.ids();
        SupplierFormInputs inputs{
            .initialProductIds = {product.id},
            .existingSuppliers = reg.suppliers().list(),
            .searchProducts =
                [&catalog](const QString &text) { return supplierProductSearch(catalog, text); },
            .productById = [&catalog](const QString &id) { return catalog.findById(id); },
            .newId = [&ids] { return newProductId(ids); },
            .today = reg.clock().now().toDateTime().toLocalTime().date()};
        return openSupplierForm(std::move(context), std::move(inputs), reg.currencyCatalog());
    };
}
