#pragma once

#include "data/stock/stock_types.h"
#include "domain/product.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <vector>

class Register;

// The read callbacks of the product table and drawer that stand on the register's stock and
// promotions: what runs out, what expires, and the figures of one product.
struct ProductInsights
{
    std::function<double(const Product &)> minimumFor{};
    std::function<QHash<QString, double>()> dailyRates{};
    // Products running out, fewest days of cover first, kept when their description holds the text.
    std::function<std::vector<Product>(const QString &text)> runningOut{};
    // Products with a lot expiring within 15 days, each once, by the expiry of its first lot.
    std::function<std::vector<Product>(const QString &text)> expiring{};
    std::function<qint64(const Product &)> costFor{};
    // Lots with something left.
    std::function<std::vector<StockLot>(const Product &)> lotsOf{};
    // The labels of the promotions active now; those the suggestions made are marked "⚡ ".
    std::function<QStringList(const Product &)> promotionLabels{};
};

ProductInsights productInsights(Register &open);
