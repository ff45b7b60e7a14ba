#pragma once

#include "data/events/events_types.h"
#include "domain/catalog/kit.h"

#include <optional>

class Cart;
class CatalogSqlite;
class KitRepository;
class StockSqlite;

// The kit use cases: saving and removing kits through recorded events, their cost, and deducting
// a sale from stock with kits replaced by their components.
class KitService final
{
public:
    KitService(KitRepository &kits, CatalogSqlite &catalog, EventRecorder record);

    // Throws KitException naming the first rule the kit breaks; nothing is recorded then.
    Kit save(const Kit &kit);
    // Leaves the kit inactive and without components; its product stays in the catalogue.
    void remove(const QString &productId);
    // One kit's cost from the components' current catalogue costs.
    qint64 cost(const Kit &kit) const;
    // Takes the sale out of stock now, each kit line as its components.
    void deductSale(StockSqlite &stock, const Cart &cart, const std::optional<QString> &sellerName,
                    const QString &reference) const;

private:
    KitRepository &_kits;
    CatalogSqlite &_catalog;
    EventRecorder _record;
};
