/*
 * Wires the mass change screen to the stores: one function selects the products, another hands a
 * confirmed plan to the step runner, and the department names fill the lists. The screen itself
 * sees only these inputs.
 */
#include "ui/catalog_tools/bulk_update_module.h"

#include "data/catalog/product_saving.h"
#include "data/departments/department_repository.h"
#include "domain/catalog/department.h"
#include "session/products_stores.h"
#include "ui/catalog_tools/bulk_update_screen.h"

QWidget *bulkUpdateScreenFor(const ProductsStores &stores, StepRunner &steps, std::function<void()> onClose,
                             bool withServer)
{
    BulkUpdateInputs inputs;
    // The lambdas hold the catalogue, log and runner by reference, so those must outlive the
    // screen; `record` is copied.
    inputs.selector = [&catalog = stores.catalog](const BulkFilter &filter) {
        return selectForBulk(catalog, filter);
    };
    inputs.apply = [&steps, &log = stores.log, &catalog = stores.catalog,
                    record = stores.record](std::vector<BulkPlanItem> plan) {
        return applyBulkChange(steps, std::move(plan),
                               bulkChangeWrites(log, catalog, catalogProductSaver(log, catalog, record)));
    };
    for (const DepartmentSummary &summary : stores.departments.summaries()) {
        inputs.departmentNames.append(summary.name);
    }
    inputs.onClose = std::move(onClose);
    inputs.withServer = withServer;
    return new BulkUpdateScreen(std::move(inputs), stores.currencyCatalog);
}
