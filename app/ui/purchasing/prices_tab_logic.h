#pragma once

#include "domain/catalog/product.h"

#include <QString>

#include <optional>
#include <vector>

class CatalogSqlite;
class PurchaseOrderRepository;
class StockSqlite;
class SupplierRepository;

// What the shop last paid for a product, what it paid the time before and from whom.
struct PriceRow
{
    Product product;
    qint64 lastCost = 0;
    std::optional<qint64> previousCost;
    std::optional<QString> supplier;
};

enum class PriceChangeTone { neutral, up, down };

struct PriceChange
{
    QString text;
    PriceChangeTone tone = PriceChangeTone::neutral;
};

// "Igual" without a comparison or without a change; else the whole percent, halves away from
// zero, red when the cost went up and green with a minus sign when it went down.
PriceChange priceChange(qint64 lastCost, std::optional<qint64> previousCost);
// The margin over the selling price with one decimal ("25.0 %"); "—" without a price.
QString marginText(qint64 price, qint64 lastCost);

// At most this many products are listed.
constexpr int pricesListLimit = 400;

// The rows of the products the search finds (all active ones without a search), at most 400.
// Without purchases, the stock's cost and the first linked supplier stand in.
std::vector<PriceRow> priceRows(CatalogSqlite &catalog, PurchaseOrderRepository &orders,
                                SupplierRepository &suppliers, StockSqlite &stock, const QString &search);
