#include "ui/labels/labels_module.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/internal_barcodes.h"
#include "data/catalog/internal_code_assignment.h"
#include "data/database/app_database.h"
#include "data/settings/business_settings_repository.h"
#include "net/timer_factory.h"
#include "session/products_stores.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/labels/labels_screen.h"

#include <iostream>
#include <memory>

namespace {

constexpr int searchLimit = 300;

QtTimerFactory &standInTimers()
{
    static QtTimerFactory timers;
    return timers;
}

} // namespace

QWidget *labelsScreenFor(const ProductsStores &stores, const QString &receiptPrefix, ThermalPrinter *printer,
                         std::function<void(QWidget *context)> openPrinterSettings)
{
    CatalogSqlite *catalog = &stores.catalog;
    LabelsScreenInputs inputs;
    inputs.search = [catalog](const QString &text) {
        return catalog->list({.text = text, .filter = CatalogFilter::priced, .limit = searchLimit});
    };
    inputs.assign = [stores, block = internalCodeBlock(receiptPrefix)](const std::vector<Product> &products) {
        const InternalBarcodes codes(stores.database.connection(), block);
        return assignInternalCodes(codes, products, stores.log, stores.catalog, stores.record);
    };
    inputs.allowCreate = [](QPointer<QWidget> place) {
        return requirePermission(std::move(place), CashierPermission::createProduct);
    };
    const std::optional<BusinessSettings> settings = stores.settings.read();
    inputs.businessName = settings ? settings->businessName : QString();
    // A register without a printer service still shows its labels: a service of its own with no
    // printer configured writes them to the console.
    std::unique_ptr<ThermalPrinter> standIn;
    if (printer == nullptr) {
        standIn = std::make_unique<ThermalPrinter>(PrinterTransports{}, standInTimers(),
                                                   stores.currencyCatalog, std::cout);
        printer = standIn.get();
    } else {
        inputs.openPrinterSettings = std::move(openPrinterSettings);
    }
    auto *screen = new LabelsScreen(std::move(inputs), *printer, stores.currencyCatalog);
    if (standIn) {
        standIn.release()->setParent(screen);
    }
    return screen;
}
