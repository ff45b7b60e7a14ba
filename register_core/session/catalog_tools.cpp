/*
 * Hands the import and department tools the stores, recorder and savers of an open register. An
 * import collects its stores once, plans its rows against the catalogue in them and takes its
 * write functions from the same set. The stores struct and the department creator hold references
 * into the register, so neither may be used after it closes.
 */
#include "session/catalog_tools.h"

#include "data/catalog/catalog_batch.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/catalog_import/catalog_import_writes.h"
#include "data/departments/department_service.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/errors.h"
#include "domain/catalog/department.h"
#include "session/register.h"

CatalogImportStores catalogImportStoresOf(Register &reg)
{
    return CatalogImportStores{.log = reg.eventLog(),
                               .catalog = reg.catalog(),
                               .stock = reg.stock(),
                               .ids = reg.ids(),
                               .record = reg.recorder()};
}

ImportPlan planCatalogImport(const CatalogImportStores &stores, const std::vector<ImportRow> &rows,
                             bool updateExisting)
{
    return planImport(rows, catalogImportLookup(stores.catalog), updateExisting,
                      [&stores] { return newProductId(stores.ids); });
}

ImportWrites catalogImportWritesOf(const CatalogImportStores &stores, bool withOpeningStock)
{
    // A null stock stands for an import without opening stock.
    return catalogImportWrites(stores.log, stores.catalog, stores.record,
                               withOpeningStock ? &stores.stock : nullptr);
}

EventRecorder catalogRecorder(Register &reg)
{
    return reg.recorder();
}

ProductSaver catalogProductSaver(Register &reg)
{
    return catalogProductSaver(reg.eventLog(), reg.catalog(), reg.recorder());
}

DepartmentService departmentServiceFor(Register &reg)
{
    return departmentServiceFor(reg.departments(), reg.catalog(), reg.recorder(), catalogProductSaver(reg),
                                reg.ids());
}

DepartmentCreator departmentCreatorFor(Register &reg)
{
    return [&reg](const QString &name) -> std::optional<QString> {
        // Built anew on each call, so the closure holds nothing but the register, which must
        // outlive it.
        DepartmentService service = departmentServiceFor(reg);
        try {
            return service.ensure(name).name;
        } catch (const DepartmentException &) {
            // Only the departments' own exception becomes none; other exception types still reach
            // the caller.
            return std::nullopt;
        }
    };
}

qint64 generalMarginOf(Register &reg)
{
    const std::optional<BusinessSettings> settings = reg.settings().read();
    // Without stored settings a default-made BusinessSettings supplies the margin, so the fallback
    // figure is kept in that type alone.
    return settings ? settings->defaultMarginPercent : BusinessSettings{}.defaultMarginPercent;
}

EventUnit catalogBatchOf(Register &reg)
{
    return catalogBatch(reg.eventLog(), reg.catalog());
}
