/*
 * Exercises the kit rules against products and stock supplied by small lambdas instead of a
 * catalogue: validation, cost, how many kits the stock allows, replacing kits by their components
 * for stock, and the combos on offer. An id that the product lookup does not know is skipped in
 * the cost and the expansion, while validation reports it. The inactive flag matters in the last
 * two: such a kit stays a plain product line and gives no combo.
 */
#include "domain/catalog/kit.h"

#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "domain_builders.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

Kit kitOf(const char *productId, std::vector<KitComponent> components, bool active = true)
{
    return Kit{QString::fromLatin1(productId), std::move(components), active};
}

KitComponent component(const char *productId, double quantity)
{
    return KitComponent{QString::fromLatin1(productId), quantity};
}

} // namespace

TEST(Kit, validateReportsTheFirstBrokenRule)
{
    // Any id other than gone exists, and other-kit is the one id known as a kit, so a row fails
    // for its own components alone.
    const auto exists = [](const QString &id) { return id != QLatin1String("gone"); };
    const auto isKit = [](const QString &id) { return id == QLatin1String("other-kit"); };
    struct Row
    {
        const char *name;
        Kit kit;
        std::optional<QString> expected;
    };
    // The order of checks is part of what is tested: a component repeated with quantity 0 breaks
    // two rules and reports the duplicate. 0.5 is accepted, so quantities need not be whole.
    const Row rows[] = {
        {"no components", kitOf("k", {}), QStringLiteral("El kit necesita al menos un producto.")},
        {"itself", kitOf("k", {component("a", 1), component("k", 1)}),
         QString::fromUtf8("Un kit no puede llevarse a sí mismo.")},
        {"duplicate before zero quantity", kitOf("k", {component("a", 1), component("a", 0)}),
         QStringLiteral("Un producto aparece dos veces en el kit.")},
        {"zero quantity", kitOf("k", {component("a", 0)}),
         QStringLiteral("Cada producto del kit lleva una cantidad mayor que cero.")},
        {"missing product", kitOf("k", {component("a", 1), component("gone", 1)}),
         QStringLiteral("Uno de los productos del kit ya no existe.")},
        {"kit inside a kit", kitOf("k", {component("other-kit", 1)}),
         QStringLiteral("Un kit no puede llevar otro kit.")},
        {"valid", kitOf("k", {component("a", 2), component("b", 0.5)}), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(validateKit(row.kit, exists, isKit), row.expected);
    }
}

TEST(Kit, costAndAvailability)
{
    const Kit kit = kitOf("k", {component("a", 2), component("b", 0.5), component("gone", 3)});
    const auto products = [](const QString &id) -> std::optional<Product> {
        if (id == QLatin1String("gone")) {
            return std::nullopt;
        }
        Product product = productOf(id == QLatin1String("a") ? "a" : "b", 0);
        product.cost = id == QLatin1String("a") ? 100 : 33;
        return product;
    };
    // 2 x 100 + 0.5 x 33 = 216.5, rounded up to 217; the unknown product adds nothing.
    EXPECT_EQ(kitCost(kit, products), 217);

    const Kit twoParts = kitOf("k", {component("a", 2), component("b", 0.5)});
    struct Row
    {
        double stockA, stockB;
        qint64 expected;
    };
    // The scarcest component decides, in whole kits. With 7 and 1.2 in stock, a allows 3 and b
    // allows 2, so 2; with 8 and 100 it is 4 against 200, so 4. Negative stock gives 0, not a
    // negative count.
    const Row rows[] = {{7, 1.2, 2}, {-1, 1.2, 0}, {8, 100, 4}, {0, 0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.stockA << ", " << row.stockB);
        EXPECT_EQ(kitsAvailable(
                      twoParts,
                      [&](const QString &id) { return id == QLatin1String("a") ? row.stockA : row.stockB; }),
                  row.expected);
    }
    // Without components no stock limits the kit, so this case needs its own answer of 0.
    EXPECT_EQ(kitsAvailable(kitOf("k", {}), [](const QString &) { return 100.0; }), 0);
}

TEST(Kit, expandForStockReplacesActiveKitsByTheirComponents)
{
    const QHash<QString, Kit> kits{
        {QStringLiteral("canasta"),
         kitOf("canasta", {component("a", 2), component("gone", 1), component("b", 1)})},
        {QStringLiteral("viejo"), kitOf("viejo", {component("a", 1)}, false)}};
    const auto products = [](const QString &id) -> std::optional<Product> {
        if (id == QLatin1String("gone")) {
            return std::nullopt;
        }
        return productOf(id == QLatin1String("a") ? "a" : "b", 100);
    };
    const auto kitOfProduct = [&](const QString &id) -> std::optional<Kit> {
        return kits.contains(id) ? std::optional(kits.value(id)) : std::nullopt;
    };

    Cart cart;
    cart.setCustomerId(QStringLiteral("cliente"));
    cart.setRounding(CashRounding::peso);
    cart.add(productOf("canasta", 5000), 3);
    cart.add(productOf("c", 700), 1);
    cart.add(productOf("viejo", 900), 1);

    const Cart expanded = expandKitsForStock(cart, products, kitOfProduct);
    std::string lines;
    for (const SaleLine &line : expanded.lines()) {
        // to_string writes 6.000000, and three characters are enough while quantities stay below
        // 10.
        lines += line.product().id.toStdString() + " " + std::to_string(line.quantity).substr(0, 3) + " "
                 + std::to_string(line.unitPrice) + "; ";
    }
    // Three canasta kits give 3 x 2 of a and 3 x 1 of b at price 0, although those products are
    // priced at 100. c and the inactive kit keep their line and price. The customer and the peso
    // rounding set on the cart are not carried over.
    EXPECT_EQ(lines, "a 6.0 0; b 3.0 0; c 1.0 700; viejo 1.0 900; ");
    EXPECT_FALSE(expanded.customerId().has_value());
    EXPECT_EQ(expanded.rounding(), CashRounding::none);
}

TEST(Kit, combosComeFromActiveKitsWithAPricedProduct)
{
    // Each of the last three fails one condition: apagado is inactive, gratis has price 0 and baja
    // has no product.
    const std::vector<Kit> kits{kitOf("desayuno", {component("a", 1), component("b", 2)}),
                                kitOf("apagado", {component("a", 1)}, false),
                                kitOf("gratis", {component("a", 1)}), kitOf("baja", {component("a", 1)})};
    const auto products = [](const QString &id) -> std::optional<Product> {
        if (id == QLatin1String("desayuno")) {
            return productOf("desayuno", 4500, "Desayuno");
        }
        if (id == QLatin1String("gratis")) {
            return productOf("gratis", 0, "Gratis");
        }
        if (id == QLatin1String("apagado")) {
            return productOf("apagado", 100, "Apagado");
        }
        return std::nullopt;
    };
    const std::vector<KitCombo> combos = kitCombosFor(kits, products);
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(combos[0].name, QStringLiteral("Desayuno"));
    EXPECT_EQ(combos[0].price, 4500);
    EXPECT_EQ(combos[0].components, (std::vector<std::pair<QString, double>>{{QStringLiteral("a"), 1.0},
                                                                             {QStringLiteral("b"), 2.0}}));
}
