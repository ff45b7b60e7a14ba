// What a void or refund of this register's own sale puts back: what the sale really took here,
// so a kit changed after the sale still returns the pieces it was sold with.

#include "data/kits/kit_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"

#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

constexpr double negligible = 1e-9;

std::vector<ProductQuantity> deductedBySale(SQLite::Database &connection, const QString &receiptNumber)
{
    SQLite::Statement query(connection, "SELECT product_id, SUM(quantity) AS q FROM stock_movements"
                                        " WHERE type = 'sale' AND reference = ? GROUP BY product_id");
    query.bind(1, receiptNumber.toStdString());
    std::vector<ProductQuantity> deducted;
    while (query.executeStep()) {
        deducted.push_back({textOf(query.getColumn("product_id")), query.getColumn("q").getDouble()});
    }
    return deducted;
}

// With exactly one kit in the sale, its units per sold kit as the deduction really took them:
// everything deducted, less what loose lines of the same products took, over the kits sold.
QHash<QString, double> perKitAsDeducted(const std::vector<ProductQuantity> &deducted,
                                        const QHash<QString, double> &soldByProduct, double kitsSold)
{
    QHash<QString, double> perKit;
    if (!(kitsSold > 0)) {
        return perKit;
    }
    for (const ProductQuantity &taken : deducted) {
        const double left = taken.quantity - soldByProduct.value(taken.productId, 0);
        if (left > negligible) {
            perKit.insert(taken.productId, left / kitsSold);
        }
    }
    return perKit;
}

} // namespace

std::vector<ProductQuantity>
StockSqlite::returnsForOwnSale(const QString &receiptNumber,
                               const std::optional<std::vector<ProductQuantity>> &returned,
                               const std::vector<ProductQuantity> &sold) const
{
    std::vector<ProductQuantity> deducted = deductedBySale(_connection, receiptNumber);
    if (deducted.empty()) {
        return returned.value_or(sold);
    }
    if (!returned) {
        return deducted;
    }
    QHash<QString, double> soldByProduct;
    for (const ProductQuantity &line : sold) {
        soldByProduct.insert(line.productId, line.quantity);
    }
    QHash<QString, double> deductedByProduct;
    for (const ProductQuantity &taken : deducted) {
        deductedByProduct.insert(taken.productId, taken.quantity);
    }
    KitRepository kits(_connection);
    kits.migrate();
    QHash<QString, Kit> saleKits;
    for (auto it = soldByProduct.cbegin(); it != soldByProduct.cend(); ++it) {
        if (deductedByProduct.contains(it.key())) {
            continue;
        }
        if (std::optional<Kit> kit = kits.kitOf(it.key())) {
            saleKits.emplace(it.key(), std::move(*kit));
        }
    }
    QHash<QString, double> soleKitPerUnit;
    if (saleKits.size() == 1) {
        const QString kitId = saleKits.cbegin().key();
        QHash<QString, double> looseLines = soldByProduct;
        looseLines.remove(kitId);
        soleKitPerUnit = perKitAsDeducted(deducted, looseLines, soldByProduct.value(kitId));
    }

    std::vector<ProductQuantity> putBack;
    for (const ProductQuantity &line : *returned) {
        const auto kit = saleKits.constFind(line.productId);
        if (kit == saleKits.cend()) {
            putBack.push_back(line);
            continue;
        }
        if (saleKits.size() == 1) {
            // In the order the sale's deduction listed the components.
            for (const ProductQuantity &taken : deducted) {
                if (soleKitPerUnit.contains(taken.productId)) {
                    putBack.push_back(
                        {taken.productId, soleKitPerUnit.value(taken.productId) * line.quantity});
                }
            }
        } else {
            for (const KitComponent &component : kit->components) {
                putBack.push_back({component.productId, component.quantity * line.quantity});
            }
        }
    }
    return putBack;
}
