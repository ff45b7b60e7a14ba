#pragma once

#include "data/catalog_import/import_apply.h"
#include "data/catalog_import/import_plan.h"
#include "data/departments/product_saver.h"
#include "data/events/events_types.h"

#include <QString>

#include <functional>
#include <optional>

class CatalogSqlite;
class DepartmentService;
class EventLog;
class Register;
class StockSqlite;
class UlidGenerator;

// What the catalogue import reads and writes of the open register.
struct CatalogImportStores
{
    // Products and their opening stock are units of it.
    EventLog &log;
    CatalogSqlite &catalog;
    StockSqlite &stock;
    UlidGenerator &ids;
    EventRecorder record;
};
CatalogImportStores catalogImportStoresOf(Register &reg);
// The plan against the register's catalogue, new products named by its identifiers.
ImportPlan planCatalogImport(const CatalogImportStores &stores, const std::vector<ImportRow> &rows,
                             bool updateExisting);
// Where `applyImport` writes; opening stock only when the owner chose it.
ImportWrites catalogImportWritesOf(const CatalogImportStores &stores, bool withOpeningStock);

// Records an event of the register's identity.
EventRecorder catalogRecorder(Register &reg);
// The one road by which the catalogue tools write a whole product (`saveProduct` over the register's
// catalogue): always active, unless `extra` says `active` false; `extra` entries replace the
// `product.saved` payload's own.
ProductSaver catalogProductSaver(Register &reg);

// The departments' use cases over the register's repository, catalogue, recorder and saver.
DepartmentService departmentServiceFor(Register &reg);

// Creates (or finds) a department by name; none for a name the departments refuse.
using DepartmentCreator = std::function<std::optional<QString>(const QString &name)>;
DepartmentCreator departmentCreatorFor(Register &reg);

// The margin of products in a department without one of its own: the business's, or 30 % while
// the business settings are not complete.
qint64 generalMarginOf(Register &reg);
// One commit for a run of product saves of a long loop, announced to the catalogue's listeners once.
EventUnit catalogBatchOf(Register &reg);
