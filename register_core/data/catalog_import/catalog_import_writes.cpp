/*
 * Connects the catalogue import to this register's storage by building the functions the import
 * calls for lookup, saving and opening stock. The product save and the stock booking are separate
 * functions, and stock is booked only when a stock store is given. The returned functions keep
 * references to the log, catalogue and stock, which must outlive them.
 */
#include "data/catalog_import/catalog_import_writes.h"

#include "data/catalog/catalog_batch.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/events/event_log.h"
#include "data/stock/stock_sqlite.h"
#include "domain/events/event.h"

namespace {

// A reactivated product may still hold stock from before: the file's count is what the shop has,
// so the movement brings the stock to it rather than adding to it.
std::optional<InventoryMovement> bookOpeningStock(StockSqlite &stock, const ImportPlanItem &item)
{
    const Product &product = item.product;
    MovementDetails details;
    details.unitCost = product.cost;
    const double onHand = item.reactivates() ? stock.quantity(product.id) : 0;
    // Covers new products and reactivated ones with nothing left: the file's whole count comes in.
    if (onHand == 0) {
        return stock.record(product.id, InventoryMovementType::inbound, item.row.stock, details);
    }
    if (onHand == item.row.stock) {
        return std::nullopt;
    }
    // The signed difference: 14 on hand and 10 in the file gives -4. Equal counts returned above,
    // so they leave neither a movement nor an event.
    return stock.record(product.id, InventoryMovementType::adjustment, item.row.stock - onHand, details);
}

} // namespace

QString catalogImportReference()
{
    return QStringLiteral("Importación de catálogo");
}

ImportWrites catalogImportWrites(EventLog &log, CatalogSqlite &catalog, const EventRecorder &record,
                                 StockSqlite *stock)
{
    ImportWrites writes;
    writes.item = [&log](const std::function<void()> &work) { log.recordTogether(work); };
    writes.batch = catalogBatch(log, catalog);
    writes.save = [saver = catalogProductSaver(log, catalog, record)](const ImportPlanItem &item) {
        saver(item.product, std::nullopt);
    };
    if (stock) {
        writes.openingStock = [stock, record](const ImportPlanItem &item) {
            const std::optional<InventoryMovement> movement = bookOpeningStock(*stock, item);
            if (!movement) {
                return;
            }
            // The payload is built from the movement already recorded, and the callback then ties
            // that movement to the event's id.
            Json payload = StockSqlite::payloadFor(*movement);
            payload["reference"] = catalogImportReference().toStdString();
            record(EventType::inventoryMovement, std::move(payload),
                   [stock, &movement](const Event &event) { stock->attachEvent(movement->id, event.id()); });
        };
    }
    return writes;
}

ImportLookup catalogImportLookup(CatalogSqlite &catalog)
{
    return [&catalog](const QString &code) -> std::optional<CatalogEntry> {
        // Active products are tried first, so an inactive one with the same code is found only
        // when no active one has it. The flag tells the two apart.
        if (std::optional<Product> active = catalog.findByCode(code)) {
            return CatalogEntry{std::move(*active), true};
        }
        if (std::optional<Product> inactive = catalog.findInactiveByCode(code)) {
            return CatalogEntry{std::move(*inactive), false};
        }
        return std::nullopt;
    };
}
