/*
 * Validates kits, works out their cost and availability, and turns them into combos for pricing or
 * component lines for stock. Products, kits and stock are reached through functions the caller
 * passes in. Expansion goes one level deep, which relies on validateKit() refusing a kit inside a
 * kit.
 */
#include "domain/catalog/kit.h"

#include "domain/base/money.h"
#include "domain/sale/cart.h"

#include <QSet>

#include <algorithm>
#include <cmath>

std::optional<QString> validateKit(const Kit &kit, const std::function<bool(const QString &)> &productExists,
                                   const std::function<bool(const QString &)> &isKit)
{
    if (kit.components.empty()) {
        return QStringLiteral("El kit necesita al menos un producto.");
    }
    QSet<QString> seen;
    for (const KitComponent &component : kit.components) {
        if (component.productId == kit.productId) {
            return QString::fromUtf8("Un kit no puede llevarse a sí mismo.");
        }
        if (seen.contains(component.productId)) {
            return QStringLiteral("Un producto aparece dos veces en el kit.");
        }
        seen.insert(component.productId);
        // Written as a negated comparison so that NaN is refused too; a test for <= 0 would let it
        // through.
        if (!(component.quantity > 0)) {
            return QStringLiteral("Cada producto del kit lleva una cantidad mayor que cero.");
        }
        if (!productExists(component.productId)) {
            return QStringLiteral("Uno de los productos del kit ya no existe.");
        }
        if (isKit(component.productId)) {
            return QStringLiteral("Un kit no puede llevar otro kit.");
        }
    }
    return std::nullopt;
}

qint64 kitCost(const Kit &kit, const ProductById &products)
{
    // The sum stays fractional and is rounded once at the end. Two components of 0.4 at 26 cents
    // make 20.8, so 21; rounding each 10.4 first would give 20.
    double cost = 0;
    for (const KitComponent &component : kit.components) {
        if (const std::optional<Product> product = products(component.productId)) {
            cost += static_cast<double>(product->cost) * component.quantity;
        }
    }
    return roundToInt64(cost);
}

qint64 kitsAvailable(const Kit &kit, const std::function<double(const QString &)> &stockOf)
{
    // Without components the loop below would leave the minimum at infinity.
    if (kit.components.empty()) {
        return 0;
    }
    double fewest = INFINITY;
    for (const KitComponent &component : kit.components) {
        // A component quantity of 0 cannot come from a valid kit; it builds nothing rather than infinity.
        const double kits =
            component.quantity > 0 ? std::floor(stockOf(component.productId) / component.quantity) : 0;
        // The scarcest component sets the limit: stocks of 10 and 7 with quantities 2 and 3 allow
        // 5 and 2 kits, so the answer is 2.
        fewest = std::min(fewest, kits);
    }
    // Stock below zero gives a negative count, for example -1 / 2 floors to -1, which is raised to
    // 0 here.
    return std::max<qint64>(0, truncateToInt64(fewest));
}

std::vector<KitCombo> kitCombosFor(const std::vector<Kit> &kits, const ProductById &activeProducts)
{
    std::vector<KitCombo> combos;
    for (const Kit &kit : kits) {
        if (!kit.active) {
            continue;
        }
        const std::optional<Product> product = activeProducts(kit.productId);
        if (!product || product->price <= 0) {
            continue;
        }
        KitCombo combo{product->description, {}, product->price};
        for (const KitComponent &component : kit.components) {
            combo.components.emplace_back(component.productId, component.quantity);
        }
        combos.push_back(std::move(combo));
    }
    return combos;
}

Cart expandKitsForStock(const Cart &cart, const ProductById &products, const KitByProductId &kitOf)
{
    Cart expanded;
    for (const SaleLine &line : cart.lines()) {
        const std::optional<Kit> kit = kitOf(line.product().id);
        if (!kit || !kit->active) {
            expanded.appendLine(line);
            continue;
        }
        for (const KitComponent &component : kit->components) {
            if (std::optional<Product> product = products(component.productId)) {
                // Component quantity times line quantity: 3 kits holding 2 of a product add a line
                // of 6. A component whose product is not found adds no line.
                expanded.appendLine(SaleLine(std::move(*product), component.quantity * line.quantity, 0));
            }
        }
    }
    return expanded;
}
