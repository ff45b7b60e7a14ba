#pragma once

#include "data/stock/stock_sqlite.h"

class CatalogSqlite;
class KitRepository;

// What one sold unit of a catalogue product takes off the shelf: the components of its active kit
// that the catalogue holds, or the product itself. Both stores must outlive the function.
UnitsPerSold unitsPerSold(CatalogSqlite &catalog, KitRepository &kits);

// What the shelf holds of a product to sell: its own stock, or for an active kit as many whole kits
// as the stock of its components (those the catalogue sells) allows, the kit's own product being
// never counted. The stores must outlive the function.
std::function<double(const QString &productId)> shelfStock(CatalogSqlite &catalog, StockSqlite &stock,
                                                           KitRepository &kits);
