/*
 * Decides which products and tools are offered, without touching a widget. chooseSuggestions takes
 * its limit from suggestionSlots, so the number of products follows the window width, while
 * quickActions filters a fixed table by the tools at hand. No state is kept.
 */
#include "ui/sale/catalogue/sale_suggestions.h"

#include <QSet>

SuggestionSlots suggestionSlots(int windowWidth)
{
    if (windowWidth <= 500) {
        return {.count = 6, .strip = true};
    }
    // The limits are inclusive: 900 gives 3 slots, 901 gives 4 and 1101 gives 5. strip keeps its
    // default of false.
    return {.count = windowWidth <= 900 ? 3 : windowWidth <= 1100 ? 4 : 5};
}

std::vector<Product> chooseSuggestions(const std::vector<Product> &pool, const QStringList &cartProductIds,
                                       const ProductRanking &rank, int windowWidth)
{
    if (pool.empty()) {
        return {};
    }
    const QSet<QString> inCart(cartProductIds.begin(), cartProductIds.end());
    // The whole pool is ranked before anything is filtered out; without a ranking its own order
    // stands.
    const std::vector<Product> ranked = rank ? rank(pool, cartProductIds) : pool;
    const auto slotCount = static_cast<std::size_t>(suggestionSlots(windowWidth).count);
    std::vector<Product> kept;
    for (const Product &product : ranked) {
        if (kept.size() == slotCount) {
            break;
        }
        // A skipped product uses no slot, so the next in rank moves up.
        if (product.price > 0 && !inCart.contains(product.id)) {
            kept.push_back(product);
        }
    }
    return kept;
}

std::vector<QuickAction> quickActions(const std::vector<SaleAction> &tools)
{
    struct Entry
    {
        const char *id;
        QString wide, compact;
    };
    const Entry table[] = {{"common_product", QStringLiteral("Producto común"), QStringLiteral("Común")},
                           {"topups", QStringLiteral("Recarga"), QStringLiteral("Recarga")},
                           {"bill_payments", QStringLiteral("Pago de servicio"), QStringLiteral("Servicio")},
                           {"price_checker", QStringLiteral("Verificar precio"), QStringLiteral("Precio")}};
    std::vector<QuickAction> row;
    // Walking the table rather than tools fixes the button order, and the break keeps a repeated
    // tool id from adding a second button.
    for (const Entry &entry : table) {
        const QString id = QString::fromLatin1(entry.id);
        for (const SaleAction &tool : tools) {
            if (tool.id == id) {
                row.push_back({tool, entry.wide, entry.compact});
                break;
            }
        }
    }
    return row;
}
