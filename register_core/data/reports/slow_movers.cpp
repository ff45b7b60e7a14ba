// Products that did not sell in a period, the longest-idle first.
#include "data/reports/reports_repository.h"
#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <map>

namespace {

std::map<QString, double> stockLevels(SQLite::Database &db)
{
    SQLite::Statement rows(db, "SELECT product_id, quantity FROM stock");
    std::map<QString, double> levels;
    while (rows.executeStep()) {
        levels.emplace(textOf(rows.getColumn(0)), rows.getColumn(1).getDouble());
    }
    return levels;
}

} // namespace

std::vector<SlowMover> ReportsRepository::slowMovers(const QHash<QString, CatalogProduct> &catalog,
                                                     const QSet<QString> &soldIds,
                                                     const QSet<QString> &voided, Timestamp from,
                                                     Timestamp to, int count)
{
    if (count <= 0) {
        return {};
    }
    QSet<QString> candidates;
    for (auto product = catalog.cbegin(); product != catalog.cend(); ++product) {
        if (product->active && product->unit != QStringLiteral("service")
            && !soldIds.contains(product.key())) {
            candidates.insert(product.key());
        }
    }
    // None of them sold in [from, to), so their last sale before `to` is their last before `from`.
    const QHash<QString, Timestamp> lastSold = lastSales(candidates, voided, std::min(from, to));
    const std::map<QString, double> stock = stockLevels(_db);
    std::vector<SlowMover> movers;
    for (const QString &productId : candidates) {
        const CatalogProduct product = catalog.value(productId);
        const auto level = stock.find(productId);
        const auto last = lastSold.constFind(productId);
        movers.push_back({product.code, product.description, product.unit,
                          level == stock.end() ? 0 : level->second,
                          last == lastSold.cend() ? std::nullopt : std::optional(*last)});
    }
    std::sort(movers.begin(), movers.end(), [](const SlowMover &a, const SlowMover &b) {
        if (a.lastSoldAt.has_value() != b.lastSoldAt.has_value()) {
            return !a.lastSoldAt.has_value();
        }
        if (a.lastSoldAt != b.lastSoldAt) {
            return *a.lastSoldAt < *b.lastSoldAt;
        }
        if (a.stock != b.stock) {
            return a.stock > b.stock;
        }
        return a.description < b.description;
    });
    if (static_cast<int>(movers.size()) > count) {
        movers.resize(static_cast<std::size_t>(count));
    }
    return movers;
}

// The products' last sales come from the sale/product pairs kept beside the log, so no sale
// payload is read: each product's pairs are walked newest first from `before` (compared in the
// times' sortable form, as the period itself is) until one of a sale that was not voided.
QHash<QString, Timestamp> ReportsRepository::lastSales(const QSet<QString> &wanted,
                                                       const QSet<QString> &voided, Timestamp before)
{
    QHash<QString, Timestamp> last;
    SQLite::Statement rows(
        _db, "SELECT sale_event_id, occurred_at FROM sale_products INDEXED BY "
             "idx_sale_products_last_sale WHERE product_id = ? AND rtrim(occurred_at, 'Z') < rtrim(?, 'Z') "
             "ORDER BY rtrim(occurred_at, 'Z') DESC");
    const std::string beforeText = utf8(before.toIso());
    for (const QString &productId : wanted) {
        rows.reset();
        rows.bind(1, utf8(productId));
        rows.bind(2, beforeText);
        while (rows.executeStep()) {
            if (!voided.contains(textOf(rows.getColumn(0)))) {
                last.insert(productId, Timestamp::parseIso(textOf(rows.getColumn(1))));
                break;
            }
        }
    }
    return last;
}
