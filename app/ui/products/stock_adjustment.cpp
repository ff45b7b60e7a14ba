/*
 * Turns a stock change typed by hand into a stored movement with a matching event in the log.
 * adjustStock passes the permission gate first, then shows the dialog, and hands the typed result
 * to recordStockAdjustment, which does the writing. The widget may go away during a wait, so the
 * context is a QPointer tested after the gate, while stores and product are held by value.
 */
#include "ui/products/stock_adjustment.h"

#include "data/events/event_log.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/events/event.h"
#include "ui/access/permission_gate.h"
#include "ui/products/stock_adjust_dialog.h"

InventoryMovement recordStockAdjustment(const ProductsStores &stores, const QString &productId,
                                        const StockAdjustResult &result)
{
    MovementDetails details;
    details.reason = result.reason;
    details.unitCost = result.unitCost;
    details.expiresAt = result.expiry;
    details.lotCode = result.lotCode;
    if (const std::optional<Shift> shift = stores.shifts.currentOpen()) {
        details.by = shift->cashierName;
    }
    StockSqlite &stock = stores.stock;
    // One unit of the log, so the movement's row and its event carry one time.
    std::optional<InventoryMovement> movement;
    stores.log.recordTogether([&] {
        // The movement goes first because the payload and attachEvent both need the stored row,
        // the latter by its id.
        movement = stock.record(productId, result.type, result.quantity, details);
        stores.record(
            EventType::inventoryMovement, StockSqlite::payloadFor(*movement),
            [&stock, &movement](const Event &event) { stock.attachEvent(movement->id, event.id()); });
    });
    // Dereferencing relies on recordTogether having run the callback before it returns.
    return *movement;
}

QCoro::Task<std::optional<InventoryMovement>> adjustStock(QPointer<QWidget> context, ProductsStores stores,
                                                          Product product, InventoryMovementType initialType)
{
    const bool allowed = co_await requirePermission(context, CashierPermission::adjustInventory);
    if (!allowed || !context) {
        co_return std::nullopt;
    }
    // The quantity is read after the gate, so a count is compared with the stock as the dialog
    // opens.
    StockAdjustDialogInput input{.title = product.description,
                                 .unit = product.unit,
                                 .systemQuantity = stores.stock.quantity(product.id),
                                 .initialType = initialType,
                                 .defaultUnitCost = product.cost};
    const std::optional<StockAdjustResult> result =
        co_await showStockAdjustDialog(context, input, stores.clock);
    if (!result) {
        co_return std::nullopt;
    }
    co_return recordStockAdjustment(stores, product.id, *result);
}
