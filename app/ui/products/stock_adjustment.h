#pragma once

#include "data/stock/stock_types.h"
#include "domain/catalog/product.h"
#include "session/products_stores.h"
#include "ui/products/stock_adjust_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

// Writes the movement, records its `inventory.movement` event and ties the two together, all or
// nothing: a failure leaves neither the movement nor the event. The author is the cashier of the
// open shift, none without one.
InventoryMovement recordStockAdjustment(const ProductsStores &stores, const QString &productId,
                                        const StockAdjustResult &result);

// Moves the stock of one product by hand: the permission to adjust inventory, the dialog, then the
// recording. Nothing when the permission was refused, the context went away or the dialog was
// cancelled.
QCoro::Task<std::optional<InventoryMovement>> adjustStock(QPointer<QWidget> context, ProductsStores stores,
                                                          Product product, InventoryMovementType initialType);
