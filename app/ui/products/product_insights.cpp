#include "ui/products/product_insights.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/currency_catalog.h"
#include "domain/promotion.h"
#include "session/register.h"

#include <QSet>

namespace {

constexpr int expiringDays = 15;

// A case-insensitive part of the description; the code never counts.
bool describedBy(const Product &product, const QString &text)
{
    return text.isEmpty() || product.description.toLower().contains(text.toLower());
}

} // namespace

ProductInsights productInsights(Register &open)
{
    CatalogSqlite *catalog = &open.catalog();
    StockSqlite *stock = &open.stock();
    Register *registerOpen = &open;
    ProductInsights insights;
    insights.minimumFor = [stock](const Product &product) { return stock->minimumFor(product.id); };
    insights.dailyRates = [stock] { return stock->dailyRates(); };
    insights.runningOut = [catalog, stock](const QString &text) {
        std::vector<Product> products;
        for (const RunningOutItem &item : stock->runningOut()) {
            const std::optional<Product> product = catalog->findById(item.productId);
            if (product && describedBy(*product, text)) {
                products.push_back(*product);
            }
        }
        return products;
    };
    insights.expiring = [catalog, stock](const QString &text) {
        std::vector<Product> products;
        QSet<QString> seen;
        for (const StockLot &lot : stock->expiringWithin(expiringDays)) {
            if (seen.contains(lot.productId)) {
                continue;
            }
            seen.insert(lot.productId);
            const std::optional<Product> product = catalog->findById(lot.productId);
            if (product && describedBy(*product, text)) {
                products.push_back(*product);
            }
        }
        return products;
    };
    insights.costFor = [stock](const Product &product) { return stock->costFor(product.id); };
    insights.lotsOf = [stock](const Product &product) {
        std::vector<StockLot> lots;
        for (const StockLot &lot : stock->lotsOf(product.id)) {
            if (lot.remaining > 0) {
                lots.push_back(lot);
            }
        }
        return lots;
    };
    insights.promotionLabels = [registerOpen](const Product &product) {
        const QString code = registerOpen->currencyCatalog().primary().code;
        QStringList labels;
        for (const Promotion &promotion : registerOpen->promotions().activeFor(product.id)) {
            const QString label = promotion.labelWithCode(code);
            labels.append(promotion.origin.value_or(QString()) == QLatin1String("si")
                              ? QStringLiteral("⚡ ") + label
                              : label);
        }
        return labels;
    };
    return insights;
}
