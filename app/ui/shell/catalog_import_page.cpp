#include "ui/shell/catalog_import_page.h"

#include "data/settings/business_settings_repository.h"
#include "session/catalog_tools.h"
#include "session/register.h"
#include "ui/catalog_tools/catalog_import_screen.h"

QWidget *catalogImportScreenFor(Register &reg, FileSelectorPlugin *files, std::function<void()> onClose)
{
    const CatalogImportStores stores = catalogImportStoresOf(reg);
    const std::optional<BusinessSettings> settings = reg.settings().read();
    CatalogImportInputs inputs{
        .plan = [stores](const std::vector<ImportRow> &rows,
                         bool updateExisting) { return planCatalogImport(stores, rows, updateExisting); },
        .writes = [stores](bool withOpeningStock) { return catalogImportWritesOf(stores, withOpeningStock); },
        .files = files,
        .stockEnabled = !settings || settings->inventoryEnabled,
        .onClose = std::move(onClose)};
    return new CatalogImportScreen(std::move(inputs), reg.currencyCatalog());
}
