/*
 * Computes what the price list shows: one row per product found, plus the texts for cost change
 * and margin. priceRows() takes the latest two purchases of a product and falls back to stock cost
 * and linked suppliers when there are none. The costs it leaves in a row are the inputs for
 * priceChange() and marginText(), which work on plain numbers and touch no store.
 */
#include "ui/purchasing/prices_tab_logic.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"

#include <cmath>
#include <cstdlib>

PriceChange priceChange(qint64 lastCost, std::optional<qint64> previousCost)
{
    // A previous cost of zero has no percentage and would divide by zero below, so it counts as no
    // comparison.
    if (!previousCost || *previousCost == 0 || *previousCost == lastCost) {
        return {QStringLiteral("Igual"), PriceChangeTone::neutral};
    }
    const double percent = double(lastCost - *previousCost) * 100.0 / double(*previousCost);
    // The sign is dropped here because the texts below add their own. From 800 to 900 is 12.5,
    // shown as "+13 %"; from 1000 to 1001 rounds to "+0 %" but keeps the up tone.
    const qint64 whole = std::llabs(std::llround(percent));
    if (*previousCost < lastCost) {
        return {QStringLiteral("+") + QString::number(whole) + QStringLiteral(" %"), PriceChangeTone::up};
    }
    return {QStringLiteral("\u2212") + QString::number(whole) + QStringLiteral(" %"), PriceChangeTone::down};
}

QString marginText(qint64 price, qint64 lastCost)
{
    if (price <= 0) {
        return QStringLiteral("—");
    }
    // Measured against the selling price, not the cost, and negative when selling at a loss: price
    // 1000 with cost 1200 gives "-20.0 %".
    const double margin = double(price - lastCost) * 100.0 / double(price);
    return QString::number(margin, 'f', 1) + QStringLiteral(" %");
}

std::vector<PriceRow> priceRows(CatalogSqlite &catalog, PurchaseOrderRepository &orders,
                                SupplierRepository &suppliers, StockSqlite &stock, const QString &search)
{
    std::vector<PriceRow> rows;
    const std::vector<Product> products =
        catalog.list(CatalogListQuery{.text = search.trimmed(), .limit = pricesListLimit});
    rows.reserve(products.size());
    for (const Product &product : products) {
        PriceRow row{product, 0, std::nullopt, std::nullopt};
        // Only the latest two purchases decide a row.
        const std::vector<PurchasePrice> history = orders.priceHistory(product.id, 2);
        if (history.empty()) {
            row.lastCost = stock.costFor(product.id);
            const std::vector<Supplier> linked = suppliers.suppliersOf(product.id);
            if (!linked.empty()) {
                row.supplier = linked.front().name;
            }
        } else {
            row.lastCost = history.front().unitCost;
            row.supplier = history.front().supplierName;
            // The history is read as newest first: entry 0 is the last cost and entry 1 the one
            // before. With a single purchase previousCost stays empty, which priceChange() reports
            // as "Igual".
            if (history.size() > 1) {
                row.previousCost = history[1].unitCost;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
