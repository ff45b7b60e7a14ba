#pragma once

#include "data/catalog_import/import_apply.h"
#include "data/catalog_import/import_plan.h"
#include "data/events/events_types.h"

class CatalogSqlite;
class EventLog;
class StockSqlite;

// The reference of every movement of imported opening stock.
QString catalogImportReference();

// Applying into this register's catalogue: each product through `saveProduct`, its opening stock
// (when `stock` is given) as an inbound movement with its `inventory.movement` event; a reactivated
// product's stock is set to the file's count by one adjustment.
ImportWrites catalogImportWrites(EventLog &log, CatalogSqlite &catalog, const EventRecorder &record,
                                 StockSqlite *stock);

// Looks a code up in the catalogue, inactive products included.
ImportLookup catalogImportLookup(CatalogSqlite &catalog);
