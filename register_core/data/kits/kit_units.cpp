#include "data/kits/kit_units.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/kits/kit_repository.h"
#include "domain/catalog/kit.h"
#include "domain/sale/cart.h"

UnitsPerSold unitsPerSold(CatalogSqlite &catalog, KitRepository &kits)
{
    return [&catalog, &kits](const QString &productId) {
        std::vector<ProductQuantity> units;
        // Most lines are no kit: they take their own product, known to be sold, without reading it
        // or a cart to expand.
        if (!catalog.isActive(productId)) {
            return units;
        }
        std::optional<Kit> kit = kits.kitOf(productId);
        if (!kit || !kit->active) {
            units.push_back({productId, 1});
            return units;
        }
        std::optional<Product> product = catalog.findById(productId);
        if (!product) {
            return units;
        }
        Cart single;
        single.appendLine(SaleLine(std::move(*product), 1, 0));
        const Cart expanded = expandKitsForStock(
            single, [&catalog](const QString &id) { return catalog.findById(id); },
            [&kit](const QString &) { return kit; });
        for (const SaleLine &line : expanded.lines()) {
            units.push_back({line.product().id, line.quantity});
        }
        return units;
    };
}

std::function<double(const QString &productId)> shelfStock(CatalogSqlite &catalog, StockSqlite &stock,
                                                           KitRepository &kits)
{
    return [&catalog, &stock, &kits](const QString &productId) {
        std::optional<Kit> kit = kits.kitOf(productId);
        if (!kit) {
            return stock.quantity(productId);
        }
        // A component the catalogue no longer sells leaves nothing when a kit sells: it limits nothing.
        std::erase_if(kit->components, [&catalog](const KitComponent &component) {
            return !catalog.isActive(component.productId);
        });
        return static_cast<double>(kitsAvailable(
            *kit, [&stock](const QString &componentId) { return stock.quantity(componentId); }));
    };
}
